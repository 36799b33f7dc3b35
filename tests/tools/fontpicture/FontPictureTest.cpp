/*
 * Checks the overlay font picture after it has gone through the program's own resource, archive
 * and BMP code. Every test loads it anew, then reads it as one row of cells, 7 pixels wide and 11
 * high, starting at character 32. The checks cover the layout, which characters have pixels, and
 * how the glyphs sit in their cells.
 */
#include "foundation/ArchiveFile.h"
#include "foundation/ResourceFile.h"
#include "platform/resources/Resources.h"
#include "render/textures/Image.h"

#include <gtest/gtest.h>

#include <memory>

// The text overlay's bitmap font as the program reads it: "small.bmp" from
// the resource archive, through the program's own BMP reader.
struct FontPicture : ::testing::Test
{
    std::unique_ptr<Image> image;

    void SetUp() override
    {
        resources::Blob key;
        // The archive is opened under a name derived from this key resource, so the key has to be
        // found first. A failed assertion here keeps the test body from running, which is why the
        // tests use image without a null check.
        ASSERT_TRUE(resources::find("SARKEY", 132, &key));
        ResourceFile resource("SARFILE", 132);
        ArchiveFile archive(&resource);
        ASSERT_TRUE(archive.openArchive(ResourceFile::keyName(key.data).c_str()));
        image.reset(loadBMP("small.bmp", archive, false));
        ASSERT_NE(image, nullptr);
    }

    // The number of lit pixels in the cell of a Windows-1252 character.
    int litPixels(int c)
    {
        // Cells follow the character code: 'A' is 65, so its columns are (65 - 32) * 7 = 231 to
        // 237. The lowest byte is enough because the pixels are grey. Valid codes are 32 to 255.
        int n = 0;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 7; ++x)
                n += (image->row(y)[(c - 32) * 7 + x] & 0xFF) > 0x80;
        return n;
    }

    std::vector<uint32_t> cell(int c)
    {
        std::vector<uint32_t> out;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 7; ++x)
                out.push_back(image->row(y)[(c - 32) * 7 + x]);
        return out;
    }
};

TEST_F(FontPicture, HoldsOneRowOfCellsFromSpaceTo255)
{
    EXPECT_EQ(image->width, (256 - 32) * 7);
    EXPECT_EQ(image->height, 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < image->width; ++x)
        {
            const uint32_t p = image->row(y)[x];
            // Asserts rather than expects, so a wrong picture stops at its first bad pixel instead
            // of reporting thousands.
            ASSERT_EQ(p >> 24, 0xFFu);
            ASSERT_TRUE((p & 0xFF) == (p >> 8 & 0xFF) && (p & 0xFF) == (p >> 16 & 0xFF)) << "white on black";
        }
}

TEST_F(FontPicture, EveryPrintableCharacterHasAGlyphAndTheRestAreEmpty)
{
    for (int c = 32; c < 256; ++c)
    {
        const bool blank = c == 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 ||
                           c == 0x9D || c == 0xA0;
        if (blank)
            EXPECT_EQ(litPixels(c), 0) << c;
        else
            EXPECT_GT(litPixels(c), 0) << c;
    }
}

TEST_F(FontPicture, GlyphsSitOnOneBaselineAndUmlautsKeepTheirDots)
{
    // Capitals end on the row above the baseline; descenders go below it.
    auto lowest = [&](int c) {
        // Later rows overwrite earlier ones, so the result is the last lit row, or -1 for an empty
        // cell.
        int row = -1;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 7; ++x)
                if ((image->row(y)[(c - 32) * 7 + x] & 0xFF) > 0x80)
                    row = y;
        return row;
    };
    EXPECT_EQ(lowest('A'), lowest('H'));
    EXPECT_EQ(lowest('x'), lowest('H'));
    EXPECT_GT(lowest('g'), lowest('H'));
    for (const auto& [plain, umlaut] : {std::pair{'A', 0xC4}, {'O', 0xD6}, {'U', 0xDC}, {'a', 0xE4}, {'o', 0xF6},
                                        {'u', 0xFC}})
    {
        EXPECT_NE(cell(plain), cell(umlaut)) << umlaut;
        // Allows the accented letter up to two pixels fewer than the plain one: with 20 in the
        // plain letter, 18 still pass.
        EXPECT_GT(litPixels(umlaut), litPixels(plain) - 3) << umlaut;
    }
}
