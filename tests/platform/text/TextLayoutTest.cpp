/*
 * Checks glyph placement with a 16 pixel face and a glyph atlas in plain memory, so no graphics
 * device is needed. The fixture chains face, atlas and layout: the layout asks the atlas for
 * glyphs, and the atlas renders them from the face. Layout results go into one shared vertex
 * vector, four vertices to a glyph, which the tests compare with positions worked out from the
 * glyph's own metrics. The last test uses an atlas of its own, because it needs one that still has
 * its first height.
 */
#include "platform/text/Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace text;

// Layout without a device: where the glyph quads go.
struct TextLayoutTest : ::testing::Test
{
    // The order of these members matters: the atlas is built from the face and the layout from the
    // atlas, and destruction runs the other way round.
    std::unique_ptr<FontFace> face = FontFace::createDejaVuSans(16);
    GlyphAtlas atlas{*face};
    TextLayout layout{atlas};
    // Layout replaces the contents instead of appending: the alignment test reuses this vector in
    // a loop and expects 8 vertices on each pass.
    std::vector<TextVertex> quads;

    int32_t advance(uint32_t c) { return atlas.glyph(c).advance; }

    // The pixel box the quads cover: left, top, right, bottom (exclusive).
    gfx::Rect covered() const
    {
        // Starts inside out so that the first vertex sets all four edges. With no quads it stays
        // that way, so callers check for quads first where that matters. Adding 0.5 takes back the
        // half pixel by which quads are shifted: an edge at -0.5 becomes pixel 0.
        gfx::Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const TextVertex& v : quads)
        {
            r.left = std::min(r.left, int32_t(v.x + 0.5f));
            r.top = std::min(r.top, int32_t(v.y + 0.5f));
            r.right = std::max(r.right, int32_t(v.x + 0.5f));
            r.bottom = std::max(r.bottom, int32_t(v.y + 0.5f));
        }
        return r;
    }
};

TEST_F(TextLayoutTest, FaceHasTheWindowsCellMetrics)
{
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->lineHeight(), 16);
    EXPECT_EQ(face->ascent(), 13);
    EXPECT_NE(face->glyphIndex('A'), 0u);
    EXPECT_EQ(face->glyphIndex(0xE000), 0u) << "a private-use character is not in the face";
    GlyphImage m;
    ASSERT_TRUE(face->renderGlyph(face->glyphIndex('M'), &m));
    EXPECT_GT(m.width, 6);
    // `top` counts upwards from the baseline, and the ascent of 13 is the room above it.
    EXPECT_LE(m.top, 13) << "capitals stay inside the line";
    EXPECT_GE(m.top, 9);
    EXPECT_EQ(m.coverage.size(), size_t(m.width * m.height));
    EXPECT_TRUE(std::any_of(m.coverage.begin(), m.coverage.end(), [](uint8_t c) { return c > 128; }));
}

TEST_F(TextLayoutTest, MeasuresTheWidestLineAndEveryLine)
{
    // The expected width is the plain sum of the advances, so kerning between the two letters
    // would fail here.
    const int32_t ab = advance('A') + advance('b');
    const struct
    {
        std::string text;
        int64_t width, height;
    } cases[] = {
        {"", 0, 0},
        {"Ab", ab, 16},
        {"Ab\n", ab, 16},  // a final line break starts no line
        {"A\nAb\r\nb", ab, 48},
        {"\n\n", 0, 32},
        {"\r\t\x01", 0, 16},  // control characters have no width
    };
    for (const auto& c : cases)
    {
        const TextSize size = layout.measure(c.text);
        EXPECT_EQ(size.width, c.width) << c.text;
        EXPECT_EQ(size.height, c.height) << c.text;
    }
    // A lone 0xFC is not valid UTF-8 and is read as Windows-1252 ü, the same letter that C3 BC
    // encodes, so both spellings must be equally wide.
    EXPECT_EQ(layout.measure("M\xFCnchen").width, layout.measure("M\xC3\xBCnchen").width);
}

