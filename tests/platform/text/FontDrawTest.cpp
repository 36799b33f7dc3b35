/*
 * Draws short strings with the fixture's font on a small device and judges them by the pixels read
 * back. Some tests measure the box, count and brightness of the lit pixels to check placement,
 * clipping, alpha and colour. Others compare whole frames byte for byte, to show that encoding,
 * scene states, a device reset or a grown atlas leave the text alike. Snapshot records a device's
 * state and SceneLeftovers disturbs it. Each draw through the fixture replaces `pixels`, so
 * whatever is needed later must be copied or measured before the next one.
 */
#include "TextFixture.h"

#include <cstring>
#include <string>

using namespace text;

// Text is checked by where light falls, not against pictures of glyphs.
TEST_F(TextFixture, TextLightsOnlyItsOwnBox)
{
    const gfx::Rect rect{6, 8, 60, 40};
    ASSERT_TRUE(drawOnBlack("Hello", rect, DT_LEFT | DT_TOP));
    const Lit l = lit();
    const int width = int(font->measure("Hello").width);
    ASSERT_GT(l.count, 50);
    EXPECT_GE(l.left, 6);
    EXPECT_LE(l.left, 8) << "the H starts at the left edge";
    EXPECT_LE(l.right, 6 + width);
    EXPECT_GE(l.top, 8);
    // A line is 16 rows high, the size the fixture gives Font::create, so it may light rows 8 to
    // 23.
    EXPECT_LE(l.bottom, 8 + 16 - 1);
    const auto [x, y] = brightest();
    EXPECT_GE(level(x, y), 253) << "somewhere the glyphs cover whole pixels";
}

