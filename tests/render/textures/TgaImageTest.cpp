#include "render/textures/TgaImage.h"

#include "ImageFixtures.h"
#include "TestSupport.h"
#include "foundation/DiskFile.h"

#include <gtest/gtest.h>

namespace
{
// An 18-byte header followed by `body`.
std::string makeTga(int type, int width, int height, int depth, int descriptor, const std::string& body,
                    int idLength = 0, int mapType = 0, int mapLength = 0, int mapEntryBits = 0)
{
    std::string s(18, '\0');
    s[0] = static_cast<char>(idLength);
    s[1] = static_cast<char>(mapType);
    s[2] = static_cast<char>(type);
    putU16(s, 5, static_cast<unsigned>(mapLength));
    s[7] = static_cast<char>(mapEntryBits);
    putU16(s, 12, static_cast<unsigned>(width));
    putU16(s, 14, static_cast<unsigned>(height));
    s[16] = static_cast<char>(depth);
    s[17] = static_cast<char>(descriptor);
    return s + body;
}

class TgaTest : public ::testing::Test
{
protected:
    std::unique_ptr<TgaImage> load(const std::string& content, const char* name = "t.tga")
    {
        return loadTGA(file, dir.write(name, content).c_str());
    }

    TempDir dir;
    DiskFile file{""};
};

struct TgaCase
{
    const char* file;
    const char* expected;
    int bytesPerPixel;
};

void PrintTo(const TgaCase& c, std::ostream* out)
{
    *out << c.file;
}

class TgaFixtureTest : public ::testing::TestWithParam<TgaCase>
{
};

// Pillow applies the origin bit and the reader keeps file order, so the
// fixture script stores the expected rows in file order.
TEST_P(TgaFixtureTest, MatchesIndependentDecoder)
{
    DiskFile file("");
    const Pam pam = readPam(GetParam().expected);
    ASSERT_FALSE(pam.pixels.empty());
    const auto image = loadTGA(file, imagePath(GetParam().file).c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(tgaError, TGA_OK);
    ASSERT_EQ(image->width, pam.width);
    ASSERT_EQ(image->height, pam.height);
    ASSERT_EQ(image->bytesPerPixel, GetParam().bytesPerPixel);
    int mismatches = 0;
    for (int y = 0; y < pam.height; ++y)
        for (int x = 0; x < pam.width; ++x)
        {
            const uint8_t* got = image->pixels.data() + (static_cast<size_t>(y) * pam.width + x) * image->bytesPerPixel;
            const uint8_t* want = pam.at(x, y);
            const bool same = got[0] == want[2] && got[1] == want[1] && got[2] == want[0] &&
                              (image->bytesPerPixel == 3 || got[3] == want[3]);
            if (!same && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
        }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TgaFixtureTest,
                         ::testing::Values(TgaCase{"rgb_type2.tga", "rgb_type2.pam", 3},
                                           TgaCase{"rgba_type2_topdown.tga", "rgba_type2_topdown.pam", 4},
                                           TgaCase{"rgb_type10.tga", "rgb_type10.pam", 3},
                                           TgaCase{"rgba_type10.tga", "rgba_type10.pam", 4}),
                         [](const auto& info) { return fixtureTestName(info.param.file); });

TEST_F(TgaTest, SixteenBitPixelsExpandToEightBitChannels)
{
    // 5-5-5 with the alpha bit: white opaque, pure red transparent, blue 1.
    const std::string body("\xFF\xFF\x00\x7C\x01\x00", 6);
    const auto withAlpha = load(makeTga(2, 3, 1, 16, 1, body));
    ASSERT_TRUE(withAlpha);
    ASSERT_EQ(withAlpha->bytesPerPixel, 4);
    const std::vector<uint8_t> argbExpected{255, 255, 255, 255, 0, 0, 255, 0, 8, 0, 0, 0};
    EXPECT_EQ(withAlpha->pixels, argbExpected);

    const auto opaque = load(makeTga(2, 3, 1, 16, 0, body));
    ASSERT_TRUE(opaque);
    ASSERT_EQ(opaque->bytesPerPixel, 3);
    const std::vector<uint8_t> rgbExpected{255, 255, 255, 0, 0, 255, 8, 0, 0};
    EXPECT_EQ(opaque->pixels, rgbExpected);
}

TEST_F(TgaTest, IdentificationAndColourMapAreSkipped)
{
    // Three 15-bit map entries take two bytes each: 6 bytes, not 3.
    const std::string pixels("\x01\x02\x03\x04\x05\x06", 6);
    const auto image = load(makeTga(2, 2, 1, 24, 0, "ID" + std::string(6, '\x77') + pixels, 2, 1, 3, 15));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, std::vector<uint8_t>(pixels.begin(), pixels.end()));
}

TEST_F(TgaTest, RunLengthPacketsCarryOverRowsAndStopAtTheEnd)
{
    // One run of 3 across the end of row 0, one raw packet of 2 of which
    // only 1 fits, then a packet past the picture.
    const std::string body("\x82\x01\x02\x03"
                           "\x01\x04\x05\x06\x07\x08\x09"
                           "\xFF\x0A\x0B\x0C",
                           15);
    const auto image = load(makeTga(10, 2, 2, 24, 0, body));
    ASSERT_TRUE(image);
    const std::vector<uint8_t> expected{1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(image->pixels, expected);
}

struct TgaFailure
{
    const char* what;
    std::string file;
    int code;
};

TEST_F(TgaTest, FailuresSetTheErrorCode)
{
    const std::string rgb(12, '\x10');
    const std::vector<TgaFailure> cases{
        {"short header", makeTga(2, 2, 2, 24, 0, "").substr(0, 17), TGA_ERROR_READ},
        {"short rows", makeTga(2, 2, 2, 24, 0, rgb.substr(0, 11)), TGA_ERROR_READ},
        {"short run-length data", makeTga(10, 2, 2, 24, 0, "\x83\x01\x02"), TGA_ERROR_READ},
        {"packets end early", makeTga(10, 2, 2, 24, 0, "\x81\x01\x02\x03"), TGA_ERROR_READ},
        {"colour map past the end", makeTga(2, 2, 2, 24, 0, rgb, 0, 1, 60000, 32), TGA_ERROR_READ},
        {"colour-mapped", makeTga(1, 2, 2, 8, 0, rgb, 0, 1, 0, 24), TGA_ERROR_UNSUPPORTED},
        {"black and white", makeTga(3, 2, 2, 8, 0, rgb), TGA_ERROR_UNSUPPORTED},
        {"8 bits", makeTga(2, 2, 2, 8, 0, rgb), TGA_ERROR_UNSUPPORTED},
        {"too wide", makeTga(2, 4097, 1, 24, 0, rgb), TGA_ERROR_UNSUPPORTED},
        {"no width", makeTga(2, 0, 2, 24, 0, rgb), TGA_ERROR_UNSUPPORTED},
        {"huge claimed size", makeTga(10, 4096, 4096, 32, 0, rgb), TGA_ERROR_READ},
    };
    for (const TgaFailure& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(c.file), nullptr);
        EXPECT_EQ(tgaError, c.code);
    }
    EXPECT_EQ(loadTGA(file, (dir / "missing.tga").c_str()), nullptr);
    EXPECT_EQ(tgaError, TGA_ERROR_OPEN);
}

TEST_F(TgaTest, ErrorPrinterWritesToStandardOutput)
{
    const std::vector<std::pair<int, std::string>> texts{
        {TGA_ERROR_OPEN, "TGA loader: Error opening file\n"},
        {TGA_ERROR_READ, "TGA loader: Error reading file\n"},
        {TGA_ERROR_MEMORY, "TGA loader: Out of memory error\n"},
        {TGA_ERROR_UNSUPPORTED, ""},
        {TGA_OK, ""},
    };
    for (const auto& [code, text] : texts)
    {
        tgaError = code;
        ::testing::internal::CaptureStdout();
        printTGAError();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), text);
    }
}

