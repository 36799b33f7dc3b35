#include "render/meshes/PointMesh.h"

#include "foundation/Color4f.h"
#include "foundation/Matrix.h"
#include "foundation/Report.h"
#include "platform/gfx/Device.h"
#include "render/Engine.h"
#include "render/meshes/LWObjectFile.h"
#include "render/shaders/ShaderPair.h"

#include <cstring>
#include <limits>

namespace
{
// Two vertices per point must fit the 32-bit sizes of the device buffers.
constexpr size_t MAX_POINTS = std::numeric_limits<uint32_t>::max() / (2 * sizeof(PointMesh::Vertex));

template <typename T>
T* current(const std::vector<DeviceRef<T>>& buffers, int32_t device)
{
    return device >= 0 && size_t(device) < buffers.size() ? buffers[size_t(device)].get() : nullptr;
}
}

PointMesh::PointMesh(Engine* engine, LWObjectFile* owner, std::vector<Vector3> points)
    : Mesh(engine, owner), pointPositions(std::move(points))
{
}

PointMesh::~PointMesh() = default;

void PointMesh::computeBounds()
{
    computeBoundingSphere(pointPositions.data(), pointPositions.size());
}

bool PointMesh::build(int32_t)
{
    if (built)
        return true;
    computeBounds();
    // Without points there is nothing to draw, and a buffer of no bytes
    // cannot be made.
    if (pointPositions.empty() || !engine)
    {
        built = 1;
        return true;
    }
    const size_t n = pointPositions.size();
    if (n > MAX_POINTS)
    {
        reportError(REPORT_LOAD, formatStatic("PointMesh: too many points (%zu) in %s\n", n, name.c_str()));
        return false;
    }
    const size_t devices = engine->devices.size();
    m_vertexBuffers.resize(devices);
    m_indexBuffers.resize(devices);
    const uint32_t vertexCount = uint32_t(2 * n);
    for (size_t d = 0; d < devices; ++d)
    {
        gfx::Device* device = engine->devices[d];
        if (!device)
            continue;
        if (!m_indexBuffers[d])
        {
            // 32-bit indices: a cloud of more than 32 768 points has more
            // vertices than 16 bits can number.
            gfx::IndexBuffer* buffer = nullptr;
            if (device->createIndexBuffer(vertexCount * 4, gfx::USAGE_WRITEONLY, gfx::FMT_INDEX32, gfx::POOL_MANAGED,
                                          &buffer) != gfx::OK ||
                !buffer)
                return false;
            DeviceRef<gfx::IndexBuffer> held(buffer);
            void* data = nullptr;
            if (buffer->lock(0, 0, &data, 0) != gfx::OK || !data)
                return false;
            uint32_t* indices = static_cast<uint32_t*>(data);
            for (uint32_t i = 0; i < vertexCount; ++i)
                indices[i] = i;
            buffer->unlock();
            m_indexBuffers[d] = std::move(held);
        }
        if (!m_vertexBuffers[d])
        {
            // Rewritten every frame; the layer keeps buffers of every pool
            // across a device reset.
            gfx::VertexBuffer* buffer = nullptr;
            if (device->createVertexBuffer(vertexCount * uint32_t(sizeof(Vertex)),
                                           gfx::USAGE_DYNAMIC | gfx::USAGE_WRITEONLY, VERTEX_FVF, gfx::POOL_DEFAULT,
                                           &buffer) != gfx::OK ||
                !buffer)
                return false;
            DeviceRef<gfx::VertexBuffer> held(buffer);
            void* data = nullptr;
            if (buffer->lock(0, 0, &data, 0) != gfx::OK || !data)
                return false;
            // The colours stay: a streak's head is opaque white, its tail
            // transparent black. Positions are written per frame.
            const uint32_t head = Color4f{1.0f, 1.0f, 1.0f, 1.0f}.toARGB();
            const uint32_t tail = Color4f{0.0f, 0.0f, 0.0f, 0.0f}.toARGB();
            Vertex* v = static_cast<Vertex*>(data);
            for (uint32_t i = 0; i < vertexCount; ++i)
                v[i] = {0.0f, 0.0f, 0.0f, 1.0f, i % 2 ? tail : head, 0.0f, 0.0f};
            buffer->unlock();
            m_vertexBuffers[d] = std::move(held);
        }
    }
    built = 1;
    return true;
}