TEST_F(TextFixture, AlignmentsPlaceTheTextAtTheirEdges)
{
    const gfx::Rect rect{4, 4, 60, 44};
    const struct
    {
        uint32_t format;
        const char* what;
    } cases[] = {
        {DT_RIGHT, "right"}, {DT_CENTER, "centre"}, {DT_BOTTOM, "bottom"},
        {DT_VCENTER, "vertical centre"}, {DT_RIGHT | DT_BOTTOM, "bottom right"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(drawOnBlack("Wide", rect, c.format));
        const Lit l = lit();
        ASSERT_GT(l.count, 50) << c.what;
        EXPECT_GE(l.left, rect.left) << c.what;
        // Right and bottom of a rectangle are exclusive: with right at 60 the last column is 59.
        EXPECT_LT(l.right, rect.right) << c.what;
        EXPECT_GE(l.top, rect.top) << c.what;
        EXPECT_LT(l.bottom, rect.bottom) << c.what;
        if (c.format & DT_RIGHT)
        {
            // Counted from column 59, so a last lit column from 56 on passes; a glyph need not
            // fill its whole advance.
            EXPECT_LE(rect.right - 1 - l.right, 3) << c.what << ": ends at the right edge";
        }
        if (c.format & DT_CENTER)
        {
            // Compares the blank columns on both sides. Two may differ, because an odd remainder
            // cannot be split evenly.
            EXPECT_LE(std::abs((l.left - rect.left) - (rect.right - 1 - l.right)), 2) << c.what;
        }
        if (c.format & DT_BOTTOM)
        {
            EXPECT_GE(l.bottom, rect.bottom - 5) << c.what << ": the baseline sits just above the bottom";
        }
        if (c.format & DT_VCENTER)
        {
            // Looser than across, since the line's height includes blank rows that are not shared
            // evenly above and below the letters.
            EXPECT_LE(std::abs((l.top - rect.top) - (rect.bottom - 1 - l.bottom)), 4) << c.what;
        }
    }
}

TEST_F(TextFixture, FormatZeroClipsAndNoClipDoesNot)
{
    const gfx::Rect rect{4, 4, 24, 14};  // narrower and lower than the text
    ASSERT_TRUE(drawOnBlack("Clipped\nline", rect, 0));
    Lit l = lit();
    ASSERT_GT(l.count, 10);
    EXPECT_GE(l.left, 4);
    EXPECT_LE(l.right, 23);
    EXPECT_GE(l.top, 4);
    EXPECT_LE(l.bottom, 13);

    ASSERT_TRUE(drawOnBlack("Clipped\nline", rect, DT_NOCLIP));
    l = lit();
    // Without clipping the text passes the last column, 23, and the last row, 13. The second line
    // starts at row 4 + 16 = 20, so light below row 24 must come from it.
    EXPECT_GT(l.right, 34);
    EXPECT_GT(l.bottom, 24);
}

TEST_F(TextFixture, LineBreakMovesTheNextLineDownSixteenRows)
{
    // One X is the measure for both lines. Two lines end at row 4 + 32 = 36, inside the rectangle,
    // so nothing is clipped and the count must double exactly. A carriage return that drew
    // something or broke the line a second time would show here.
    ASSERT_TRUE(drawOnBlack("X", {4, 4, 60, 44}, 0));
    const Lit one = lit();
    for (const char* text : {"X\r\nX", "X\nX"})
    {
        ASSERT_TRUE(drawOnBlack(text, {4, 4, 60, 44}, 0));
        const Lit two = lit();
        EXPECT_EQ(two.top, one.top) << text;
        EXPECT_EQ(two.bottom, one.bottom + 16) << text;
        EXPECT_EQ(two.left, one.left) << text;
        EXPECT_EQ(two.right, one.right) << text;
        EXPECT_EQ(two.count, 2 * one.count) << text;
    }
}

TEST_F(TextFixture, AlphaScalesTheCoverage)
{
    ASSERT_TRUE(drawOnBlack("Half", {4, 4, 60, 44}, 0, 0xFFFFFFFF));
    // Sum, place and peak are taken now, because the next draw overwrites the frame they come
    // from.
    const long full = total();
    const auto [x, y] = brightest();
    const int peak = level(x, y);
    ASSERT_TRUE(drawOnBlack("Half", {4, 4, 60, 44}, 0, 0x80FFFFFF));
    EXPECT_NEAR(double(total()) / double(full), 0.5, 0.02);
    // Alpha 0x80 is 128 of 255, so a peak of 255 should fall to about 128 at the same pixel.
    EXPECT_NEAR(level(x, y), peak * 128 / 255, 2);
}

TEST_F(TextFixture, ColourTintsTheGlyphs)
{
    ASSERT_TRUE(drawOnBlack("T", {4, 4, 60, 44}, 0, 0xFFFFFFFF));
    const auto [x, y] = brightest();
    // The pixel must be fully covered; at an edge the colour would be mixed with the black behind
    // it.
    ASSERT_GE(level(x, y), 253);
    ASSERT_TRUE(drawOnBlack("T", {4, 4, 60, 44}, 0, 0xFF20C040));
    // Four bytes a pixel, stored blue, green, red, so red is at index 2.
    const uint8_t* p = &pixels[(size_t(y) * readWidth + x) * 4];
    EXPECT_NEAR(p[2], 0x20, 2);
    EXPECT_NEAR(p[1], 0xC0, 2);
    EXPECT_NEAR(p[0], 0x40, 2);
}

TEST_F(TextFixture, Windows1252AndUtf8ShowTheSameUmlaut)
{
    const gfx::Rect rect{4, 4, 60, 44};
    ASSERT_TRUE(drawOnBlack("M\xFCnchen", rect, 0));
    // A copy, because the next draw reads back into `pixels`.
    const std::vector<uint8_t> windows = pixels;
    ASSERT_TRUE(drawOnBlack("M\xC3\xBCnchen", rect, 0));
    EXPECT_EQ(pixels, windows);

    // The glyph of ü drawn by itself where the second letter goes.
    const int32_t m = int32_t(font->measure("M").width);
    const int32_t u = int32_t(font->measure("\xC3\xBC").width);
    ASSERT_TRUE(drawOnBlack("M", rect, 0));
    // draw does not clear, so the three pieces add up to one frame. It equals the word drawn at
    // once only if measure gives the same advances that drawText uses.
    ASSERT_TRUE(draw("\xC3\xBC", {rect.left + m, rect.top, rect.right, rect.bottom}, 0));
    ASSERT_TRUE(draw("nchen", {rect.left + m + u, rect.top, rect.right, rect.bottom}, 0));
    EXPECT_EQ(pixels, windows);

    // And it has its dots: a plain u differs above the x-height only.
    ASSERT_TRUE(drawOnBlack("\xC3\xBC", rect, 0));
    const Lit umlaut = lit();
    ASSERT_TRUE(drawOnBlack("u", rect, 0));
    const Lit plain = lit();
    // Rows count downwards, so a smaller top is higher: the dots reach at least two rows above the
    // plain u.
    EXPECT_LT(umlaut.top, plain.top - 1);
    EXPECT_EQ(umlaut.bottom, plain.bottom);
}

namespace
{
// Everything of a device's state that a draw could leave changed.
struct Snapshot
{
    // Held by value, so that later changes to the device do not reach an earlier snapshot.
    gfx::DeviceState state;
    gfx::VertexDeclaration* declaration = nullptr;
    gfx::Program* program = nullptr;
    gfx::VertexBuffer* stream = nullptr;
    uint32_t streamOffset = 0, streamStride = 0, fvf = 0;
    gfx::IndexBuffer* indices = nullptr;

    explicit Snapshot(gfx::Device& device) : state(device.state())
    {
        device.getVertexDeclaration(&declaration);
        // Returned directly and not among the objects released below.
        program = device.getProgram();
        device.getStreamSource(0, &stream, &streamOffset, &streamStride);
        device.getIndices(&indices);
        device.getFVF(&fvf);
        // The references taken by the getters are not needed to compare pointers.
        for (gfx::Object* o : {static_cast<gfx::Object*>(declaration), static_cast<gfx::Object*>(stream),
                               static_cast<gfx::Object*>(indices)})
            if (o)
                o->release();
    }

    void expectSameAs(const Snapshot& o) const
    {
        // The whole array first, then entry by entry, so that a failure also names the index of
        // the state.
        EXPECT_EQ(std::memcmp(state.renderStates, o.state.renderStates, sizeof state.renderStates), 0);
        for (uint32_t i = 0; i < gfx::RENDER_STATE_COUNT; ++i)
            EXPECT_EQ(state.renderStates[i], o.state.renderStates[i]) << "render state " << i;
        EXPECT_EQ(std::memcmp(state.samplerStates, o.state.samplerStates, sizeof state.samplerStates), 0);
        EXPECT_EQ(std::memcmp(state.stageStates, o.state.stageStates, sizeof state.stageStates), 0);
        EXPECT_EQ(std::memcmp(state.texture, o.state.texture, sizeof state.texture), 0);
        // Matrices are compared as bytes, so even 0.0 in place of -0.0 counts as a change.
        EXPECT_EQ(std::memcmp(state.world, o.state.world, sizeof state.world), 0);
        EXPECT_EQ(std::memcmp(&state.projection, &o.state.projection, sizeof state.projection), 0);
        EXPECT_EQ(std::memcmp(&state.viewport, &o.state.viewport, sizeof state.viewport), 0);
        EXPECT_EQ(std::memcmp(&state.scissor, &o.state.scissor, sizeof state.scissor), 0);
        for (uint32_t i = 0; i < gfx::SAMPLER_COUNT; ++i)
            EXPECT_EQ(state.textures[i], o.state.textures[i]) << "texture " << i;
        // From here on objects are compared by address: a draw has to bind the very same ones
        // again, not equal ones.
        EXPECT_EQ(declaration, o.declaration);
        EXPECT_EQ(fvf, o.fvf);
        EXPECT_EQ(program, o.program);
        EXPECT_EQ(stream, o.stream);
        EXPECT_EQ(streamOffset, o.streamOffset);
        EXPECT_EQ(streamStride, o.streamStride);
        EXPECT_EQ(indices, o.indices);
    }
};

// States a scene may leave behind, each of which would spoil the text if
// the text did not set its own.
struct SceneLeftovers
{
    // Null until created, which lets the destructor skip whatever was never made.
    gfx::Texture* texture = nullptr;
    gfx::VertexBuffer* vertices = nullptr;
    gfx::IndexBuffer* indices = nullptr;

    explicit SceneLeftovers(gfx::Device& d)
    {
        using namespace gfx;
        d.setRenderState(RS_CULLMODE, CULL_CW);
        d.setRenderState(RS_FOGENABLE, 1);
        d.setRenderState(RS_FOGCOLOR, 0xFFFF0000);
        d.setRenderState(RS_FOGTABLEMODE, 3);
        d.setRenderState(RS_ZENABLE, 1);
        // Each CMP_NEVER, here for depth and below for stencil and alpha, is enough by itself to
        // drop every pixel of the text.
        d.setRenderState(RS_ZFUNC, CMP_NEVER);
        d.setRenderState(RS_STENCILENABLE, 1);
        d.setRenderState(RS_STENCILFUNC, CMP_NEVER);
        d.setRenderState(RS_ALPHATESTENABLE, 1);
        d.setRenderState(RS_ALPHAFUNC, CMP_NEVER);
        d.setRenderState(RS_ALPHABLENDENABLE, 0);
        d.setRenderState(RS_SRCBLEND, BLEND_ZERO);
        d.setRenderState(RS_DESTBLEND, BLEND_ONE);
        d.setRenderState(RS_BLENDOP, BLENDOP_REVSUBTRACT);
        // No channel may be written, so text drawn under this mask would leave the frame black.
        d.setRenderState(RS_COLORWRITEENABLE, 0);
        d.setRenderState(RS_FILLMODE, FILL_WIREFRAME);
        d.setRenderState(RS_LIGHTING, 1);
        d.setTextureStageState(0, TSS_COLOROP, TOP_DISABLE);
        d.setTextureStageState(0, TSS_TEXCOORDINDEX, 3);
        d.setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
        // Stretches and skews the texture coordinates, so that text drawn with this transform
        // would sample the wrong places of the atlas.
        Matrix skew = Matrix::identity();
        skew.m[0][0] = 3.0f;
        skew.m[1][0] = 0.7f;
        d.setTransform(TS_TEXTURE0, skew);
        d.setSamplerState(0, SAMP_ADDRESSU, TADDRESS_BORDER);
        d.setSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
        d.createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture);
        d.setTexture(0, texture);
        d.createVertexBuffer(64, USAGE_WRITEONLY, 0, POOL_MANAGED, &vertices);
        // Offset 16 and stride 24 make a careless restore visible: binding the buffer again at
        // offset 0 would fail in Snapshot.
        d.setStreamSource(0, vertices, 16, 24);
        d.createIndexBuffer(64, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &indices);
        d.setIndices(indices);
        d.setFVF(FVF_XYZ | FVF_DIFFUSE);
    }

    // Gives up only the references taken at creation and unbinds nothing. As locals of a test, the
    // leftovers go before the fixture's TearDown runs.
    ~SceneLeftovers()
    {
        for (gfx::Object* o : {static_cast<gfx::Object*>(texture), static_cast<gfx::Object*>(vertices),
                               static_cast<gfx::Object*>(indices)})
            if (o)
                o->release();
    }
};
}

