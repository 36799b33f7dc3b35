#pragma once

#include "platform/gfx/System.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

// A device on a hidden 64 × 48 window with a D24S8 depth buffer, and
// helpers to draw pretransformed quads and read pixels back.
struct GfxFixture : ::testing::Test
{
    static constexpr uint32_t WIDTH = 64, HEIGHT = 48;

    gfx::System* system = nullptr;
    window::Window* win = nullptr;
    gfx::Device* device = nullptr;
    std::vector<uint8_t> pixels;  // top-down BGRA of the last read-back
    uint32_t readWidth = 0, readHeight = 0;

    struct TVertex
    {
        float x, y, z, rhw;
        uint32_t color;
        float u, v;
    };
    static constexpr uint32_t TVERTEX_FVF = gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE | (1 << gfx::FVF_TEXCOUNT_SHIFT);

    void SetUp() override
    {
        system = gfx::System::create();
        ASSERT_NE(system, nullptr) << window::lastError();
        win = window::createWindow("test", 0, 0, int(WIDTH), int(HEIGHT));
        ASSERT_NE(win, nullptr);
        gfx::PresentParameters pp;
        pp.backBufferFormat = gfx::FMT_X8R8G8B8;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = gfx::FMT_D24S8;
        ASSERT_EQ(system->createDevice(0, gfx::DEVTYPE_HAL, win, 0, &pp, &device), gfx::OK);
        ASSERT_EQ(pp.backBufferWidth, WIDTH);
        ASSERT_EQ(pp.backBufferHeight, HEIGHT);
    }

    void TearDown() override
    {
        if (device)
            device->release();
        if (win)
            window::destroyWindow(win);
        if (system)
            system->release();
    }

    // A quad covering pixels [left, right) × [top, bottom) by the Direct3D rule.
    void drawRect(float left, float top, float right, float bottom, uint32_t color, float z = 0.5f)
    {
        const TVertex v[4] = {
            {left - 0.5f, top - 0.5f, z, 1, color, 0, 0},
            {right - 0.5f, top - 0.5f, z, 1, color, 1, 0},
            {left - 0.5f, bottom - 0.5f, z, 1, color, 0, 1},
            {right - 0.5f, bottom - 0.5f, z, 1, color, 1, 1},
        };
        ASSERT_EQ(device->setFVF(TVERTEX_FVF), gfx::OK);
        ASSERT_EQ(device->drawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, v, sizeof(TVertex)), gfx::OK);
    }

    void clearAll(uint32_t color)
    {
        ASSERT_EQ(device->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER | gfx::CLEAR_STENCIL, color, 1.0f, 0),
                  gfx::OK);
    }

    void read()
    {
        ASSERT_EQ(device->readBackBuffer(pixels, &readWidth, &readHeight), gfx::OK);
    }

    // The pixel as 0xAARRGGBB.
    uint32_t at(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = &pixels[(size_t(y) * readWidth + x) * 4];
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

    uint32_t rgb(uint32_t x, uint32_t y) const { return at(x, y) & 0xFFFFFF; }
};
