#pragma once

#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "platform/gfx/Device.h"
#include "render/Engine.h"

#include <cmath>
#include <cstdint>
#include <vector>

// The camera of drawing tests: an orthographic view of `pixelsPerUnit`
// pixels per world unit centred on (cx, cy), looking along +z from z = −5,
// depth 0.1 per unit. Set through the engine's transform state.
inline void setTestCamera(Engine& engine, float pixelsPerUnit, float cx = 0.0f, float cy = 0.0f)
{
    EffectParameters& p = *engine.effectParameters;
    p.setView(Matrix::translation(-cx, -cy, 5.0f));
    p.setProjection(Matrix::scaling(2.0f * pixelsPerUnit / float(engine.backBufferWidth),
                                    2.0f * pixelsPerUnit / float(engine.backBufferHeight), 0.1f));
}

// The back buffer of the engine's current device, read back, with the
// pixel a world point falls on through the engine's view and projection.
class FrameReadback
{
public:
    explicit FrameReadback(Engine& engine) : m_engine(engine)
    {
        engine.d3ddevice->readBackBuffer(m_bgra, &m_width, &m_height);
    }

    // 0xRRGGBB; black outside the frame.
    uint32_t rgb(int x, int y) const
    {
        if (x < 0 || y < 0 || uint32_t(x) >= m_width || uint32_t(y) >= m_height)
            return 0;
        const uint8_t* b = &m_bgra[(size_t(y) * m_width + size_t(x)) * 4];
        return uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
    }
    uint32_t rgbAt(const Vector3& world) const
    {
        int x, y;
        pixelOf(world, &x, &y);
        return rgb(x, y);
    }
    // Whether a pixel within one of the point's pixel shows the colour.
    bool showsNear(const Vector3& world, uint32_t color) const
    {
        int x, y;
        pixelOf(world, &x, &y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (rgb(x + dx, y + dy) == color)
                    return true;
        return false;
    }
    void pixelOf(const Vector3& world, int* x, int* y) const
    {
        const EffectParameters& p = *m_engine.effectParameters;
        const Vector4 clip = Vector4::transform(Vector4::transform({world.x, world.y, world.z, 1.0f}, p.view), p.projection);
        *x = int(std::floor((clip.x / clip.w + 1.0f) * 0.5f * float(m_width)));
        *y = int(std::floor((1.0f - clip.y / clip.w) * 0.5f * float(m_height)));
    }
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }

private:
    Engine& m_engine;
    std::vector<uint8_t> m_bgra;
    uint32_t m_width = 0, m_height = 0;
};

// Clears target, depth and stencil of the engine's current device.
inline void clearFrame(Engine& engine, uint32_t color)
{
    engine.d3ddevice->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER | gfx::CLEAR_STENCIL, color, 1.0f, 0);
}