TEST_F(TextFixture, DrawingLeavesEveryDeviceStateAsItWas)
{
    // Two rounds, because a draw that merely put back the defaults would pass this one and fail
    // the next, which starts from disturbed states.
    const Snapshot defaults(*device);
    ASSERT_TRUE(drawOnBlack("State", {4, 4, 60, 44}, 0));
    Snapshot(*device).expectSameAs(defaults);

    const SceneLeftovers leftovers(*device);
    const Snapshot before(*device);
    // drawText is called directly, so no clear or read-back comes between the two snapshots.
    device->beginScene();
    EXPECT_TRUE(font->drawText(*device, "State", {4, 4, 60, 44}, 0, 0xFFFFFFFF));
    device->endScene();
    Snapshot(*device).expectSameAs(before);
}

TEST_F(TextFixture, StatesLeftByASceneDoNotChangeTheText)
{
    ASSERT_TRUE(drawOnBlack("Scene", {4, 4, 60, 44}, 0));
    const std::vector<uint8_t> clean = pixels;
    // Cleared before the states are disturbed, so both frames start from the same black and only
    // the text can differ.
    clearAll(0xFF000000);
    const SceneLeftovers leftovers(*device);
    ASSERT_TRUE(draw("Scene", {4, 4, 60, 44}, 0));
    EXPECT_EQ(pixels, clean);
}

