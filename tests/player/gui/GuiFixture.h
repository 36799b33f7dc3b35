#pragma once

#include "HeadlessEngine.h"
#include "platform/gfx/Device.h"
#include "player/gui/Gui.h"
#include "render/textures/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

// A texture filled from given ARGB pixels, unmipmapped.
class FilledTexture : public Texture
{
public:
    FilledTexture(Engine* engine, int32_t w, int32_t h, std::vector<uint32_t> pixels)
        : Texture(engine, TEXTURE_COLOR), m_w(w), m_h(h), m_pixels(std::move(pixels))
    {
        load();
    }
    Texture* clone() const override { return new FilledTexture(engine, m_w, m_h, m_pixels); }
    void load() override
    {
        if (create("(filled)", flags, m_w, m_h))
            writeLevel0(m_pixels);
    }

private:
    int32_t m_w, m_h;
    std::vector<uint32_t> m_pixels;
};

// A headless engine of the given size with a GUI overlay on it, and
// helpers to draw over black and read the pixels back.
class GuiFixtureBase
{
public:
    GuiFixtureBase(int width, int height) : headless(1, width, height)
    {
        if (headless.ready())
        {
            engine = headless.engine.get();
            device = engine->d3ddevice;
            gui = std::make_unique<Gui>(engine, nullptr);
        }
    }

    bool ready() const { return device && gui && gui->font(); }

    void clearBlack()
    {
        device->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER | gfx::CLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    }

    // Clears to black, renders the overlay and reads the frame back.
    void renderOnBlack(double t = 0.0)
    {
        clearBlack();
        gui->render(t);
        read();
    }

    // Clears to black, runs `draw` inside a scene and reads back.
    template <typename Draw>
    void drawOnBlack(Draw draw)
    {
        clearBlack();
        device->beginScene();
        draw();
        device->endScene();
        read();
    }

    void read() { ASSERT_EQ(device->readBackBuffer(pixels, &readWidth, &readHeight), gfx::OK); }

    // 0xRRGGBB of a pixel of the last read-back.
    uint32_t rgb(int x, int y) const
    {
        const uint8_t* p = &pixels[(size_t(y) * readWidth + size_t(x)) * 4];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

    // Whether a pixel is (r, g, b) within `tolerance` per channel.
    bool near(int x, int y, int r, int g, int b, int tolerance = 2) const
    {
        const uint32_t c = rgb(x, y);
        return std::abs(int(c >> 16 & 0xFF) - r) <= tolerance && std::abs(int(c >> 8 & 0xFF) - g) <= tolerance &&
               std::abs(int(c & 0xFF) - b) <= tolerance;
    }

    int level(int x, int y) const
    {
        const uint32_t c = rgb(x, y);
        return int(std::max({c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF}));
    }

    // The box of pixels brighter than `threshold` (right and bottom inclusive).
    struct Lit
    {
        int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
        int count = 0;
    };
    Lit lit(int threshold = 2) const
    {
        Lit l;
        for (int y = 0; y < int(readHeight); ++y)
            for (int x = 0; x < int(readWidth); ++x)
                if (level(x, y) > threshold)
                {
                    l.left = std::min(l.left, x);
                    l.top = std::min(l.top, y);
                    l.right = std::max(l.right, x);
                    l.bottom = std::max(l.bottom, y);
                    ++l.count;
                }
        return l;
    }

    HeadlessEngine headless;
    Engine* engine = nullptr;
    gfx::Device* device = nullptr;
    std::unique_ptr<Gui> gui;
    std::vector<uint8_t> pixels;
    uint32_t readWidth = 0, readHeight = 0;
};

template <int WIDTH, int HEIGHT>
struct GuiFixtureOf : GuiFixtureBase, ::testing::Test
{
    GuiFixtureOf() : GuiFixtureBase(WIDTH, HEIGHT) {}
    void SetUp() override { ASSERT_TRUE(ready()) << "no headless device or no font"; }
};

// Small enough to read back quickly, large enough for a panel and its title.
using GuiFixture = GuiFixtureOf<96, 64>;
