/*
 * Collects a batch's vertices and indices in memory, moves them into buffers on every device, and
 * draws them. `addVertices` and `addTriangles` append to `vertexData` and `indices`; `build` then
 * completes the tangent frames in those bytes, uploads them, picks the index width and uploads the
 * indices. Only when both uploads succeed are the memory copies dropped and further additions
 * refused. `render` uses the buffers and the declaration at the engine's current device index, so
 * these arrays all follow the order of `engine->devices`.
 */
#include "render/meshes/Subset.h"

#include "foundation/Report.h"
#include "platform/gfx/Device.h"
#include "render/Engine.h"
#include "render/meshes/PolyMesh.h"
#include "render/shaders/ShaderPair.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t MAX_16BIT_INDEX = 65535;

// Copies through memcpy because the vertex bytes carry no float alignment or type. The layout
// steps by 12 bytes, so `Vector3` has to be exactly three floats.
Vector3 readVector(const uint8_t* p)
{
    Vector3 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void writeVector(uint8_t* p, const Vector3& v)
{
    std::memcpy(p, &v, sizeof v);
}

// Locks the whole buffer, copies `bytes` into it and unlocks it.
bool fill(gfx::Buffer& buffer, const void* data, size_t bytes)
{
    void* target = nullptr;
    if (buffer.lock(0, 0, &target, 0) != gfx::OK || !target)
        return false;
    std::memcpy(target, data, bytes);
    buffer.unlock();
    // Managed contents would otherwise reach video memory only at the first draw that uses them.
    buffer.preLoad();
    return true;
}
}

// Makes one empty slot per device. Without an engine there are none, so the build loops have
// nothing to do and `render` returns early.
Subset::Subset(Engine* engine, Mesh* mesh, Surface* surface) : engine(engine), mesh(mesh), surface(surface)
{
    const size_t devices = engine ? engine->devices.size() : 0;
    vertexBuffers.resize(devices);
    indexBuffers.resize(devices);
}

Subset::~Subset() = default;

void Subset::render(ShaderPair* pair, double t)
{
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    const size_t current = size_t(engine ? engine->currentDevice : 0);
    // The bound test has to stand before the indexing. It covers `declarations` too, which is
    // sized from the same device list.
    if (!pair || !device || !format || current >= vertexBuffers.size() || !vertexBuffers[current] ||
        !indexBuffers[current] || !format->declarations[current])
        return;
    device->setSoftwareVertexProcessing(format->softwareProcessing);
    pair->setRenderStates(surface, t);
    device->setVertexDeclaration(format->declarations[current].get());
    if (pair->apply())
        pair->setTextures(surface, t);
    else
        setFixedFunction(*device);
    device->setStreamSource(0, vertexBuffers[current].get(), 0, format->stride);
    device->setIndices(indexBuffers[current].get());
    device->drawIndexedPrimitive(primitiveType, 0, 0, numVertices, 0, primitiveCount);
    engine->frameCounters.drawCalls += 1;
    engine->frameCounters.primitives += int32_t(primitiveCount);
}

