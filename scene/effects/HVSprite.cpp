/*
 * Turns the live particles of a pool into additive screen-space quads, with one pass on the
 * processor and one draw. render projects the positions into the sprites array, expands each entry
 * to six vertices in the current device's buffer, sets the device states and draws. sprites and
 * the vertex buffers are sized once for CAPACITY, and the limits in project keep the later steps
 * inside them. Buffers are stored in the order of engine->devices, because currentDevice is the
 * index used to find one.
 */
#include "scene/effects/HVSprite.h"

#include "foundation/Color4f.h"
#include "platform/gfx/Device.h"
#include "render/Engine.h"
#include "render/shaders/EffectParameters.h"
#include "render/textures/SpecialTexture.h"
#include "scene/Node.h"

#include <algorithm>
#include <utility>

namespace
{
// Two triangles without an index buffer, so two of the four corners are written twice.
constexpr uint32_t VERTICES_PER_SPRITE = 6;

// The buffer of the device being drawn now, or null.
gfx::VertexBuffer* currentBuffer(const Engine& engine, const std::vector<DeviceRef<gfx::VertexBuffer>>& buffers)
{
    const int32_t d = engine.currentDevice;
    if (d < 0 || size_t(d) >= buffers.size())
        return nullptr;
    return buffers[size_t(d)].get();
}
}

HVSprite::HVSprite(Engine* engine) : HVObject(engine), sprites(size_t(CAPACITY))
{
    if (!engine)
        return;
    particleTexture = std::make_unique<SpecialTexture>(engine, SpecialTexture::KIND_PARTICLE);
    // Buffers in the default pool: the graphics layer keeps its objects
    // across a device reset, so nothing has to be released and made again.
    const uint32_t length = uint32_t(CAPACITY) * VERTICES_PER_SPRITE * sizeof(Vertex);
    for (gfx::Device* device : engine->devices)
    {
        // A null device still adds a null entry; skipping it would shift the later buffers away
        // from their device index.
        gfx::VertexBuffer* buffer = nullptr;
        if (device)
            device->createVertexBuffer(length, gfx::USAGE_DYNAMIC | gfx::USAGE_WRITEONLY, VERTEX_FVF,
                                       gfx::POOL_DEFAULT, &buffer);
        m_vertexBuffers.emplace_back(buffer);
    }
}

// Defined here because the header only forward-declares Texture, and unique_ptr needs the complete
// type to delete it.
HVSprite::~HVSprite() = default;

Color4f HVSprite::spriteColor(double t)
{
    const float l = float(VLuminosity.get(t));
    const float o = float(VOpacity.get(t));
    const float d = float(VDensity.get(t));
    const TextureLayer* first = textureLayers.empty() ? nullptr : textureLayers.front().get();
    // A textured first layer multiplies the sprite in stage 1, so VColor is left out and the
    // factor is grey: luminosity 2 and density 0.5 give 1.0 in each channel. With opacityType 3
    // the layer still multiplies, but the tint stays. Opacity goes to alpha alone, which the ONE,
    // ONE blend factors do not read.
    if (first && first->texture && first->opacityType != 3)
        return {l * d, l * d, l * d, o * d};
    return {l * d * float(VColor[0].get(t)), l * d * float(VColor[1].get(t)), l * d * float(VColor[2].get(t)),
            o * d};
}

