#include "HyperVoxelTestSupport.h"
#include "render/TextureLayer.h"
#include "render/shaders/EffectParameters.h"
#include "scene/effects/HVSprite.h"

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t BACKGROUND = 0x000000;

// A 64 × 48 head; the view at the origin looks along +z with the unit
// projection, so a particle at (0, 0, w) lands on pixel (32, 24). The
// sprites draw white (the particle texture replaced by a white texel) at
// full colour, so every covered pixel shows.
class HVSpriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(headless.ready());
        engine = headless.engine.get();
        sprite = std::make_unique<HVSprite>(engine);
        sprite->particleTexture = std::make_unique<WhiteTexture>(engine);
        sprite->ParticleSize.value = 0.01f;
        for (AnimatedFloat& c : sprite->VColor)
            c.value = 1.0f;
    }

    void begin()
    {
        gfx::Device& device = *engine->d3ddevice;
        device.setViewport({0, 0, 64, 48, 0.0f, 1.0f});
        clearFrame(*engine, 0xFF000000 | BACKGROUND);
        device.beginScene();
        device.setRenderState(gfx::RS_LIGHTING, 0);
    }

    FrameReadback draw(const std::vector<Particle>& pool)
    {
        begin();
        sprite->render(0.0, pool, &view);
        engine->d3ddevice->endScene();
        return FrameReadback(*engine);
    }

    // A red square facing the view at depth z, from (−s, −s) to (s, s),
    // drawn through the view's frame projection with depth writes on.
    void opaqueQuad(float z, float s)
    {
        struct V
        {
            float x, y, z;
            uint32_t c;
        };
        const V quad[4] = {{-s, s, z, 0xFFFF0000}, {s, s, z, 0xFFFF0000}, {-s, -s, z, 0xFFFF0000},
                           {s, -s, z, 0xFFFF0000}};
        gfx::Device& device = *engine->d3ddevice;
        EffectParameters& p = *engine->effectParameters;
        p.setWorld(Matrix::identity());
        p.setView(view.getInvMatrix(0.0, true));
        p.setProjection(*view.getProjection(0.0, view.sceneNear, view.sceneFar));
        device.setProgram(nullptr);
        device.setFVF(gfx::FVF_XYZ | gfx::FVF_DIFFUSE);
        device.setRenderState(gfx::RS_ZENABLE, 1);
        device.setRenderState(gfx::RS_ZWRITEENABLE, 1);
        device.setRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
        device.setTexture(0, nullptr);
        device.setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
        device.setTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
        device.setTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
        device.drawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(V));
    }

    HeadlessEngine headless{1, 64, 48};
    Engine* engine = nullptr;
    HyperVoxelView view;
    std::unique_ptr<HVSprite> sprite;
};
}

TEST_F(HVSpriteTest, SizeHalvesWithDistance)
{
    // Particle size 0.01 is 10 pixels at w = 1, 5 at w = 2.
    struct Case
    {
        float w;
        int size;
    };
    for (const Case& c : {Case{1.0f, 10}, Case{2.0f, 5}})
    {
        SCOPED_TRACE(c.w);
        const LitBox box = litBox(draw(poolWith({{0.0f, 0.0f, c.w}})), BACKGROUND);
        EXPECT_EQ(box.width(), c.size);
        EXPECT_EQ(box.height(), c.size);
        EXPECT_EQ(box.count, c.size * c.size);
        // Around the projected pixel (32, 24).
        EXPECT_LE(box.left, 32);
        EXPECT_GE(box.right, 31);
        EXPECT_LE(box.top, 24);
        EXPECT_GE(box.bottom, 23);
        EXPECT_EQ(sprite->spriteCount, 1);
    }
}

TEST_F(HVSpriteTest, AtTheProjectedPixel)
{
    // (0.25, −0.25) at w = 1 lands 8 columns right, 6 rows down.
    const LitBox box = litBox(draw(poolWith({{0.25f, -0.25f, 1.0f}})), BACKGROUND);
    EXPECT_EQ(box.count, 100);
    EXPECT_EQ(box.left + box.right, 2 * 40 - 1);
    EXPECT_EQ(box.top + box.bottom, 2 * 30 - 1);
}

TEST_F(HVSpriteTest, NoneBehindTheCamera)
{
    const FrameReadback frame = draw(poolWith({{0.0f, 0.0f, -1.0f}, {0.1f, 0.0f, 0.0f}}));
    EXPECT_EQ(litBox(frame, BACKGROUND).count, 0);
    EXPECT_EQ(sprite->spriteCount, 0);
}

TEST_F(HVSpriteTest, DepthTestedAgainstTheFrame)
{
    // A quad at depth 2: a particle before it shows, one behind it is
    // hidden, both inside the scene's depth range.
    const auto drawWithQuad = [&](float particleZ) {
        begin();
        opaqueQuad(2.0f, 1.0f);
        sprite->render(0.0, poolWith({{0.0f, 0.0f, particleZ}}), &view);
        engine->d3ddevice->endScene();
        return FrameReadback(*engine);
    };
    EXPECT_EQ(drawWithQuad(1.5f).rgb(32, 24), 0xFFFFFFu);
    EXPECT_EQ(drawWithQuad(3.0f).rgb(32, 24), 0xFF0000u);
    // Past the scene's far distance the depth is held at the far plane:
    // still drawn, not cut away.
    const LitBox far = litBox(draw(poolWith({{0.0f, 0.0f, 0.4f}, {0.0f, 0.0f, 40.0f}})), BACKGROUND);
    EXPECT_GT(far.count, 0);
    EXPECT_EQ(sprite->spriteCount, 2);
    EXPECT_EQ(sprite->sprites[0].depth, 0.0f);
    EXPECT_EQ(sprite->sprites[1].depth, 1.0f);
}

