#pragma once

#include "platform/gfx/Buffer.h"
#include "render/meshes/SubsetVertexFormat.h"
#include "scene/effects/HVObject.h"

#include <cstdint>
#include <memory>
#include <vector>

class Texture;
struct Color4f;

// Draws every live particle as a square screen-space sprite of the particle
// texture, added to the frame. The projection to the screen is done here on
// the processor: one dynamic buffer of pretransformed vertices, rewritten
// every frame, and one draw for the whole pool.
class HVSprite : public HVObject
{
public:
    // A particle on the screen.
    struct Sprite
    {
        // Pixels on the render target.
        float x, y;
        // z ÷ w, held inside [0, 1].
        float depth;
        // 1 ÷ w.
        float rhw;
    };
    // The vertex written to the buffer: XYZRHW | DIFFUSE | TEX1.
    struct Vertex
    {
        float x, y, z, rhw;
        uint32_t color;
        float u, v;
    };
    static constexpr uint32_t VERTEX_FVF = 0x144;
    static constexpr int32_t CAPACITY = 10000;

    explicit HVSprite(Engine* engine);
    ~HVSprite() override;

    void render(double t, std::span<const Particle> particles, Node* camera) override;
    // Sorts sprites lo to hi (inclusive) by depth, farthest first. Not used
    // in drawing: the blending adds, so the order does not matter.
    void sortByDepth(int32_t lo, int32_t hi);

    int32_t capacity = CAPACITY;
    // The particle sprite (a SpecialTexture); any texture may stand in.
    std::unique_ptr<Texture> particleTexture;
    // Rebuilt by every render; the first `spriteCount` are this frame's.
    std::vector<Sprite> sprites;
    int32_t spriteCount = 0;

private:
    // The sprite colour at t from the luminosity, opacity, density and
    // colour settings, or grey when a textured first layer brings its own.
    Color4f spriteColor(double t);
    // Fills `sprites` with the live particles in front of the camera, mapped
    // into the viewport by viewProj; returns their number.
    int32_t project(std::span<const Particle> particles, const Matrix& viewProj, const gfx::Viewport& viewport);
    // Writes six vertices per sprite; false when the buffer cannot be locked.
    bool writeQuads(gfx::VertexBuffer& buffer, int32_t count, float size, uint32_t color);
    void setDrawStates(double t, gfx::Device& device, gfx::VertexBuffer& buffer, const Matrix& view,
                       const Matrix& projection);

    // One buffer per device of the engine, by device index.
    std::vector<DeviceRef<gfx::VertexBuffer>> m_vertexBuffers;
};