int32_t HVSprite::project(std::span<const Particle> particles, const Matrix& viewProj, const gfx::Viewport& viewport)
{
    // Whole halves, as the frame's centre pixel is placed.
    const float halfW = float(viewport.width / 2), halfH = float(viewport.height / 2);
    // An odd width keeps centre and scale apart: 641 pixels give 320 and 320.5. In a 640 × 480
    // viewport at 0, 0 a projected x = 1, y = 1, w = 2 lands at 320 + 320 × 0.5 = 480 and 240 −
    // 240 × 0.5 = 120; y is subtracted because pixel rows grow downwards.
    const float left = float(viewport.x) + halfW, top = float(viewport.y) + halfH;
    const float scaleX = 0.5f * float(viewport.width), scaleY = 0.5f * float(viewport.height);
    // capacity limits the pool records looked at, dead ones included, not the sprites made. A
    // negative value is raised to 0 first, since the cast to size_t would turn it into a huge
    // limit.
    const size_t count = std::min({particles.size(), size_t(std::max(capacity, 0)), sprites.size()});
    const float* m = viewProj.m;
    int32_t n = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Particle& p = particles[i];
        if (!p.alive)
            continue;
        const Vector3& v = p.position;
        // Row vector times matrix, so w comes from the fourth column. It is tested before the
        // division below, and the negated comparison also drops a NaN.
        const float w = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
        // Behind the camera (or on its plane): no sprite.
        if (!(w > 0.0f))
            continue;
        const float x = v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12];
        const float y = v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13];
        const float z = v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14];
        const float rhw = 1.0f / w;
        // Particles lie outside the depth range fitted to the scene's
        // objects: held to it so that they are drawn and depth-tested
        // against the frame rather than cut away.
        sprites[size_t(n)] = {left + scaleX * rhw * x, top - scaleY * rhw * y, std::clamp(z * rhw, 0.0f, 1.0f), rhw};
        // Advances for accepted particles only, which packs sprites from the front; an index into
        // it is not a pool index.
        ++n;
    }
    return n;
}

bool HVSprite::writeQuads(gfx::VertexBuffer& buffer, int32_t count, float size, uint32_t color)
{
    void* data = nullptr;
    // Discarding lets the driver hand out fresh memory instead of waiting for the last draw. The
    // old contents are lost, so the quads are all written again.
    if (buffer.lock(0, 0, &data, gfx::LOCK_DISCARD) != gfx::OK || !data)
        return false;
    Vertex* v = static_cast<Vertex*>(data);
    for (int32_t k = 0; k < count; ++k)
    {
        const Sprite& s = sprites[size_t(k)];
        // Half the side in pixels, shrinking with distance but independent of the viewport size:
        // size 0.1 at w = 10 gives 0.1 × 0.1 × 1000 × 0.5 = 5, a square 10 pixels wide.
        const float h = size * s.rhw * 1000.0f * 0.5f;
        // y1 is the lower edge on the screen and takes v = 1. Both triangles wind clockwise there;
        // setDrawStates sets no cull mode, so another corner order could make the quads vanish.
        const float x0 = s.x - h, x1 = s.x + h, y0 = s.y - h, y1 = s.y + h;
        *v++ = {x1, y1, s.depth, s.rhw, color, 1.0f, 1.0f};
        *v++ = {x0, y1, s.depth, s.rhw, color, 0.0f, 1.0f};
        *v++ = {x1, y0, s.depth, s.rhw, color, 1.0f, 0.0f};
        *v++ = {x1, y0, s.depth, s.rhw, color, 1.0f, 0.0f};
        *v++ = {x0, y1, s.depth, s.rhw, color, 0.0f, 1.0f};
        *v++ = {x0, y0, s.depth, s.rhw, color, 0.0f, 0.0f};
    }
    buffer.unlock();
    return true;
}