// Chains the texture stages so that each one combines its texture with the result of the stage
// before: bump first, then colour, then specular.
void Subset::setFixedFunction(gfx::Device& device)
{
    // No program at all: a vertex program left bound by an earlier draw
    // would otherwise still transform these vertices.
    device.setProgram(nullptr);
    gfx::Material material;
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {0.25f, 0.25f, 0.25f, 1};
    material.specular = {1, 1, 1, 1};
    material.emissive = {1, 1, 1, 1};
    device.setMaterial(material);
    const ShaderStateFlags& flags = *engine->shaderStateFlags;
    device.setRenderState(gfx::RS_SPECULARENABLE, *flags.specularEnabled ? 1u : 0u);
    // At least one stage, so that a count of zero or less does not turn into a huge unsigned
    // limit.
    const uint32_t stages = uint32_t(std::max(engine->textureStageCount, 1));
    uint32_t stage = 0;
    // `stage` runs on across the three calls and stops one short of the limit, which leaves a
    // stage for the closing disable. With 4 stages and counts 1, 2 and 3, bump takes stage 0,
    // colour 1 and 2, specular none, and stage 3 is disabled.
    auto add = [&](int32_t count, uint32_t operation) {
        for (int32_t i = 0; i < count && stage + 1 < stages; ++i, ++stage)
        {
            device.setTextureStageState(stage, gfx::TSS_COLOROP, operation);
            device.setTextureStageState(stage, gfx::TSS_COLORARG1, gfx::TA_CURRENT);
            device.setTextureStageState(stage, gfx::TSS_COLORARG2, gfx::TA_TEXTURE);
            device.setTextureStageState(stage, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
            device.setTextureStageState(stage, gfx::TSS_ALPHAARG1, gfx::TA_CURRENT);
            device.setTextureStageState(stage, gfx::TSS_ALPHAARG2, gfx::TA_TEXTURE);
        }
    };
    add(*flags.numTexBUMP, gfx::TOP_DOTPRODUCT3);
    add(*flags.numTexCOLR, gfx::TOP_MODULATE);
    add(*flags.numTexSPEC, gfx::TOP_MULTIPLYADD);
    // A disabled colour operation ends the chain, so settings that an earlier draw left on higher
    // stages have no effect.
    device.setTextureStageState(stage, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
}

// Without a surface `format` stays null; `addVertices` and `build` then return false and `render`
// draws nothing. A mesh that is not a polygon mesh gets no bone weights.
StaticSubset::StaticSubset(Engine* engine, Mesh* mesh, Surface* surface) : Subset(engine, mesh, surface)
{
    const PolyMesh* polyMesh = mesh ? mesh->asPolyMesh() : nullptr;
    if (surface)
        format = std::make_unique<SubsetVertexFormat>(engine, *surface,
                                                      polyMesh ? polyMesh->weightsPerVertex : 0);
}

bool StaticSubset::addTriangles(const uint32_t* newIndices, int32_t count)
{
    if (built || count < 0 || (count > 0 && !newIndices))
        return false;
    if (primitiveType != 0 && primitiveType != gfx::PT_TRIANGLELIST)
        return false;
    // Each call has to bring whole triangles: the division drops a remainder from the primitive
    // count, while the index list keeps it and the triples after it would shift.
    primitiveCount += uint32_t(count) / 3;
    primitiveType = gfx::PT_TRIANGLELIST;
    indices.insert(indices.end(), newIndices, newIndices + count);
    indexCount += uint32_t(count);
    return true;
}

bool StaticSubset::addVertices(const PolyMeshVertex* vertices, int32_t count)
{
    if (built || !format || count < 0 || (count > 0 && !vertices))
        return false;
    const size_t stride = format->stride;
    const size_t start = vertexData.size();
    vertexData.resize(start + stride * size_t(count));
    for (int32_t i = 0; i < count; ++i)
        format->fill(vertices[i], vertexData.data() + start + stride * size_t(i));
    numVertices += uint32_t(count);
    return true;
}

bool StaticSubset::build()
{
    if (built || !format)
        return false;
    // Software vertex processing needs buffers created for it, so the usage follows the same flag
    // that `render` passes to the device.
    vertexUsage = indexUsage = gfx::USAGE_WRITEONLY | (format->softwareProcessing ? uint32_t(gfx::USAGE_SOFTWAREPROCESSING) : 0u);
    // Runs once even when a failed build is repeated: the sums start from the zeros that the
    // format's `fill` leaves, and a second pass would add to finished frames. It must come before
    // the upload, which copies these bytes.
    if (!m_framesComputed)
    {
        computeTangentFrames();
        m_framesComputed = true;
    }
    if (!buildVertexBuffers())
        return false;
    chooseIndexFormat();
    if (!buildIndexBuffers())
        return false;
    // Set only after both uploads, so a failed build keeps the memory copies for the next attempt.
    built = 1;
    // The managed buffers keep what drawing and device resets need.
    std::vector<uint8_t>().swap(vertexData);
    // Swapping with an empty temporary frees the storage; `clear` would keep the capacity.
    std::vector<uint32_t>().swap(indices);
    return true;
}

bool StaticSubset::buildVertexBuffers()
{
    const uint32_t length = format->stride * numVertices;
    for (size_t i = 0; i < vertexBuffers.size(); ++i)
    {
        gfx::Device* device = engine->devices[i];
        if (vertexBuffers[i] || !device)
            continue;
        gfx::VertexBuffer* buffer = nullptr;
        if (device->createVertexBuffer(length, vertexUsage, 0, gfx::POOL_MANAGED, &buffer) != gfx::OK || !buffer)
            return false;
        vertexBuffers[i].reset(buffer);
        if (!fill(*buffer, vertexData.data(), length))
        {
            // A null slot marks the buffer as still missing. Left in place, an unfilled buffer
            // would be skipped by the next attempt.
            vertexBuffers[i].reset();
            return false;
        }
    }
    return true;
}

// Sets `indexFormat` and `indexBytes`, which `buildIndexBuffers` reads. A largest index of 65535
// still fits 16 bits; 70000 would be cut to 4464. An empty list counts as 0 and gets 16 bits.
void StaticSubset::chooseIndexFormat()
{
    const uint32_t maxVertexIndex = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
    const uint32_t maxIndex = engine ? engine->caps.maxVertexIndex : 0;
    // 32-bit indices whenever an index needs them, also on a device that
    // cannot draw them all: 16 bits would cut them and draw wrong triangles.
    if (maxVertexIndex <= MAX_16BIT_INDEX)
    {
        indexFormat = gfx::FMT_INDEX16;
        indexBytes = indexCount * 2;
    }
    else
    {
        reportAssert(maxVertexIndex <= maxIndex && "too many indices");
        indexFormat = gfx::FMT_INDEX32;
        indexBytes = indexCount * 4;
    }
}

bool StaticSubset::buildIndexBuffers()
{
    std::vector<uint16_t> narrow;
    if (indexFormat == gfx::FMT_INDEX16)
        narrow.assign(indices.begin(), indices.end());
    // `narrow` is empty for 32-bit indices or when there are no indices, and `indices` is the
    // right source in both cases. It must outlive the loop, since `data` points into it.
    const void* data = narrow.empty() ? static_cast<const void*>(indices.data()) : narrow.data();
    for (size_t i = 0; i < indexBuffers.size(); ++i)
    {
        gfx::Device* device = engine->devices[i];
        if (indexBuffers[i] || !device)
            continue;
        gfx::IndexBuffer* buffer = nullptr;
        if (device->createIndexBuffer(indexBytes, indexUsage, indexFormat, gfx::POOL_MANAGED, &buffer) != gfx::OK ||
            !buffer)
            return false;
        indexBuffers[i].reset(buffer);
        if (!fill(*buffer, data, indexBytes))
        {
            indexBuffers[i].reset();
            return false;
        }
    }
    return true;
}

// Works in two passes over `vertexData`: the first adds each triangle's two directions to its
// three vertices, the second normalizes the sums and derives the third vector. A layout without a
// frame is left untouched, normals included.
void StaticSubset::computeTangentFrames()
{
    if (!format || !format->tangentFrame)
        return;
    const size_t stride = format->stride;
    const uint32_t frame = format->tangentFrameOffset;
    const uint32_t uOffset = format->tangentTexCoordOffset;
    auto vertex = [&](uint32_t i) { return vertexData.data() + stride * i; };
    auto u = [&](uint32_t i) {
        float value;
        std::memcpy(&value, vertex(i) + uOffset, 4);
        return value;
    };
    for (size_t k = 0; k + 2 < indices.size(); k += 3)
    {
        const uint32_t i0 = indices[k], i1 = indices[k + 1], i2 = indices[k + 2];
        // The lambdas do not check their index, so a triangle that names a vertex not added is
        // left out here.
        if (i0 >= numVertices || i1 >= numVertices || i2 >= numVertices)
            continue;
        const Vector3 p0 = readVector(vertex(i0)), p1 = readVector(vertex(i1)), p2 = readVector(vertex(i2));
        const Vector3 e1 = p2 - p1, e2 = p0 - p1;
        const float du1 = u(i2) - u(i1), du2 = u(i0) - u(i1);
        // `t` is the direction in the triangle along which u stays constant, and `s` is
        // perpendicular to it and to the first corner's normal. With p1 = (0,0,0), p2 = (1,0,0),
        // p0 = (0,1,0) and u equal to x, du1 is 1 and du2 is 0, so t = (0,-1,0); a normal of
        // (0,0,-1) gives s = (1,0,0), the way u grows.
        Vector3 t = e1 * du2 - e2 * du1;
        Vector3 s = t.cross(readVector(vertex(i0) + 12));
        // Normalized before summing, so a triangle's size does not weight its share.
        t.normalize();
        s.normalize();
        for (uint32_t i : {i0, i1, i2})
        {
            uint8_t* f = vertex(i) + frame;
            writeVector(f, readVector(f) + s);
            writeVector(f + 12, readVector(f + 12) + t);
        }
    }
    for (uint32_t i = 0; i < numVertices; ++i)
    {
        uint8_t* v = vertex(i);
        uint8_t* f = v + frame;
        Vector3 first = readVector(f), second = readVector(f + 12), normal = readVector(v + 12);
        first.normalize();
        second.normalize();
        normal.normalize();
        Vector3 third = first.cross(second);
        // The cross product may point to either side, depending on how u runs over the surface;
        // the third vector is kept on the normal's side.
        if (normal.dot(third) < 0.0f)
            third = -third;
        writeVector(f, first);
        writeVector(f + 12, second);
        writeVector(f + 24, third);
        writeVector(v + 12, normal);
    }
}
