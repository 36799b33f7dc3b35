#pragma once

#include "platform/gfx/System.h"
#include "platform/text/Font.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// A device on a hidden 160 × 80 window with the GUI's font, and helpers
// to draw text over black and read the result back.
struct TextFixture : ::testing::Test
{
    static constexpr uint32_t WIDTH = 160, HEIGHT = 80;

    gfx::System* system = nullptr;
    window::Window* win = nullptr;
    gfx::Device* device = nullptr;
    std::unique_ptr<text::Font> font;
    std::vector<uint8_t> pixels;  // top-down BGRA of the last read-back
    uint32_t readWidth = 0, readHeight = 0;

    // The lit pixels of a read-back: their bounding box and count.
    struct Lit
    {
        int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // right, bottom inclusive
        int count = 0;
    };

    void SetUp() override
    {
        system = gfx::System::create();
        ASSERT_NE(system, nullptr) << window::lastError();
        win = window::createWindow("text", 0, 0, int(WIDTH), int(HEIGHT));
        ASSERT_NE(win, nullptr);
        gfx::PresentParameters pp;
        pp.backBufferFormat = gfx::FMT_X8R8G8B8;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = gfx::FMT_D24S8;
        ASSERT_EQ(system->createDevice(0, gfx::DEVTYPE_HAL, win, 0, &pp, &device), gfx::OK);
        font = text::Font::create(16);
        ASSERT_NE(font, nullptr);
    }

    void TearDown() override
    {
        font.reset();
        if (device)
            device->release();
        if (win)
            window::destroyWindow(win);
        if (system)
            system->release();
    }

    void clear(uint32_t colour = 0xFF000000)
    {
        ASSERT_EQ(device->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER | gfx::CLEAR_STENCIL, colour, 1.0f,
                                0),
                  gfx::OK);
    }

    // Draws on what is there and reads the frame back.
    bool draw(std::string_view s, const gfx::Rect& rect, uint32_t format, uint32_t colour = 0xFFFFFFFF)
    {
        device->beginScene();
        const bool drawn = font->drawText(*device, s, rect, format, colour);
        device->endScene();
        read();
        return drawn;
    }

    // Clears to black, draws and reads back.
    bool drawOnBlack(std::string_view s, const gfx::Rect& rect, uint32_t format, uint32_t colour = 0xFFFFFFFF)
    {
        clear();
        return draw(s, rect, format, colour);
    }

    void read() { ASSERT_EQ(device->readBackBuffer(pixels, &readWidth, &readHeight), gfx::OK); }

    // The brightest channel of a pixel of the last read-back.
    int level(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = &pixels[(size_t(y) * readWidth + x) * 4];
        return std::max({p[0], p[1], p[2]});
    }

    Lit lit(int threshold = 2) const
    {
        Lit l;
        for (uint32_t y = 0; y < readHeight; ++y)
            for (uint32_t x = 0; x < readWidth; ++x)
                if (level(x, y) > threshold)
                {
                    l.left = std::min(l.left, int(x));
                    l.top = std::min(l.top, int(y));
                    l.right = std::max(l.right, int(x));
                    l.bottom = std::max(l.bottom, int(y));
                    ++l.count;
                }
        return l;
    }

    // The brightest pixel of the last read-back.
    std::pair<uint32_t, uint32_t> brightest() const
    {
        std::pair<uint32_t, uint32_t> at{0, 0};
        for (uint32_t y = 0; y < readHeight; ++y)
            for (uint32_t x = 0; x < readWidth; ++x)
                if (level(x, y) > level(at.first, at.second))
                    at = {x, y};
        return at;
    }

    long total() const
    {
        long sum = 0;
        for (uint32_t y = 0; y < readHeight; ++y)
            for (uint32_t x = 0; x < readWidth; ++x)
                sum += level(x, y);
        return sum;
    }
};
