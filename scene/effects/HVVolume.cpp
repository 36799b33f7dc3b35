/*
 * Draws a cube of 32 parallel textured slices at the world origin, repeated once for each live
 * particle and blended over the frame. The constructor builds the fixed slice corners and the
 * volume texture for each device, along with an index buffer that is left unfilled. render then
 * rewrites just the indices, sets the states and issues one indexed draw. Particle positions do
 * not place the copies; the first live one only helps to aim the stack. m_devices follows the
 * order of engine->devices, so currentDevice selects the entry.
 */
#include "scene/effects/HVVolume.h"

#include "platform/gfx/Device.h"
#include "render/Engine.h"
#include "render/shaders/EffectParameters.h"
#include "scene/Node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t INDICES_PER_SLICE = 6;
constexpr double DEGREES_PER_SECOND = 14.0;
constexpr double PI = 3.14159265358979323846;

// The first live record, or null.
const Particle* firstLive(std::span<const Particle> particles, size_t count)
{
    // count must not exceed the span's size; the result points into the caller's pool.
    for (size_t i = 0; i < count; ++i)
        if (particles[i].alive)
            return &particles[i];
    return nullptr;
}
}

HVVolume::HVVolume(Engine* engine) : HVObject(engine)
{
    if (!engine)
        return;
    // Sized for all devices first, so a null device keeps an empty entry at its own index and
    // render returns early for it.
    m_devices.resize(engine->devices.size());
    for (size_t d = 0; d < engine->devices.size(); ++d)
        if (engine->devices[d])
            createOn(*engine->devices[d], m_devices[d]);
}

HVVolume::~HVVolume() = default;

uint32_t HVVolume::texel(uint32_t x, uint32_t y, uint32_t z)
{
    // The planes sit at index 16 and span 8 to 23, which leaves an empty border of eight texels on
    // every side. The clamped addressing in setDrawStates relies on that border.
    const auto inside = [](uint32_t c) { return c >= 8 && c <= 23; };
    if (!inside(x) || !inside(y) || !inside(z) || (x != 16 && y != 16 && z != 16))
        return 0;
    // Each plane adds one channel, so crossings mix: (16, 10, 10) is opaque blue, (16, 16, 10)
    // opaque cyan and (16, 16, 16) opaque white, while (10, 10, 10) has already returned 0.
    return 0xFF000000u | (z == 16 ? 0xFF0000u : 0u) | (y == 16 ? 0x00FF00u : 0u) | (x == 16 ? 0x0000FFu : 0u);
}

void HVVolume::createOn(gfx::Device& device, DeviceObjects& objects)
{
    gfx::VertexBuffer* vertices = nullptr;
    device.createVertexBuffer(uint32_t(SLICES) * 4 * sizeof(Vertex), 0, VERTEX_FVF, gfx::POOL_MANAGED, &vertices);
    objects.vertexBuffer.reset(vertices);
    void* data = nullptr;
    if (vertices && vertices->lock(0, 0, &data, 0) == gfx::OK && data)
    {
        Vertex* v = static_cast<Vertex*>(data);
        for (int32_t s = 0; s < SLICES; ++s)
        {
            // Slices sit on texel centres: slice 0 has z = −0.484375 and w = 0.015625, which is
            // 0.5 ÷ 32, and slice 31 has z = 0.484375. z rises with s and orientation turns +z to
            // the camera, so index order runs from back to front, as the blending needs.
            const float z = (float(s) - 15.5f) / 32.0f;
            const float w = z + 0.5f;
            *v++ = {0.5f, 0.5f, z, 1.0f, 1.0f, w};
            *v++ = {-0.5f, 0.5f, z, 0.0f, 1.0f, w};
            *v++ = {0.5f, -0.5f, z, 1.0f, 0.0f, w};
            *v++ = {-0.5f, -0.5f, z, 0.0f, 0.0f, w};
        }
        vertices->unlock();
    }

    // Default pool: the graphics layer keeps its objects across a reset.
    gfx::IndexBuffer* indices = nullptr;
    // Room for CAPACITY copies of the stack: 32 × 10000 × 6 × 2 = 3,840,000 bytes. 16-bit indices
    // are enough because the copies share the same 128 corners.
    device.createIndexBuffer(uint32_t(SLICES) * uint32_t(CAPACITY) * INDICES_PER_SLICE * sizeof(uint16_t),
                             gfx::USAGE_DYNAMIC | gfx::USAGE_WRITEONLY, gfx::FMT_INDEX16, gfx::POOL_DEFAULT, &indices);
    objects.indexBuffer.reset(indices);

    gfx::VolumeTexture* texture = nullptr;
    device.createVolumeTexture(TEXTURE_SIZE, TEXTURE_SIZE, TEXTURE_SIZE, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED,
                               &texture);
    objects.volumeTexture.reset(texture);
    gfx::LockedBox box{};
    if (!texture || texture->lockBox(0, &box, nullptr, 0) != gfx::OK || !box.bits)
        return;
    // The pitches the lock reports, whatever padding the rows carry.
    uint8_t* bits = static_cast<uint8_t*>(box.bits);
    for (uint32_t z = 0; z < TEXTURE_SIZE; ++z)
        for (uint32_t y = 0; y < TEXTURE_SIZE; ++y)
        {
            uint8_t* row = bits + size_t(z) * size_t(box.slicePitch) + size_t(y) * size_t(box.rowPitch);
            for (uint32_t x = 0; x < TEXTURE_SIZE; ++x)
            {
                const uint32_t argb = texel(x, y, z);
                std::memcpy(row + size_t(x) * 4, &argb, 4);
            }
        }
    texture->unlockBox(0);
}