TEST_F(TextFixture, ReleaseFreesTheAtlasAndRestoreDrawsAgain)
{
    ASSERT_TRUE(drawOnBlack("Reset", {4, 4, 60, 44}, 0));
    const std::vector<uint8_t> before = pixels;
    EXPECT_TRUE(font->hasDeviceObjects(*device));

    font->releaseDeviceObjects();
    EXPECT_FALSE(font->hasDeviceObjects(*device));
    // The helper still clears and reads back, so the empty frame below is a new one and not a
    // leftover.
    EXPECT_FALSE(drawOnBlack("Reset", {4, 4, 60, 44}, 0)) << "released: nothing is drawn";
    EXPECT_EQ(lit().count, 0);
    EXPECT_FALSE(font->hasDeviceObjects(*device)) << "a draw while released makes nothing";

    // Only allows drawing again; the atlas itself is made by the next draw that needs it.
    font->restoreDeviceObjects();
    EXPECT_FALSE(font->hasDeviceObjects(*device)) << "made on the next draw";
    ASSERT_TRUE(drawOnBlack("Reset", {4, 4, 60, 44}, 0));
    EXPECT_TRUE(font->hasDeviceObjects(*device));
    EXPECT_EQ(pixels, before);
}

TEST_F(TextFixture, TextComesBackAfterALostAndResetDevice)
{
    ASSERT_TRUE(drawOnBlack("Lost", {4, 4, 60, 44}, 0));
    const std::vector<uint8_t> before = pixels;
    device->forceDeviceLoss();
    EXPECT_EQ(device->testCooperativeLevel(), gfx::DEVICENOTRESET);
    // The font lets go of its objects before the reset and is restored only after the reset
    // succeeded. Until then its draws would return false.
    font->releaseDeviceObjects();
    gfx::PresentParameters pp = device->presentParameters();
    ASSERT_EQ(device->reset(&pp), gfx::OK);
    font->restoreDeviceObjects();
    ASSERT_TRUE(drawOnBlack("Lost", {4, 4, 60, 44}, 0));
    EXPECT_EQ(pixels, before);
}

