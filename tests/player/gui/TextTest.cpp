/*
 * Prints bitmap-font text into an overlay texture and checks it texel by texel against the font
 * image, then draws it onto a small 64 by 48 target. print and clear change the texture, and
 * render puts it on the screen. The fixture first sets up the device, then opens the archive, and
 * creates the text last because it needs both. Tests that count written texels clear the overlay
 * between prints, since its content stays until it is overwritten.
 */
#include "player/gui/Text.h"

#include "GuiFixture.h"
#include "foundation/ArchiveFile.h"
#include "foundation/ResourceFile.h"
#include "platform/resources/Resources.h"
#include "render/textures/Image.h"

#include <climits>
#include <cmath>
#include <memory>
#include <string>

// The 2D text overlay with the bitmap font from the program's resource archive.
namespace
{
struct TextOverlay : GuiFixtureOf<64, 48>
{
    // Declared in the order of use, so the text is destroyed before the archive and the archive
    // before the resource it points to.
    ResourceFile resource{"SARFILE", 132};
    ArchiveFile archive{&resource};
    std::unique_ptr<Text> text;

    void SetUp() override
    {
        // The base setup must come first, since the text is created with its engine.
        GuiFixtureOf::SetUp();
        resources::Blob key;
        ASSERT_TRUE(resources::find("SARKEY", 132, &key));
        ASSERT_TRUE(archive.openArchive(ResourceFile::keyName(key.data).c_str()));
        text = std::make_unique<Text>(engine, &archive);
        ASSERT_NE(text->overlay(), nullptr);
        ASSERT_NE(text->font(), nullptr);
    }

    std::vector<uint32_t> texels() const
    {
        std::vector<uint32_t> t;
        // ASSERT_TRUE returns without a value and would not compile here, so a failed read is
        // recorded with EXPECT_TRUE and a vector still goes back.
        EXPECT_TRUE(readTextureLevel(text->overlay(), 0, t));
        return t;
    }

    uint32_t texel(const std::vector<uint32_t>& t, int x, int y) const
    {
        // Rows lie one after another without padding: with a width of 64, the texel (3, 2) is at
        // index 131.
        return t[size_t(y) * size_t(text->overlayWidth()) + size_t(x)];
    }

    // The font's pixel of character c's cell, opaque.
    uint32_t fontPixel(int c, int x, int y) const
    {
        const Image& f = *text->font();
        // Cells are 7 wide and start with the space, code 32, so 'A' (65) begins at column 33 * 7
        // = 231. The alpha is forced to full because stamped texels are opaque.
        return f.pixels()[size_t(y) * size_t(f.width) + size_t((c - 32) * 7 + x)] | 0xFF000000u;
    }

    // Whether the 7 × 11 box at (x, y) holds character c.
    bool holds(const std::vector<uint32_t>& t, int x, int y, int c) const
    {
        // All 77 texels must match, background included, so a box with leftovers of an older
        // letter does not pass.
        for (int r = 0; r < 11; ++r)
            for (int k = 0; k < 7; ++k)
                if (texel(t, x + k, y + r) != fontPixel(c, k, r))
                    return false;
        return true;
    }

    int written(const std::vector<uint32_t>& t) const
    {
        // A stamped background texel is 0xFF000000 and counts as written, so the result is the
        // printed area and not the number of bright dots.
        int n = 0;
        for (uint32_t v : t)
            n += v != 0;
        return n;
    }
};
}

TEST_F(TextOverlay, OverlayIsTheBackBuffersWidthAndHalfItsHeightAndStartsClear)
{
    EXPECT_EQ(text->overlayWidth(), 64);
    // Half of the 48 rows.
    EXPECT_EQ(text->overlayHeight(), 24);
    EXPECT_EQ(written(texels()), 0);
    // 224 cells cover the codes 32 to 255.
    EXPECT_EQ(text->font()->width, 224 * 7);
}

TEST_F(TextOverlay, PrintingStampsWholeCellsAndTwicePrintsTheSame)
{
    text->print(3, 2, "Ab ");
    const std::vector<uint32_t> once = texels();
    EXPECT_TRUE(holds(once, 3, 2, 'A'));
    EXPECT_TRUE(holds(once, 10, 2, 'b'));
    // A space prints the first cell: an opaque box of background.
    EXPECT_TRUE(holds(once, 17, 2, ' '));
    EXPECT_EQ(texel(once, 17, 2), 0xFF000000u);
    // Three characters of 7 by 11 give 231 texels, the space included.
    EXPECT_EQ(written(once), 3 * 7 * 11);
    text->print(3, 2, "Ab ");
    // Stamping replaces texels instead of blending them, so repeating a print changes nothing.
    EXPECT_EQ(texels(), once);

    // Printing over text replaces whole boxes.
    text->print(3, 2, "x");
    EXPECT_TRUE(holds(texels(), 3, 2, 'x'));
    text->clear();
    EXPECT_EQ(written(texels()), 0);
}

TEST_F(TextOverlay, Windows1252AndUtf8PrintTheSameLetters)
{
    text->print(0, 0, "M\xFCnchen");
    const std::vector<uint32_t> latin = texels();
    text->clear();
    text->print(0, 0, "M\xC3\xBCnchen");
    EXPECT_EQ(texels(), latin);
    // The umlaut is the second character in both encodings, so it stands at x = 7 and its two
    // UTF-8 bytes take a single place.
    EXPECT_TRUE(holds(latin, 7, 0, 0xFC));
    text->clear();
    text->print(0, 0, "\xE2\x82\xAC");  // the euro sign, 0x80 in Windows-1252
    EXPECT_TRUE(holds(texels(), 0, 0, 0x80));
}