Matrix HVVolume::orientation(const Vector3& d)
{
    // Only the direction counts, not its length. A zero vector gives both angles as 0 and so no
    // turn, and a vertical one gives yaw 0 with pitch ±90 degrees.
    const double yaw = std::atan2(double(d.x), double(d.z));
    const double pitch = std::atan2(double(d.y), std::sqrt(double(d.x) * d.x + double(d.z) * d.z));
    const float sy = float(std::sin(yaw)), cy = float(std::cos(yaw));
    // The third row below is the unit direction itself: (1, 0, 0) has yaw 90 degrees and pitch 0,
    // so the row is (1, 0, 0). The first row has no y part, which keeps the slices free of roll.
    const float sp = float(std::sin(pitch)), cp = float(std::cos(pitch));
    // Rx(−pitch), then Ry(yaw), for row vectors: +z goes to the direction.
    return Matrix{{cy, 0, -sy, 0, -sp * sy, cp, -sp * cy, 0, cp * sy, sp, cp * cy, 0, 0, 0, 0, 1}};
}

Matrix HVVolume::textureTransform(double t)
{
    // Depends on t alone, with no stored angle, so frames can be drawn in any order. A full turn
    // takes 360 ÷ 14, about 25.7 seconds.
    const float a = float(t * DEGREES_PER_SECOND * PI / 180.0);
    const Matrix r = Matrix::rotationY(a) * Matrix::rotationX(-a) * Matrix::rotationZ(-a);
    Matrix m = r;
    // Fourth row c − c · R keeps the centre c of the texture cube in place.
    for (int col = 0; col < 3; ++col)
        m(3, col) = 0.5f - 0.5f * (r(0, col) + r(1, col) + r(2, col));
    m(3, 3) = 1.0f;
    return m;
}