TEST_F(TextFixture, GlyphsSurviveTheAtlasGrowing)
{
    ASSERT_TRUE(drawOnBlack("Before", {4, 4, 60, 44}, 0));
    const std::vector<uint8_t> before = pixels;
    // Over a thousand more glyphs, drawn clipped away: the atlas grows.
    std::string many;
    // 0x100 to 0x52F are 1072 code points, each two bytes in UTF-8. The shift binds tighter than
    // the bitwise or: 0x100 gives 0xC0 | 4 = 0xC4, then 0x80.
    for (uint32_t c = 0x100; c < 0x530; ++c)
        many += char(0xC0 | c >> 6), many += char(0x80 | (c & 0x3F));
    // An empty rectangle lights nothing, and yet the draw must report success.
    ASSERT_TRUE(drawOnBlack(many, {0, 0, 0, 0}, 0));
    EXPECT_EQ(lit().count, 0);
    ASSERT_TRUE(drawOnBlack(many, {0, 0, 64, 48}, 0));
    EXPECT_GT(lit().count, 200);
    // Its glyphs were stored before the growth, so a wrong copy or stale texture coordinates would
    // show as a difference.
    ASSERT_TRUE(drawOnBlack("Before", {4, 4, 60, 44}, 0));
    EXPECT_EQ(pixels, before);
}

TEST_F(TextFixture, TheViewportMovesNothingButLimitsTheText)
{
    ASSERT_TRUE(drawOnBlack("View", {4, 4, 60, 44}, 0));
    const std::vector<uint8_t> whole = pixels;
    const Lit all = lit();
    // Cleared while the viewport is still whole, so that light right of the new edge can only come
    // from the text.
    clearAll(0xFF000000);
    gfx::Viewport left;
    // The middle of the lit columns, so the edge cuts through the word: light from 5 to 35 would
    // give a width of 20, columns 0 to 19.
    left.width = uint32_t(all.left + all.right) / 2;
    left.height = HEIGHT;
    device->setViewport(left);
    ASSERT_TRUE(draw("View", {4, 4, 60, 44}, 0));
    EXPECT_LT(lit().right, int(left.width));
    for (uint32_t y = 0; y < HEIGHT; ++y)
    {
        // Four bytes a pixel; in each row only the columns inside the viewport are compared.
        const size_t row = size_t(y) * WIDTH * 4;
        ASSERT_TRUE(std::equal(whole.begin() + row, whole.begin() + row + left.width * 4, pixels.begin() + row))
            << "row " << y << " inside the viewport is as without one";
    }
}

TEST_F(TextFixture, EveryDeviceGetsItsOwnAtlasAndReleaseFreesThemAll)
{
    ASSERT_TRUE(drawOnBlack("One", {4, 4, 60, 44}, 0));
    const std::vector<uint8_t> first = pixels;
    // As large as the fixture's device, because the two frames are compared whole.
    window::Window* secondWindow = window::createWindow("second head", 0, 0, int(WIDTH), int(HEIGHT));
    ASSERT_NE(secondWindow, nullptr);
    gfx::PresentParameters pp;
    pp.backBufferFormat = gfx::FMT_X8R8G8B8;
    gfx::Device* second = nullptr;
    ASSERT_EQ(system->createDevice(0, gfx::DEVTYPE_HAL, secondWindow, 0, &pp, &second), gfx::OK);

    second->clear(0, nullptr, gfx::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    second->beginScene();
    EXPECT_TRUE(font->drawText(*second, "One", {4, 4, 60, 44}, 0, 0xFFFFFFFF));
    second->endScene();
    // A vector of its own, since `pixels` belongs to the fixture's device.
    std::vector<uint8_t> shown;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(second->readBackBuffer(shown, &w, &h), gfx::OK);
    EXPECT_EQ(shown, first);
    EXPECT_TRUE(font->hasDeviceObjects(*device));
    EXPECT_TRUE(font->hasDeviceObjects(*second));

    // One call without a device frees the objects on both. It comes before the second device is
    // released, while that device still exists.
    font->releaseDeviceObjects();
    EXPECT_FALSE(font->hasDeviceObjects(*device));
    EXPECT_FALSE(font->hasDeviceObjects(*second));
    second->release();
    // The window goes last, after the device that was created on it.
    window::destroyWindow(secondWindow);
}