TEST_F(TextLayoutTest, AlignsLinesInTheRectangle)
{
    // 200 wide and 100 high, so a 16 pixel line centred vertically starts at 20 + 84 / 2 = 62, and
    // one at the bottom at 120 - 16 = 104.
    const gfx::Rect rect{10, 20, 210, 120};
    const int32_t width = int32_t(layout.measure("Hi").width);
    const struct
    {
        uint32_t format;
        int32_t penX, lineTop;
    } cases[] = {
        {DT_LEFT | DT_TOP, 10, 20},
        {DT_RIGHT, 210 - width, 20},
        {DT_CENTER, 10 + (200 - width) / 2, 20},
        {DT_BOTTOM, 10, 120 - 16},
        {DT_VCENTER, 10, 20 + (100 - 16) / 2},
        {DT_RIGHT | DT_BOTTOM, 210 - width, 104},
    };
    const Glyph h = atlas.glyph('H');
    for (const auto& c : cases)
    {
        layout.layout("Hi", rect, c.format, 0xFFFFFFFF, quads);
        ASSERT_EQ(quads.size(), 8u) << c.format;
        EXPECT_EQ(quads[0].x, float(c.penX + h.left) - 0.5f) << c.format;
        // The baseline lies 13 below the top of the line, and the glyph's image starts `h.top`
        // above the baseline.
        EXPECT_EQ(quads[0].y, float(c.lineTop + 13 - h.top) - 0.5f) << c.format;
        EXPECT_EQ(quads[0].colour, 0xFFFFFFFFu);
        EXPECT_EQ(quads[0].u, float(h.u));
        // Vertices 0 and 2 are opposite corners. Texture coordinates are counted in texels, not
        // from 0 to 1, so their difference is the glyph's width.
        EXPECT_EQ(quads[2].u - quads[0].u, float(h.width));
        EXPECT_EQ(quads[2].x - quads[0].x, float(h.width));
    }
}

TEST_F(TextLayoutTest, LineBreaksMoveDownByTheLineHeight)
{
    // A carriage return before the line feed must add neither a glyph nor a second break: both
    // texts give two quads, 16 apart.
    for (const std::string& text : {std::string("H\r\nH"), std::string("H\nH")})
    {
        layout.layout(text, {0, 0, 100, 100}, DT_LEFT, 0xFFFFFFFF, quads);
        ASSERT_EQ(quads.size(), 8u);
        EXPECT_EQ(quads[4].y - quads[0].y, 16.0f);
        EXPECT_EQ(quads[4].x, quads[0].x) << "the next line starts at the left edge";
    }
}

TEST_F(TextLayoutTest, ClipsQuadsToTheRectangleUnlessTold)
{
    // Narrower than four W and lower than one 16 pixel line, so quads are cut at the right and at
    // the bottom, and the later lines fall outside altogether.
    const gfx::Rect rect{0, 0, 12, 10};
    layout.layout("WWWW\nWWWW\nWWWW", rect, DT_LEFT, 0xFFFFFFFF, quads);
    ASSERT_FALSE(quads.empty());
    const gfx::Rect clipped = covered();
    EXPECT_GE(clipped.left, 0);
    EXPECT_GE(clipped.top, 0);
    EXPECT_LE(clipped.right, 12);
    EXPECT_LE(clipped.bottom, 10);
    // Texture coordinates move with the clipped edges: one texel per pixel.
    for (size_t i = 0; i < quads.size(); i += 4)
    {
        EXPECT_EQ(quads[i + 2].u - quads[i].u, quads[i + 2].x - quads[i].x);
        EXPECT_EQ(quads[i + 2].v - quads[i].v, quads[i + 2].y - quads[i].y);
    }
    layout.layout("WWWW\nWWWW\nWWWW", rect, DT_NOCLIP, 0xFFFFFFFF, quads);
    EXPECT_EQ(quads.size(), 12u * 4);
    EXPECT_GT(covered().right, 40);
    // The third line starts at 32 and has its baseline at 32 + 13 = 45.
    EXPECT_GT(covered().bottom, 40);

    layout.layout("W", {5, 5, 5, 5}, DT_LEFT, 0xFFFFFFFF, quads);
    EXPECT_TRUE(quads.empty()) << "an empty rectangle clips everything";
    layout.layout("W", {5, 5, 5, 5}, DT_NOCLIP, 0xFFFFFFFF, quads);
    EXPECT_EQ(quads.size(), 4u) << "unclipped text starts at the point";
}