void HVSprite::setDrawStates(double t, gfx::Device& device, gfx::VertexBuffer& buffer, const Matrix& view,
                             const Matrix& projection)
{
    device.setStreamSource(0, &buffer, 0, sizeof(Vertex));
    device.setIndices(nullptr);
    device.setProgram(nullptr);
    device.setFVF(VERTEX_FVF);
    EffectParameters& parameters = *engine->effectParameters;
    parameters.setWorld(Matrix::identity());
    parameters.setView(view);
    parameters.setProjection(projection);

    // Tested against the scene's depth without writing to it: objects in front hide sprites, but
    // sprites do not hide one another.
    device.setRenderState(gfx::RS_ZENABLE, 1);
    device.setRenderState(gfx::RS_ZWRITEENABLE, 0);
    device.setRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    device.setRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ONE);
    device.setRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);

    device.setTexture(0, particleTexture ? particleTexture->getTexture(t) : nullptr);
    device.setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    device.setTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    device.setTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_DIFFUSE);
    device.setTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
    device.setTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
    device.setTextureStageState(0, gfx::TSS_ALPHAARG2, gfx::TA_DIFFUSE);
    device.setTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);

    const TextureLayer* first = textureLayers.empty() ? nullptr : textureLayers.front().get();
    if (first && first->texture)
    {
        device.setTexture(1, first->texture->getTexture(t));
        device.setTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
        device.setTextureStageState(1, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
        device.setTextureStageState(1, gfx::TSS_COLORARG2, gfx::TA_CURRENT);
        device.setTextureStageState(1, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
        device.setTextureStageState(1, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
        device.setTextureStageState(1, gfx::TSS_ALPHAARG2, gfx::TA_CURRENT);
        // The vertex has a single coordinate set, so stage 1 must be pointed at set 0 instead of
        // its default, set 1.
        device.setTextureStageState(1, gfx::TSS_TEXCOORDINDEX, 0);
        // Stage states persist between draws; this ends the chain here even if an earlier draw
        // used more stages.
        device.setTextureStageState(2, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    }
    else
    {
        device.setTexture(1, nullptr);
        device.setTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    }
}

void HVSprite::render(double t, std::span<const Particle> particles, Node* camera)
{
    // Cleared before the early return, so a skipped draw does not keep the last frame's count.
    spriteCount = 0;
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    gfx::VertexBuffer* buffer = engine ? currentBuffer(*engine, m_vertexBuffers) : nullptr;
    if (!device || !buffer || !camera)
        return;

    // The frame's projection, with the depth range the scene fitted for
    // this view; the camera's base projection would put every sprite at
    // depth 1, behind everything.
    const Matrix projection = *camera->getProjection(t, camera->sceneNear, camera->sceneFar);
    const Matrix view = camera->getInvMatrix(t, true);
    // Sprites are placed in the view's viewport, letterboxed or not.
    gfx::Viewport viewport;
    device->getViewport(&viewport);

    const uint32_t color = spriteColor(t).toARGB();
    const float size = float(ParticleSize.get(t));
    int32_t n = project(particles, view * projection, viewport);
    // After a failed lock the buffer does not hold this frame's quads, so the count drops to 0 and
    // the draw is skipped.
    if (n > 0 && !writeQuads(*buffer, n, size, color))
        n = 0;
    spriteCount = n;

    setDrawStates(t, *device, *buffer, view, projection);
    if (n > 0)
        device->drawPrimitive(gfx::PT_TRIANGLELIST, 0, uint32_t(n) * 2);
    // Only blending is switched back. Depth writes, textures and stage states stay as set above,
    // so a later draw has to set its own.
    device->setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
}

void HVSprite::sortByDepth(int32_t lo, int32_t hi)
{
    if (lo < 0 || hi >= int32_t(sprites.size()))
        return;
    // Quicksort that recurses into the left part and loops on the right. Depths 0.2, 0.9, 0.5 have
    // pivot 0.9: the first swap gives 0.9, 0.2, 0.5, then the right part is swapped to 0.9, 0.5,
    // 0.2.
    while (lo < hi)
    {
        const float pivot = sprites[size_t((lo + hi) / 2)].depth;
        int32_t i = lo, j = hi;
        do
        {
            while (sprites[size_t(i)].depth > pivot)
                ++i;
            while (sprites[size_t(j)].depth < pivot)
                --j;
            // Equality matters: when both indices meet on one sprite they must still step past
            // each other, or the outer loop would never end.
            if (i <= j)
            {
                std::swap(sprites[size_t(i)], sprites[size_t(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j)
            sortByDepth(lo, j);
        lo = i;
    }
}