int32_t HVVolume::writeIndices(gfx::IndexBuffer& buffer, std::span<const Particle> particles)
{
    void* data = nullptr;
    if (buffer.lock(0, 0, &data, gfx::LOCK_DISCARD) != gfx::OK || !data)
        return 0;
    uint16_t* out = static_cast<uint16_t*>(data);
    // capacity limits the records looked at, while the loop's test on k keeps the writes inside
    // the buffer even if capacity is raised above CAPACITY.
    const size_t count = std::min(particles.size(), size_t(std::max(capacity, 0)));
    int32_t k = 0;
    for (size_t i = 0; i < count && k < CAPACITY; ++i)
    {
        if (!particles[i].alive)
            continue;
        for (uint16_t s = 0; s < uint16_t(SLICES); ++s)
        {
            // Slice 1 gives 4, 5, 6, 6, 5, 7. Nothing here depends on the particle, so each live
            // one repeats the same 32 slices in the same place.
            const uint16_t b = uint16_t(4 * s);
            const uint16_t slice[INDICES_PER_SLICE] = {b, uint16_t(b + 1), uint16_t(b + 2),
                                                       uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
            std::memcpy(out, slice, sizeof slice);
            out += INDICES_PER_SLICE;
        }
        ++k;
    }
    buffer.unlock();
    return k;
}

void HVVolume::setDrawStates(double t, gfx::Device& device, DeviceObjects& objects, Node* camera,
                             std::span<const Particle> particles)
{
    device.setStreamSource(0, objects.vertexBuffer.get(), 0, sizeof(Vertex));
    device.setIndices(objects.indexBuffer.get());
    device.setProgram(nullptr);
    device.setFVF(VERTEX_FVF);
    device.setRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);

    // Faces the camera from the first live particle: record 0 is never born.
    const Matrix cameraWorld = camera->getMatrix(t);
    const Vector3 eye{cameraWorld(3, 0), cameraWorld(3, 1), cameraWorld(3, 2)};
    // Searches the same leading records as writeIndices, so the particle aimed from is also the
    // first one drawn. With none alive the origin stands in, and render draws nothing.
    const Particle* first = firstLive(particles, std::min(particles.size(), size_t(std::max(capacity, 0))));
    const Vector3 from = first ? first->position : Vector3{0.0f, 0.0f, 0.0f};
    EffectParameters& parameters = *engine->effectParameters;
    // The direction runs from the particle to the eye, but the matrix has no translation, so the
    // cube stays at the origin wherever the particle is.
    parameters.setWorld(orientation({eye.x - from.x, eye.y - from.y, eye.z - from.z}));
    parameters.setTextureTransform(0, textureTransform(t));
    parameters.setView(camera->getInvMatrix(t, true));
    parameters.setProjection(*camera->getProjection(t, camera->sceneNear, camera->sceneFar));

    // Slices must not write depth, or one copy would block the next, which starts again from the
    // back. The depth test itself is left as it was.
    device.setRenderState(gfx::RS_ZWRITEENABLE, 0);
    device.setRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    // The texture colour is added unscaled and the frame is weighted by 1 − alpha: an opaque texel
    // replaces the frame, and an empty one, being 0 in all channels, leaves it unchanged.
    device.setRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ONE);
    device.setRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    device.setTexture(0, objects.volumeTexture.get());
    device.setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    device.setTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    device.setTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
    device.setTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
    device.setTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    // The turning texture carries the slice corners outside 0 to 1. Clamping sends those
    // coordinates to the empty border, where wrapping would repeat the planes.
    device.setSamplerState(0, gfx::SAMP_ADDRESSU, gfx::TADDRESS_CLAMP);
    device.setSamplerState(0, gfx::SAMP_ADDRESSV, gfx::TADDRESS_CLAMP);
    device.setSamplerState(0, gfx::SAMP_ADDRESSW, gfx::TADDRESS_CLAMP);
    device.setTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT3);
}

void HVVolume::render(double t, std::span<const Particle> particles, Node* camera)
{
    drawnCount = 0;
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    const int32_t d = engine ? engine->currentDevice : -1;
    if (!device || !camera || d < 0 || size_t(d) >= m_devices.size())
        return;
    // These objects belong to one device, so currentDevice has to be the index of d3ddevice.
    DeviceObjects& objects = m_devices[size_t(d)];
    if (!objects.vertexBuffer || !objects.indexBuffer || !objects.volumeTexture)
        return;

    const int32_t k = writeIndices(*objects.indexBuffer, particles);
    setDrawStates(t, *device, objects, camera, particles);
    // Two triangles per slice and copy: three particles make 2 × 32 × 3 = 192 triangles, read from
    // 576 indices over the same 128 vertices.
    if (k > 0)
        device->drawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, 0, uint32_t(4 * SLICES), 0, uint32_t(2 * SLICES * k));
    drawnCount = k;
    device->setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
}