TEST_F(TextLayoutTest, ExtremeRectanglesAndLongTextsStayFinite)
{
    const std::string many(100000, '\n');
    layout.layout(many + "x", {INT32_MAX - 8, INT32_MAX - 8, INT32_MAX, INT32_MAX}, DT_RIGHT | DT_BOTTOM,
                  0xFFFFFFFF, quads);
    // Floats just below 2^31 are 128 apart, so INT32_MAX - 8 becomes 2147483648 as a float. The
    // comparison is made in double, with one pixel allowed for the half pixel shift.
    for (const TextVertex& v : quads)
        EXPECT_GE(double(v.x), double(INT32_MAX - 8) - 1.0);
    // This rectangle is 2^32 - 1 wide, which does not fit into 32 signed bits, so centring has to
    // calculate in a wider type.
    layout.layout("x", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, DT_CENTER | DT_VCENTER, 0xFFFFFFFF, quads);
    EXPECT_EQ(quads.size(), 4u);
    EXPECT_EQ(layout.measure(many).height, 100000 * 16);
}

TEST(GlyphAtlas, GrowsAndKeepsWhatItHolds)
{
    const auto face = FontFace::createDejaVuSans(16);
    GlyphAtlas atlas(*face);
    EXPECT_EQ(atlas.height(), GlyphAtlas::FIRST_HEIGHT);
    const Glyph a = atlas.glyph('a');
    ASSERT_GT(a.width, 0);
    // A copy of the image's rows, because growing the atlas may replace the memory behind
    // `pixels()`.
    std::vector<uint8_t> before(size_t(a.width) * a.height);
    for (uint32_t y = 0; y < a.height; ++y)
        std::copy_n(atlas.pixels() + (a.v + y) * atlas.width() + a.u, a.width, &before[y * a.width]);
    const uint32_t version = atlas.version();
    EXPECT_EQ(atlas.glyph('a').u, a.u) << "a glyph is placed once";
    EXPECT_EQ(atlas.version(), version);
    // Latin, Greek and Cyrillic letters and mathematical signs: far more
    // than the first picture holds.
    int glyphs = 0;
    // Four blocks of 256 characters, 1024 requests in all, to force the atlas to grow.
    for (uint32_t c : {0x100u, 0x370u, 0x400u, 0x2200u})
        for (uint32_t i = 0; i < 256; ++i, ++glyphs)
            atlas.glyph(c + i);
    EXPECT_GT(atlas.height(), GlyphAtlas::FIRST_HEIGHT);
    EXPECT_GT(atlas.version(), version);
    // Reads at the old `u` and `v` but with the present pixels and width: a `Glyph` copied before
    // the growth must still point at its image.
    for (uint32_t y = 0; y < a.height; ++y)
        EXPECT_TRUE(std::equal(before.begin() + y * a.width, before.begin() + (y + 1) * a.width,
                               atlas.pixels() + (a.v + y) * atlas.width() + a.u));
    EXPECT_EQ(atlas.glyph(0x1).width, 0) << "control characters have no image";
    EXPECT_EQ(atlas.glyph(0x1).advance, 0);
    EXPECT_EQ(atlas.glyph(' ').width, 0);
    EXPECT_GT(atlas.glyph(' ').advance, 0);
    // Missing characters share the face's box.
    EXPECT_EQ(atlas.glyph(0xE000).u, atlas.glyph(0xE001).u);
    EXPECT_GT(atlas.glyph(0xE000).width, 0);
}