TEST(TgaValidation, AcceptsTrueColourTgaNamesOnly)
{
    struct Case
    {
        const char* what;
        std::string header;
        uint32_t length;
        const char* name;
        bool valid;
    };
    const std::vector<Case> cases{
        {"uncompressed", makeTga(2, 1, 1, 24, 0, ""), 21, "a.tga", true},
        {"run-length with a map", makeTga(10, 1, 1, 32, 8, "", 0, 1), 22, "A.TGA", true},
        {"short file", makeTga(2, 1, 1, 24, 0, ""), 17, "a.tga", false},
        {"other name", makeTga(2, 1, 1, 24, 0, ""), 21, "a.bmp", false},
        {"name shorter than the ending", makeTga(2, 1, 1, 24, 0, ""), 21, "tga", false},
        {"interleaved", makeTga(2, 1, 1, 24, 64, ""), 21, "a.tga", false},
        {"colour-mapped", makeTga(1, 1, 1, 8, 0, "", 0, 1), 21, "a.tga", false},
        {"map type 2", makeTga(2, 1, 1, 24, 0, "", 0, 2), 21, "a.tga", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validateTGA(reinterpret_cast<const uint8_t*>(c.header.data()), c.length, c.name), c.valid) << c.what;
}

TEST_F(TgaTest, DamagedCopiesNeverOverrun)
{
    for (const char* name : {"rgb_type2.tga", "rgba_type2_topdown.tga", "rgb_type10.tga", "rgba_type10.tga"})
    {
        SCOPED_TRACE(name);
        for (const std::string& damaged : damagedCopies(imageFixture(name)))
        {
            const auto image = load(damaged);
            if (image)
            {
                EXPECT_EQ(image->pixels.size(),
                          static_cast<size_t>(image->width) * image->height * image->bytesPerPixel);
            }
            else
            {
                EXPECT_NE(tgaError, TGA_OK);
            }
        }
    }
}
}
