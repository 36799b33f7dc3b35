#pragma once

#include "platform/gfx/GfxFixture.h"
#include "platform/text/Font.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

// The graphics fixture's 64 × 48 device with the GUI's font, and helpers
// to draw text over black and find where light fell.
struct TextFixture : GfxFixture
{
    std::unique_ptr<text::Font> font;

    // The lit pixels of a read-back: their bounding box and count.
    struct Lit
    {
        int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // right, bottom inclusive
        int count = 0;
    };

    void SetUp() override
    {
        GfxFixture::SetUp();
        font = text::Font::create(16);
        ASSERT_NE(font, nullptr);
    }

    void TearDown() override
    {
        font.reset();
        GfxFixture::TearDown();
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
        clearAll(0xFF000000);
        return draw(s, rect, format, colour);
    }

    // The brightest channel of a pixel of the last read-back.
    int level(uint32_t x, uint32_t y) const
    {
        const uint32_t p = at(x, y);
        return int(std::max({p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF}));
    }

    Lit lit() const
    {
        Lit l;
        for (uint32_t y = 0; y < readHeight; ++y)
            for (uint32_t x = 0; x < readWidth; ++x)
                if (level(x, y) > 2)
                {
                    l.left = std::min(l.left, int(x));
                    l.top = std::min(l.top, int(y));
                    l.right = std::max(l.right, int(x));
                    l.bottom = std::max(l.bottom, int(y));
                    ++l.count;
                }
        return l;
    }

    std::pair<uint32_t, uint32_t> brightest() const
    {
        std::pair<uint32_t, uint32_t> best{0, 0};
        for (uint32_t y = 0; y < readHeight; ++y)
            for (uint32_t x = 0; x < readWidth; ++x)
                if (level(x, y) > level(best.first, best.second))
                    best = {x, y};
        return best;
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
