#include "GuiFixture.h"
#include "platform/text/Font.h"
#include "platform/text/TextFormat.h"
#include "player/gui/GuiControlButton.h"
#include "player/gui/GuiControlStatic.h"
#include "player/gui/GuiControlTurn.h"
#include "player/gui/GuiDialog.h"

#include <bit>
#include <cstring>

// The overlay drawn on the headless device and read back.
namespace
{
// A dialog at (8, 24) of 41 × 21 pixels with a title bar above it.
GuiDialog* panel(Gui& gui)
{
    GuiDialog* d = gui.createDialog();
    d->setPosition(8, 24);
    d->setSize(41, 21);
    d->setHasTitleBar(true);
    return d;
}

uint32_t floatBits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// What a scene may leave behind: mirrored culling, fog that paints
// everything red, a stencil and an alpha test that pass nothing, a texture
// transform on another coordinate set, scissoring and a letterboxed viewport.
void leaveHostileStates(gfx::Device& device)
{
    device.setRenderState(gfx::RS_CULLMODE, gfx::CULL_CW);
    device.setRenderState(gfx::RS_FOGENABLE, 1);
    device.setRenderState(gfx::RS_FOGTABLEMODE, 3);
    device.setRenderState(gfx::RS_FOGCOLOR, 0xFFFF0000);
    device.setRenderState(gfx::RS_FOGSTART, floatBits(0.0f));
    device.setRenderState(gfx::RS_FOGEND, floatBits(0.0f));
    device.setRenderState(gfx::RS_STENCILENABLE, 1);
    device.setRenderState(gfx::RS_STENCILFUNC, gfx::CMP_NEVER);
    device.setRenderState(gfx::RS_ALPHATESTENABLE, 1);
    device.setRenderState(gfx::RS_ALPHAFUNC, gfx::CMP_NEVER);
    device.setRenderState(gfx::RS_SCISSORTESTENABLE, 1);
    device.setScissorRect({0, 0, 4, 4});
    device.setTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 1);
    device.setTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
    gfx::Matrix squash = gfx::Matrix::identity();
    squash.m[0][0] = 0.0f;
    squash.m[1][1] = 0.0f;
    device.setTransform(gfx::TS_TEXTURE0, squash);
    gfx::Viewport small;
    small.x = 2;
    small.y = 2;
    small.width = 8;
    small.height = 8;
    device.setViewport(small);
}

uint32_t renderState(gfx::Device& device, uint32_t state)
{
    uint32_t v = 0;
    device.getRenderState(state, &v);
    return v;
}
}

TEST_F(GuiFixture, APanelBlendsItsColourOverBlackUnderItsTitleBar)
{
    panel(*gui);
    renderOnBlack();
    // (0.2, 0.4, 0.8) at alpha 0.8 over black.
    EXPECT_TRUE(near(20, 30, 41, 82, 163)) << std::hex << rgb(20, 30);
    // The title bar: (0.5, 0.1, 0.1) opaque, the 20 rows above the panel.
    for (int y : {4, 14, 23})
        EXPECT_TRUE(near(20, y, 128, 26, 26)) << y << ": " << std::hex << rgb(20, y);
    EXPECT_EQ(rgb(20, 3), 0u) << "nothing above the title bar";
    // Pixels x to x + w − 1 and y to y + h − 1 are covered, no others.
    for (int x : {8, 48})
        EXPECT_TRUE(near(x, 30, 41, 82, 163)) << x;
    for (int x : {7, 49})
        EXPECT_EQ(rgb(x, 30), 0u) << x;
    EXPECT_TRUE(near(20, 44, 41, 82, 163));
    EXPECT_EQ(rgb(20, 45), 0u);
    for (int x : {7, 49})
        EXPECT_EQ(rgb(x, 10), 0u) << "the title bar is as wide as the panel: " << x;
}

TEST_F(GuiFixture, CornerColoursAreInterpolatedAcrossTheQuad)
{
    PanelColours c;
    c.set(1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1);
    drawOnBlack([&] { gui->drawRect(c, nullptr, 10, 12, 41, 21, 0, 0, 0, 0); });
    // Each corner pixel's centre lies half a pixel inside its vertex, so it
    // takes a few percent of its neighbours.
    EXPECT_TRUE(near(10, 12, 255, 0, 0, 12)) << std::hex << rgb(10, 12);
    EXPECT_TRUE(near(50, 12, 0, 255, 0, 12)) << std::hex << rgb(50, 12);
    EXPECT_TRUE(near(50, 32, 0, 0, 255, 12)) << std::hex << rgb(50, 32);
    EXPECT_TRUE(near(10, 32, 255, 255, 255, 12)) << std::hex << rgb(10, 32);
    // The centre lies on the diagonal the two triangles share.
    EXPECT_TRUE(near(30, 22, 128, 0, 128)) << std::hex << rgb(30, 22);
}

