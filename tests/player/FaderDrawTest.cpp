/*
 * Draws fades and logos through a Demo on a small headless engine and compares pixels read back
 * from the frame. A test clears the frame to a scene colour, sets the fade fields and the demo's
 * time, draws, and then reads. The clear has to come first because the fade blends over what is
 * already there. The fixture holds the engine and the Demo that the steps share.
 */
#include "player/Demo.h"

#include "FrameReadback.h"
#include "HeadlessEngine.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"
#include "render/textures/TargetTexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
constexpr int W = 64, H = 48;

// Within 2 of each component.
bool near(uint32_t rgb, int r, int g, int b)
{
    // The components become signed before subtracting, so a value below the expected one gives a
    // small negative difference instead of wrapping. The top byte is ignored.
    return std::abs(int(rgb >> 16 & 0xFF) - r) <= 2 && std::abs(int(rgb >> 8 & 0xFF) - g) <= 2 &&
           std::abs(int(rgb & 0xFF) - b) <= 2;
}

// Member order matters: the engine pointer is taken from `headless`, and `demo` is built on that
// pointer, then destroyed before the engine goes.
struct FaderDrawTest : ::testing::Test
{
    HeadlessEngine headless{1, W, H};
    Engine* engine = headless.engine.get();
    Demo demo{engine};

    void SetUp() override { ASSERT_TRUE(headless.ready()) << window::lastError(); }
    void clear(uint32_t colour) { clearFrame(*engine, colour); }
    uint32_t centre() const { return FrameReadback(*engine).rgb(W / 2, H / 2); }
    // Sets everything but the clock; callers set demo.time themselves, in the same seconds as
    // `start`.
    void fade(int32_t mode, double start, double duration, uint32_t colour)
    {
        demo.fadeMode = mode;
        demo.fadeStart = start;
        demo.fadeDuration = duration;
        demo.fadeColor = Color4f::fromXRGB(colour);
    }
};
}