TEST_F(TextOverlay, CharactersWithoutACellAreSkippedButTakeTheirPlace)
{
    // A control character, a character beyond Windows-1252 (U+2192) and a
    // lone continuation byte that reads as 0x81, an empty cell.
    text->print(0, 0, "A\x01" "B\xE2\x86\x92" "C");
    const std::vector<uint32_t> t = texels();
    // The places are 7 apart: A at 0, the control character at 7, B at 14, the arrow at 21 and C
    // at 28. The three bytes of the arrow take one place together.
    EXPECT_TRUE(holds(t, 0, 0, 'A'));
    EXPECT_TRUE(holds(t, 14, 0, 'B'));
    EXPECT_TRUE(holds(t, 28, 0, 'C'));
    EXPECT_EQ(texel(t, 7, 0), 0u) << "nothing for the control character";
    EXPECT_EQ(texel(t, 21, 5), 0u);
}

TEST_F(TextOverlay, PrintsBeyondTheOverlayAreClippedPerPixel)
{
    const std::string long1001(1001, 'W');
    const struct
    {
        // At (-3, -5) a letter keeps 4 of its 7 columns and 6 of its 11 rows. At (60, 20) 4
        // columns and 4 rows fit, and the second letter lies outside. With INT_MAX the next pen
        // position no longer fits an int, which must not bring text back into view.
        int x, y;
        // In the last row 1000 letters of width 7 lie left of the overlay and letter 1001 lands
        // exactly at x = 0, so one full cell of 77 texels is written.
        const char* s;
        int expected;  // texels written
    } cases[] = {
        {-3, -5, "W", 4 * 6},
        {60, 20, "WW", 4 * 4},
        {64, 0, "W", 0},
        {0, 24, "W", 0},
        {INT_MAX, INT_MAX, "WWW", 0},
        {INT_MIN, INT_MIN, "WWW", 0},
        {-7 * 1000, 0, long1001.c_str(), 7 * 11},
    };
    for (const auto& c : cases)
    {
        text->clear();
        text->print(c.x, c.y, c.s);
        EXPECT_EQ(written(texels()), c.expected) << c.x << "," << c.y;
    }
    // A null text must be accepted; nothing is checked beyond the call returning.
    text->print(0, 0, nullptr);
}

TEST_F(TextOverlay, RenderDrawsTheOverlayOverTheUpperHalfAndLeavesDepthTestOn)
{
    // Nine letters take 63 of the 64 columns, which is why the comparison below stops at x = 62.
    text->print(0, 0, "HHHHHHHHH");
    clearBlack();
    // Culling is switched on beforehand, so the overlay has to appear even when such a state is
    // already set.
    device->setRenderState(gfx::RS_CULLMODE, gfx::CULL_CW);
    text->render();
    read();
    // The overlay's texels land on the pixels one for one.
    const std::vector<uint32_t> t = texels();
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 63; ++x)
            ASSERT_EQ(rgb(x, y), texel(t, x, y) & 0xFFFFFF) << x << "," << y;
    EXPECT_GT(lit().count, 50);
    // Rows 0 to 10 hold the single line; the clear rest of the overlay must leave the screen
    // black.
    EXPECT_LE(lit().bottom, 10);
    uint32_t z = 0;
    device->getRenderState(gfx::RS_ZENABLE, &z);
    EXPECT_EQ(z, 1u);
}

TEST_F(TextOverlay, TextSurvivesALostAndResetDevice)
{
    text->print(2, 2, "Reset");
    const std::vector<uint32_t> before = texels();
    device->forceDeviceLoss();
    ASSERT_EQ(headless.display.resetDevices(), gfx::OK);
    // The texels must come back without a second print, since the caller is not told to repeat its
    // text.
    EXPECT_EQ(texels(), before);
    clearBlack();
    text->render();
    read();
    EXPECT_GT(lit().count, 20);
}

TEST_F(TextOverlay, ColourIsClampedToAPackedColour)
{
    const struct
    {
        // Fractions are cut off, negative values and NaN become 0, and values too large for 32
        // bits stop at 0xFFFFFFFF. 4294967040 is the largest float below that limit and must pass
        // unchanged.
        float value;
        uint32_t colour;
    } cases[] = {
        {255.7f, 255u},       {-5.0f, 0u},         {NAN, 0u}, {1e20f, 0xFFFFFFFFu}, {INFINITY, 0xFFFFFFFFu},
        {-INFINITY, 0u},      {4294967040.0f, 4294967040u},
    };
    for (const auto& c : cases)
    {
        text->setColor(c.value);
        EXPECT_EQ(text->color(), c.colour) << c.value;
    }
}

TEST(TextWithoutDevice, DrawsAndPrintsNothing)
{
    // With no device there is neither overlay nor font, so print, clear and render have to return
    // without touching either.
    HeadlessEngine none(0);
    Text text(none.engine.get(), nullptr);
    EXPECT_EQ(text.overlay(), nullptr);
    EXPECT_EQ(text.font(), nullptr);
    text.print(0, 0, "Hello");
    text.clear();
    text.render();
}