TEST_F(GuiFixture, APanelIsRightWhateverStatesTheSceneLeft)
{
    panel(*gui);
    // A textured panel: the right half of an 8 × 2 texture, red then green.
    std::vector<uint32_t> texels(16);
    for (int i = 0; i < 16; ++i)
        texels[size_t(i)] = (i % 8) < 4 ? 0xFFFF0000 : 0xFF00FF00;
    FilledTexture texture(engine, 8, 2, texels);
    auto* picture = new GuiControlStatic(gui.get(), nullptr);
    picture->setPosition(60, 10);
    picture->setSize(30, 30);
    picture->setPicture(&texture, {4, 0, 8, 2});
    gui->addWindow(picture);

    clearBlack();
    leaveHostileStates(*device);
    gui->render(0.0);
    read();
    EXPECT_TRUE(near(20, 30, 41, 82, 163)) << std::hex << rgb(20, 30);
    EXPECT_TRUE(near(20, 10, 128, 26, 26)) << std::hex << rgb(20, 10);
    EXPECT_TRUE(near(75, 25, 0, 255, 0)) << std::hex << rgb(75, 25);

    // The scene's states and viewport are given back; blending and the
    // depth test are left on.
    gfx::Viewport v;
    device->getViewport(&v);
    EXPECT_EQ(v.x, 2u);
    EXPECT_EQ(v.width, 8u);
    EXPECT_EQ(renderState(*device, gfx::RS_CULLMODE), uint32_t(gfx::CULL_CW));
    EXPECT_EQ(renderState(*device, gfx::RS_FOGENABLE), 1u);
    EXPECT_EQ(renderState(*device, gfx::RS_STENCILENABLE), 1u);
    EXPECT_EQ(renderState(*device, gfx::RS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(renderState(*device, gfx::RS_SCISSORTESTENABLE), 1u);
    EXPECT_EQ(renderState(*device, gfx::RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(renderState(*device, gfx::RS_ZENABLE), 1u);
}

TEST_F(GuiFixture, TexelRectanglesMapOntoTheQuadAndEmptyTexturesDrawPlain)
{
    std::vector<uint32_t> texels(256 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            texels[size_t(y) * 256 + size_t(x)] = x < 128 ? 0xFFFF0000 : 0xFF0000FF;
    FilledTexture wide(engine, 256, 64, texels);
    PanelColours white;
    drawOnBlack([&] { gui->drawRect(white, &wide, 4, 4, 40, 20, 128, 0, 128, 64); });
    EXPECT_TRUE(near(24, 14, 0, 0, 255)) << "the right half: " << std::hex << rgb(24, 14);

    // A texture without texels: the quad in its colours, no division by zero.
    FilledTexture empty(engine, 0, 8, {});
    ASSERT_EQ(empty.width, 0);
    PanelColours green;
    green.setAll({0, 1, 0, 1});
    drawOnBlack([&] { gui->drawRect(green, &empty, 4, 4, 40, 20, 1, 1, 1, 1); });
    EXPECT_TRUE(near(24, 14, 0, 255, 0)) << std::hex << rgb(24, 14);
}

TEST_F(GuiFixture, LinesNeedTwoPoints)
{
    const GuiPoint points[] = {{4.5f, 10.5f}, {60.5f, 10.5f}};
    for (int count : {-5, 0, 1})
    {
        drawOnBlack([&] { gui->drawLines(points, count, {1, 1, 1, 1}); });
        EXPECT_EQ(lit().count, 0) << count;
    }
    drawOnBlack([&] { gui->drawLines(points, 2, {1, 1, 1, 1}); });
    const Lit l = lit();
    EXPECT_GT(l.count, 40);
    EXPECT_LE(l.bottom - l.top, 1) << "one horizontal line";
}

TEST_F(GuiFixture, TextInAnEmptyRectangleIsDrawnFromItsCorner)
{
    drawOnBlack([&] { gui->drawText("Ab", {1, 1, 1, 1}, {20, 20, 20, 20}, 0); });
    const Lit l = lit();
    ASSERT_GT(l.count, 10);
    EXPECT_GE(l.left, 20);
    EXPECT_GE(l.top, 20);
    // Zero width with some height keeps the flags: clipped to nothing.
    drawOnBlack([&] { gui->drawText("Ab", {1, 1, 1, 1}, {20, 20, 20, 40}, 0); });
    EXPECT_EQ(lit().count, 0);
}

TEST_F(GuiFixture, WindowsSpanningTheWholeIntegerRangeDraw)
{
    // A caption's rectangle and a picture's texels from one end of the
    // 32-bit range to the other.
    std::vector<uint32_t> texels(4, 0xFF00FF00);
    FilledTexture texture(engine, 2, 2, texels);
    auto* huge = new GuiControlStatic(gui.get(), nullptr);
    huge->setPosition(-3e9f, -3e9f);
    huge->setSize(6e9f, 6e9f);
    huge->setCaption("Huge");
    huge->setPicture(&texture, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    gui->addWindow(huge);
    renderOnBlack();
    SUCCEED() << "drawn without overflow";
}

TEST_F(GuiFixture, WithoutWindowsRenderLeavesBlendingAndDepthTestOn)
{
    device->setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    device->setRenderState(gfx::RS_ZENABLE, 0);
    renderOnBlack();
    EXPECT_EQ(lit().count, 0);
    EXPECT_EQ(renderState(*device, gfx::RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(renderState(*device, gfx::RS_ZENABLE), 1u);
}

TEST_F(GuiFixture, HiddenDialogsAreSkippedButTheirHiddenChildrenDrawn)
{
    GuiDialog* d = panel(*gui);
    d->setHasTitleBar(false);
    d->setHideBackground(true);
    GuiControlStatic* s = d->addStatic();
    s->setCaption("Hi");
    s->setVisible(false);
    renderOnBlack();
    EXPECT_GT(lit().count, 5) << "a hidden child of a visible dialog still draws";
    d->setVisible(false);
    renderOnBlack();
    EXPECT_EQ(lit().count, 0);
}

TEST_F(GuiFixture, TextGoesWithTheDeviceObjectsAndComesBack)
{
    auto* caption = new GuiControlStatic(gui.get(), nullptr);
    caption->setPosition(4, 4);
    caption->setCaption("Text");
    gui->addWindow(caption);
    renderOnBlack();
    const int drawn = lit().count;
    ASSERT_GT(drawn, 10);

    gui->releaseDeviceObjects();
    EXPECT_FALSE(gui->font()->hasDeviceObjects(*device));
    renderOnBlack();
    EXPECT_EQ(lit().count, 0);
    gui->restoreDeviceObjects();
    renderOnBlack();
    EXPECT_EQ(lit().count, drawn);

    // Around a real loss and reset of the device.
    device->forceDeviceLoss();
    EXPECT_NE(device->testCooperativeLevel(), gfx::OK);
    gui->releaseDeviceObjects();
    ASSERT_EQ(headless.display.resetDevices(), gfx::OK);
    ASSERT_EQ(device->testCooperativeLevel(), gfx::OK);
    gui->restoreDeviceObjects();
    renderOnBlack();
    EXPECT_EQ(lit().count, drawn);
}

TEST_F(GuiFixture, ChildrenDrawAtTheirDialogsPositionPlusTheirOwn)
{
    GuiDialog* d = gui->createDialog();
    d->setPosition(10, 10);
    d->setHideBackground(true);
    auto* knob = new GuiControlTurn(gui.get(), d);
    knob->setPosition(5, 5);
    knob->setSize(10, 10);
    knob->setRange(0, 1);  // no frames: a plain quad in the corner colours
    d->addControl(knob);
    auto* idle = new GuiControlTurn(gui.get(), d);
    idle->setPosition(40, 5);
    idle->setSize(10, 10);  // min = max = 0: draws nothing
    d->addControl(idle);
    renderOnBlack();
    EXPECT_TRUE(near(15, 15, 255, 255, 255));
    EXPECT_TRUE(near(24, 24, 255, 255, 255));
    EXPECT_EQ(rgb(14, 15), 0u);
    EXPECT_EQ(rgb(25, 24), 0u);
    EXPECT_EQ(lit().count, 100);
}

TEST_F(GuiFixture, ButtonLooksComeFromTheSkin)
{
    // Pressed face on the left half, normal face on the right.
    std::vector<uint32_t> texels(270 * 50);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = i % 270 < 135 ? 0xFFFF0000 : 0xFF00FF00;
    gui->setSkin(std::make_unique<FilledTexture>(engine, 270, 50, texels));
    auto* button = new GuiControlButton(gui.get(), nullptr);
    button->setSize(60, 30);
    gui->addWindow(button);
    const struct
    {
        bool enabled, pressed;
        int r, g, b;
    } cases[] = {
        {true, false, 0, 255, 0},
        {true, true, 255, 0, 0},
        {false, true, 0, 77, 0},  // the normal face, tinted 0.3
    };
    for (const auto& c : cases)
    {
        button->setEnabled(c.enabled);
        button->setPressed(c.pressed);
        renderOnBlack();
        EXPECT_TRUE(near(40, 25, c.r, c.g, c.b)) << c.enabled << c.pressed << ": " << std::hex << rgb(40, 25);
    }
}