TEST_F(FaderDrawTest, ColourFadesBlendOverTheScene)
{
    const struct
    {
        int32_t mode;
        double time;
        uint32_t scene, colour;
        int r, g, b;
    } cases[] = {
        // A flash of 1 s from 2 s, 0.2 s in: 40 % white over green.
        {Demo::FADE_FLASH_IN, 2.2, 0xFF00FF00u, 0xFFFFFF, 102, 255, 102},
        {Demo::FADE_FLASH_IN, 2.5, 0xFF00FF00u, 0xFFFFFF, 255, 255, 255},
        {Demo::FADE_FLASH_IN, 2.75, 0xFF00FF00u, 0xFFFFFF, 127, 255, 127},
        {Demo::FADE_FLASH_IN, 3.5, 0xFF00FF00u, 0xFFFFFF, 0, 255, 0},
        // A fade-out to blue half way over red, then covered for good.
        {Demo::FADE_OUT, 2.5, 0xFFFF0000u, 0x0000FF, 127, 0, 128},
        {Demo::FADE_OUT, 9.0, 0xFFFF0000u, 0x0000FF, 0, 0, 255},
        {Demo::FADE_IN, 2.25, 0xFFFF0000u, 0x000000, 64, 0, 0},
        {Demo::FADE_NONE, 2.5, 0xFFFF0000u, 0x0000FF, 255, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Set anew for each case, so no mode left by the previous draw carries over. With start 2
        // and length 1, a flash peaks at 2.5: at 2.2 its opacity is 0.2 / 0.5 = 0.4, giving 0.4 ×
        // 255 = 102 in red and blue.
        fade(c.mode, 2.0, 1.0, c.colour);
        demo.time = c.time;
        clear(c.scene);
        demo.drawPictureFade();
        EXPECT_PRED4(near, centre(), c.r, c.g, c.b) << "mode " << c.mode << " at " << c.time;
    }
}

TEST_F(FaderDrawTest, APictureFadeShowsItsTexture)
{
    // A render target cleared yellow stands for the picture.
    auto picture = std::make_unique<TargetTexture>(engine, "picture", 16, 16);
    gfx::Surface* target = picture->getSurface();
    ASSERT_TRUE(target);
    gfx::Device& device = *engine->d3ddevice;
    gfx::Surface* backBuffer = nullptr;
    // The back buffer is fetched first so it can be set again after the clear; otherwise the later
    // drawing would land in the picture. Both surface references are released once done.
    ASSERT_TRUE(gfx::succeeded(device.getRenderTarget(0, &backBuffer)));
    device.setRenderTarget(0, target);
    device.clear(0, nullptr, gfx::CLEAR_TARGET, 0xFFFFFF00u, 1.0f, 0);
    device.setRenderTarget(0, backBuffer);
    backBuffer->release();
    target->release();

    fade(Demo::FADE_CROSS, 0.0, 1.0, 0xFFFFFF);
    demo.fadeTexture = picture.get();
    demo.time = 0.5;
    clear(0xFF0000FFu);
    demo.drawPictureFade();
    // Half of yellow over half of blue gives about 127 in each component.
    EXPECT_PRED4(near, centre(), 127, 127, 128);

    // The blur trail: white over the picture, never below its minimum.
    fade(Demo::FADE_BLUR, 0.0, 1.0, 0x000000);
    // At 5 s a 1 s blur has long run out, so the minimum of 0.25 holds: 0.25 × 255 = 64 from the
    // yellow and 0.75 × 255 = 191 from the blue. The black fade colour must not darken the
    // picture.
    demo.blurMinAlpha = 0.25f;
    demo.time = 5.0;
    clear(0xFF0000FFu);
    demo.drawPictureFade();
    EXPECT_PRED4(near, centre(), 64, 64, 191);
    // The demo outlives the local picture, so its pointer is cleared before the picture is
    // destroyed.
    demo.fadeTexture = nullptr;
}

TEST_F(FaderDrawTest, StatesLeftByTheSceneDoNotChangeTheFade)
{
    gfx::Device& device = *engine->d3ddevice;
    device.setRenderState(gfx::RS_FOGENABLE, 1);
    device.setRenderState(gfx::RS_CULLMODE, gfx::CULL_CW);
    // Covers only pixels 8 to 23 both ways. The corners checked below lie outside it, so a fade
    // confined to this viewport would fail.
    device.setViewport({8, 8, 16, 16, 0.0f, 1.0f});
    fade(Demo::FADE_OUT, 0.0, 1.0, 0x0000FF);
    demo.time = 2.0;
    clear(0xFFFF0000u);
    demo.drawPictureFade();
    const FrameReadback frame(*engine);
    EXPECT_EQ(frame.rgb(1, 1), 0x0000FFu);
    EXPECT_EQ(frame.rgb(W - 1, H - 1), 0x0000FFu);
    // Given back afterwards, with depth on as the frame's later overlays expect.
    uint32_t value = 0;
    device.getRenderState(gfx::RS_FOGENABLE, &value);
    EXPECT_EQ(value, 1u);
    device.getRenderState(gfx::RS_ZENABLE, &value);
    EXPECT_EQ(value, 1u);
    device.getRenderState(gfx::RS_ZWRITEENABLE, &value);
    EXPECT_EQ(value, 1u);
    device.getTextureStageState(0, gfx::TSS_COLOROP, &value);
    EXPECT_EQ(value, uint32_t(gfx::TOP_MODULATE));
    gfx::Viewport viewport;
    device.getViewport(&viewport);
    EXPECT_EQ(viewport.x, 8u);
    EXPECT_EQ(viewport.width, 16u);
}

TEST_F(FaderDrawTest, LogosOnlyWhileTheScriptAllowsThem)
{
    auto logo = std::make_unique<TargetTexture>(engine, "logo", 16, 16);
    gfx::Surface* target = logo->getSurface();
    ASSERT_TRUE(target);
    gfx::Device& device = *engine->d3ddevice;
    gfx::Surface* backBuffer = nullptr;
    ASSERT_TRUE(gfx::succeeded(device.getRenderTarget(0, &backBuffer)));
    device.setRenderTarget(0, target);
    device.clear(0, nullptr, gfx::CLEAR_TARGET, 0xFFFF00FFu, 1.0f, 0);
    device.setRenderTarget(0, backBuffer);
    backBuffer->release();
    target->release();
    // The demo owns the logo from here on.
    demo.logoTexture = std::move(logo);

    // On 64 × 48 the logo covers (51, 5) to (59, 9).
    clear(0xFF000000u);
    demo.drawLogos();
    FrameReadback shown(*engine);
    EXPECT_EQ(shown.rgb(55, 7), 0xFF00FFu);
    // Left and top edges belong to the rectangle, right and bottom do not: x 50 and 59 and y 9
    // stay black.
    EXPECT_EQ(shown.rgb(50, 7), 0u);
    EXPECT_EQ(shown.rgb(59, 7), 0u);
    EXPECT_EQ(shown.rgb(55, 9), 0u);
    EXPECT_EQ(shown.rgb(W / 2, H / 2), 0u);

    // The texture stays set, so this flag alone must hide the logo; the clear removes the one
    // drawn before.
    engine->logosDisabled = true;
    clear(0xFF000000u);
    demo.drawLogos();
    EXPECT_EQ(FrameReadback(*engine).rgb(55, 7), 0u);
}