TEST_F(HVSpriteTest, LetterboxedStaysInsideTheViewport)
{
    // The view draws into rows 12 to 35. A particle near the top of the
    // view lands in the band (its sprite cut at the band's edge), not at
    // the top of the whole target.
    gfx::Device& device = *engine->d3ddevice;
    clearFrame(*engine, 0xFF000000 | BACKGROUND);
    device.setViewport({0, 12, 64, 24, 0.0f, 1.0f});
    device.beginScene();
    device.setRenderState(gfx::RS_LIGHTING, 0);
    sprite->render(0.0, poolWith({{0.0f, 0.9f, 1.0f}, {-0.5f, -0.5f, 1.0f}}), &view);
    device.endScene();
    const LitBox box = litBox(FrameReadback(*engine), BACKGROUND);
    EXPECT_GT(box.count, 0);
    EXPECT_GE(box.top, 12);
    EXPECT_LE(box.bottom, 35);
    // The one low left: 10 × 10 at (16, 30), wholly inside.
    EXPECT_EQ(box.bottom, 34);
    EXPECT_EQ(box.left, 11);
}

TEST_F(HVSpriteTest, NoLiveParticleDrawsNothingAndLeavesBlendingOff)
{
    std::vector<Particle> pool = poolWith({});
    // Dead records at visible places.
    pool[3].position = {0.0f, 0.0f, 1.0f};
    const FrameReadback frame = draw(pool);
    EXPECT_EQ(litBox(frame, BACKGROUND).count, 0);
    uint32_t blending = 1;
    engine->d3ddevice->getRenderState(gfx::RS_ALPHABLENDENABLE, &blending);
    EXPECT_EQ(blending, 0u);
    // Also after a frame with sprites.
    draw(poolWith({{0.0f, 0.0f, 1.0f}}));
    engine->d3ddevice->getRenderState(gfx::RS_ALPHABLENDENABLE, &blending);
    EXPECT_EQ(blending, 0u);
}

TEST_F(HVSpriteTest, ColourFromTheSettings)
{
    sprite->VColor[0].value = 1.0f;
    sprite->VColor[1].value = 0.5f;
    sprite->VColor[2].value = 0.0f;
    sprite->VLuminosity.value = 1.0f;
    sprite->VDensity.value = 1.0f;
    const FrameReadback frame = draw(poolWith({{0.0f, 0.0f, 1.0f}}));
    const uint32_t c = frame.rgb(32, 24);
    EXPECT_EQ(c >> 16, 0xFFu);
    EXPECT_NEAR(double((c >> 8) & 0xFF), 128.0, 1.0);
    EXPECT_EQ(c & 0xFF, 0u);

    // A textured first layer whose opacity type is not 3 makes it grey,
    // and its texture multiplies in.
    WhiteTexture white(engine);
    auto layer = std::make_unique<TextureLayer>();
    layer->texture = &white;
    sprite->textureLayers.push_back(std::move(layer));
    sprite->VLuminosity.value = 0.5f;
    const FrameReadback grey = draw(poolWith({{0.0f, 0.0f, 1.0f}}));
    EXPECT_NEAR(double(grey.rgb(32, 24) >> 16), 128.0, 1.0);
    EXPECT_EQ(grey.rgb(32, 24) >> 16, grey.rgb(32, 24) & 0xFF);
}

TEST(HVSpriteSort, FarthestFirst)
{
    HVSprite sprite(nullptr);
    const float depths[] = {0.3f, 0.9f, 0.1f, 0.9f, 0.5f, 0.0f, 0.7f};
    for (size_t i = 0; i < std::size(depths); ++i)
        sprite.sprites[i].depth = depths[i];
    sprite.sortByDepth(0, int32_t(std::size(depths)) - 1);
    for (size_t i = 1; i < std::size(depths); ++i)
        EXPECT_GE(sprite.sprites[i - 1].depth, sprite.sprites[i].depth);
    EXPECT_EQ(sprite.sprites[0].depth, 0.9f);
    EXPECT_EQ(sprite.sprites[6].depth, 0.0f);
}

TEST(HVSpriteNoDevice, RenderIsHarmless)
{
    HVSprite sprite(nullptr);
    HyperVoxelView view;
    sprite.render(0.0, poolWith({{0.0f, 0.0f, 1.0f}}), &view);
    EXPECT_EQ(sprite.spriteCount, 0);
}

TEST_F(HVSpriteTest, DrawsAfterADeviceReset)
{
    // The buffer lives in the default pool, which the graphics layer keeps
    // across a reset: the renderer needs no release or restore of its own.
    const std::vector<Particle> pool = poolWith({{0.0f, 0.0f, 1.0f}});
    EXPECT_EQ(litBox(draw(pool), BACKGROUND).count, 100);
    gfx::Device& device = *engine->d3ddevice;
    device.forceDeviceLoss();
    engine->releaseDeviceObjects();
    ASSERT_EQ(headless.display.resetDevices(), gfx::OK);
    engine->restoreDeviceObjects();
    EXPECT_EQ(litBox(draw(pool), BACKGROUND).count, 100);
}
