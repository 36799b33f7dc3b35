#pragma once

#include "HeadlessEngine.h"
#include "foundation/DiskFile.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"
#include "render/Surface.h"
#include "render/shaders/ShaderPair.h"
#include "render/shaders/Sourcefile.h"
#include "render/textures/Texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shadertest
{
// The program's effect files, and the test effects beside them.
inline std::string archiveDir()
{
    return std::string(RESOURCE_ARCHIVE_DIR) + "/";
}

inline std::string effectSearchPath()
{
    return std::string(GLIM_TEST_DATA_DIR) + "/effects/;" + archiveDir();
}

// A texture of the given ARGB texels, top row first, on device 0.
class PixelTexture : public Texture
{
public:
    PixelTexture(Engine* engine, int32_t w, int32_t h, std::vector<uint32_t> argb)
        : Texture(engine, 0), m_argb(std::move(argb))
    {
        width = w;
        height = h;
        load();
    }
    Texture* clone() const override { return nullptr; }
    void load() override
    {
        create("pixels", 0, width, height);
        writeLevel0(m_argb);
    }

private:
    std::vector<uint32_t> m_argb;
};

inline TextureLayer* addLayer(Surface& surface, int32_t channel, Texture* texture, float opacity = 1.0f)
{
    auto layer = std::make_unique<TextureLayer>();
    layer->blockType = TextureLayer::BLOCK_IMAP;
    layer->channel = channel;
    layer->projection = TextureLayer::PROJECTION_UV;
    layer->texture = texture;
    layer->opacity.value = opacity;
    return surface.addLayer(std::move(layer));
}

// Position, normal and one texture-coordinate set.
struct MeshVertex
{
    float x, y, z, nx, ny, nz, u, v;
};
constexpr uint32_t MESH_FVF = gfx::FVF_XYZ | gfx::FVF_NORMAL | (1 << gfx::FVF_TEXCOUNT_SHIFT);

// A headless engine of one 64 × 48 head, in fixed-function or shader mode,
// with helpers to draw a quad facing the camera and read pixels back.
struct ShaderFixture : ::testing::Test
{
    static constexpr uint32_t WIDTH = 64, HEIGHT = 48;

    std::unique_ptr<HeadlessEngine> headless;
    Engine* engine = nullptr;
    gfx::Device* device = nullptr;
    std::vector<uint8_t> pixels;

    void SetUp() override { build(false); }

    // The engine again, as the display settings' `fixedFunction` says.
    void build(bool fixedFunction)
    {
        engine = nullptr;
        headless = std::make_unique<HeadlessEngine>(1, int(WIDTH), int(HEIGHT));
        ASSERT_TRUE(headless->ready()) << window::lastError();
        headless->display.settings->fixedFunction = fixedFunction;
        headless->engine = std::make_unique<Engine>(&headless->display);
        engine = headless->engine.get();
        device = engine->d3ddevice;
        ASSERT_NE(device, nullptr);
    }

    // Loads an effect (from tests/data/effects or the archive) into `pair`.
    bool load(ShaderPair& pair, const std::string& name)
    {
        DiskFile search(effectSearchPath().c_str());
        Sourcefile source(search);
        return pair.load(name, source);
    }

    // A quad of clip-space corners (-extent, -extent) to (extent, extent) at
    // depth z, facing the camera (normal −z), u and v from 0 at the top left
    // to 1 at the bottom right.
    void drawQuad(float extent = 1.0f, float z = 0.5f)
    {
        const MeshVertex quad[4] = {
            {-extent, extent, z, 0, 0, -1, 0, 0},
            {extent, extent, z, 0, 0, -1, 1, 0},
            {-extent, -extent, z, 0, 0, -1, 0, 1},
            {extent, -extent, z, 0, 0, -1, 1, 1},
        };
        ASSERT_EQ(device->setFVF(MESH_FVF), gfx::OK);
        device->setRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
        ASSERT_EQ(device->drawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(MeshVertex)), gfx::OK);
    }

    void clear(uint32_t color)
    {
        ASSERT_EQ(device->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, color, 1.0f, 0), gfx::OK);
    }

    void read()
    {
        uint32_t w = 0, h = 0;
        ASSERT_EQ(device->readBackBuffer(pixels, &w, &h), gfx::OK);
        ASSERT_EQ(w, WIDTH);
        ASSERT_EQ(h, HEIGHT);
    }

    // Red, green and blue of pixel (x, y) of the last read-back.
    int channel(uint32_t x, uint32_t y, int c) const
    {
        return pixels[(size_t(y) * WIDTH + x) * 4 + size_t(2 - c)];
    }

    uint32_t state(uint32_t renderState) const
    {
        uint32_t v = 0;
        device->getRenderState(renderState, &v);
        return v;
    }
    uint32_t stage(uint32_t s, uint32_t type) const
    {
        uint32_t v = 0;
        device->getTextureStageState(s, type, &v);
        return v;
    }
    uint32_t sampler(uint32_t s, uint32_t type) const
    {
        uint32_t v = 0;
        device->getSamplerState(s, type, &v);
        return v;
    }
    gfx::BaseTexture* boundTexture(uint32_t s) const
    {
        gfx::BaseTexture* t = nullptr;
        device->getTexture(s, &t);
        if (t)
            t->release();
        return t;
    }
};
}
