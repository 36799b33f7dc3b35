#pragma once

#include "ImageFixtures.h"
#include "platform/gfx/System.h"
#include "platform/window/Window.h"
#include "render/Display.h"
#include "render/FormatRequirement.h"
#include "render/textures/EngineDevices.h"
#include "render/textures/Image.h"
#include "render/textures/Texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Headless devices (one per head) with what textures read of the renderer:
// capabilities, the adapter's texture formats as the display manager lists
// them, a render-target format and the back-buffer size.
struct TextureFixture : ::testing::Test
{
    static constexpr uint32_t WIDTH = 64, HEIGHT = 48;

    gfx::System* system = nullptr;
    std::vector<window::Window*> windows;
    std::vector<gfx::Device*> devices;
    AdapterInfo adapter;
    EngineDevices engine;

    void SetUp() override
    {
        system = gfx::System::create();
        ASSERT_NE(system, nullptr) << window::lastError();
        addDevice();
        ASSERT_FALSE(devices.empty());
        ASSERT_EQ(devices[0]->getDeviceCaps(&engine.caps), gfx::OK);
        adapter.caps = engine.caps;
        const FormatDescription* table = formatTable();
        for (size_t i = 0; i < formatTableSize(); ++i)
            if (gfx::succeeded(system->checkDeviceFormat(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, 0,
                                                         gfx::RTYPE_TEXTURE, table[i].format)))
                adapter.textureFormats.push_back(&table[i]);
        engine.adapterInfo = &adapter;
        engine.renderTargetFormat = gfx::FMT_A8R8G8B8;
        engine.backBufferWidth = int32_t(WIDTH);
        engine.backBufferHeight = int32_t(HEIGHT);
    }

    void addDevice()
    {
        window::Window* win = window::createWindow("test", 0, 0, int(WIDTH), int(HEIGHT));
        ASSERT_NE(win, nullptr);
        windows.push_back(win);
        gfx::PresentParameters pp;
        pp.backBufferFormat = gfx::FMT_X8R8G8B8;
        gfx::Device* device = nullptr;
        ASSERT_EQ(system->createDevice(0, gfx::DEVTYPE_HAL, win, 0, &pp, &device), gfx::OK);
        devices.push_back(device);
        engine.devices = devices;
        engine.setCurrentDevice(0);
    }

    void TearDown() override
    {
        for (gfx::Device* d : devices)
            d->release();
        for (window::Window* w : windows)
            window::destroyWindow(w);
        if (system)
            system->release();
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