uint32_t PointMesh::projectPoints(Vertex* out, std::vector<ScreenPoint>& previous, const Matrix& m,
                                 const gfx::Viewport& viewport) const
{
    // Whole halves, as the frame's centre pixel is placed; y grows down.
    const float left = float(viewport.x) + float(viewport.width / 2);
    const float top = float(viewport.y) + float(viewport.height / 2);
    const float scaleX = 0.5f * float(viewport.width), scaleY = 0.5f * float(viewport.height);
    const float* e = m.m;
    uint32_t lines = 0;
    const size_t n = pointPositions.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3& p = pointPositions[i];
        ScreenPoint& last = previous[i];
        const float w = p.x * e[3] + p.y * e[7] + p.z * e[11] + e[15];
        // On or behind the eye's plane: the projection would mirror the
        // point or divide by zero. Not drawn, and not a tail next time.
        if (!(w > 0.0f))
        {
            last.rhw = 0.0f;
            continue;
        }
        const float x = p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12];
        const float y = p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13];
        const float z = p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14];
        const float rhw = 1.0f / w;
        const ScreenPoint head{left + scaleX * x * rhw, top - scaleY * y * rhw, z * rhw, rhw};
        // A point seen for the first time starts at its head.
        const ScreenPoint tail = last.rhw > 0.0f ? last : head;
        Vertex* v = out + 2 * size_t(lines);
        v[0].x = head.x;
        v[0].y = head.y;
        v[0].z = head.z;
        v[0].rhw = head.rhw;
        // One pixel to the right, so that a point that stays shows.
        v[1].x = tail.x + 1.0f;
        v[1].y = tail.y;
        v[1].z = tail.z;
        v[1].rhw = tail.rhw;
        last = head;
        ++lines;
    }
    return lines;
}

uint32_t PointMesh::writeStreaks(Node* view)
{
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    const int32_t d = engine ? engine->currentDevice : 0;
    gfx::VertexBuffer* vertices = current(m_vertexBuffers, d);
    if (!device || !vertices || !current(m_indexBuffers, d) || !owner || !owner->surfaceAt(0) ||
        pointPositions.empty())
        return 0;

    const EffectParameters& parameters = *engine->effectParameters;
    const Matrix m = parameters.world * parameters.view * parameters.projection;
    // The view's own viewport: targets, letterboxed frames and stereo
    // halves place their points in it.
    gfx::Viewport viewport;
    device->getViewport(&viewport);
    std::vector<ScreenPoint>& previous = m_previousScreen[{view, engine->currentEye}];
    previous.resize(pointPositions.size(), ScreenPoint{0.0f, 0.0f, 0.0f, 0.0f});

    void* data = nullptr;
    if (vertices->lock(0, 0, &data, 0) != gfx::OK || !data)
        return 0;
    const uint32_t lines = projectPoints(static_cast<Vertex*>(data), previous, m, viewport);
    vertices->unlock();
    return lines;
}

void PointMesh::render(double t, MeshOwner*, Node* view, float)
{
    const uint32_t lines = writeStreaks(view);
    if (lines == 0)
        return;
    gfx::Device& device = *engine->d3ddevice;
    const int32_t d = engine->currentDevice;
    Surface* surface = owner->surfaceAt(0);
    if (ShaderPair* pair = engine->standardPair.get())
    {
        pair->setRenderStates(surface, t);
        // An effect pair binds the samplers of the variant it applied last;
        // before its first it has none to bind (and would report so every
        // frame).
        if (engine->fixedFunction || pair->currentVariant)
            pair->setTextures(surface, t);
    }
    device.setProgram(nullptr);
    device.setFVF(VERTEX_FVF);
    device.setStreamSource(0, current(m_vertexBuffers, d), 0, sizeof(Vertex));
    device.setIndices(current(m_indexBuffers, d));
    device.drawIndexedPrimitive(gfx::PT_LINELIST, 0, 0, 2 * lines, 0, lines);
    engine->frameCounters.drawCalls += 1;
    engine->frameCounters.primitives += int32_t(lines);
}
