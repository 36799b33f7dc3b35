#pragma once

#include "HeadlessEngine.h"
#include "ImageFixtures.h"
#include "platform/window/Window.h"
#include "render/FormatRequirement.h"
#include "render/textures/Image.h"
#include "render/textures/Texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A headless display of one head (or two) with its engine: what textures
// read of the renderer comes from the real thing.
struct TextureFixture : ::testing::Test
{
    static constexpr uint32_t WIDTH = 64, HEIGHT = 48;

    std::unique_ptr<HeadlessEngine> headless;
    Engine* engine = nullptr;

    void SetUp() override { build(1); }

    // Builds the display again with two heads.
    void useTwoHeads() { build(2); }

    void build(int heads)
    {
        headless.reset();
        headless = std::make_unique<HeadlessEngine>(heads, int(WIDTH), int(HEIGHT));
        engine = headless->engine.get();
        ASSERT_TRUE(headless->ready()) << window::lastError();
        ASSERT_EQ(engine->numDevices, heads);
    }

    // Level 0 of the texture on device `device`.
    static std::vector<uint32_t> level0(const Texture& texture, int32_t device = 0)
    {
        std::vector<uint32_t> texels;
        EXPECT_TRUE(texture.readLevel(device, 0, texels));
        return texels;
    }
};

// An image made in memory; the caller hands its one reference on.
inline Image* makeImage(int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
{
    Image* image = new Image("made", width, height);
    std::memcpy(image->pixels(), pixels.data(), pixels.size() * 4);
    return image;
}

// An 8-bit palette BMP whose pixel (x, y) (top row first) shows grey
// `shade(x, y)`.
template <typename Shade>
std::string makeGreyBmp(int32_t width, int32_t height, Shade shade)
{
    const uint32_t rowBytes = (uint32_t(width) + 3) & ~3u;
    std::string s(54 + 1024, '\0');
    s[0] = 'B';
    s[1] = 'M';
    putU32(s, 10, 54 + 1024);
    putU32(s, 14, 40);
    putU32(s, 18, uint32_t(width));
    putU32(s, 22, uint32_t(height));
    putU16(s, 26, 1);
    putU16(s, 28, 8);
    putU32(s, 46, 0);
    for (uint32_t i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            s[54 + i * 4 + uint32_t(c)] = char(i);
    putU32(s, 2, uint32_t(s.size() + rowBytes * uint32_t(height)));
    for (int32_t y = height - 1; y >= 0; --y)
    {
        std::string row(rowBytes, '\0');
        for (int32_t x = 0; x < width; ++x)
            row[size_t(x)] = char(shade(x, y));
        s += row;
    }
    return s;
}

// An uncompressed A8R8G8B8 ".dds" file of one level.
inline std::string makeDds(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb)
{
    std::string f(128, '\0');
    std::memcpy(f.data(), "DDS ", 4);
    putU32(f, 4, 124);
    putU32(f, 8, 0x1007);
    putU32(f, 12, height);
    putU32(f, 16, width);
    putU32(f, 28, 1);
    putU32(f, 76, 32);
    putU32(f, 80, 0x41);
    putU32(f, 88, 32);
    putU32(f, 92, 0xFF0000);
    putU32(f, 96, 0xFF00);
    putU32(f, 100, 0xFF);
    putU32(f, 104, 0xFF000000);
    for (uint32_t p : argb)
    {
        std::string b(4, '\0');
        putU32(b, 0, p);
        f += b;
    }
    return f;
}
