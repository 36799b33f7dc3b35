#include "render/textures/PcxImage.h"

#include "ImageFixtures.h"
#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/DiskFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class PcxTest : public ::testing::Test
{
protected:
    // Writes `image` and returns the file's bytes.
    std::string written(PcxImage& image, unsigned flags = 0)
    {
        DiskFile out("");
        EXPECT_TRUE(image.write(out, (dir / "out.pcx").c_str(), flags));
        return readWholeFile(dir / "out.pcx");
    }

    TempDir dir;
    DiskFile file{""};
};

TEST_F(PcxTest, ReadMatchesIndependentDecoder)
{
    const Pam pam = readPam("pal8_w7.pam");
    ASSERT_FALSE(pam.pixels.empty());
    PcxImage image;
    ASSERT_TRUE(image.read(file, imagePath("pal8_w7.pcx").c_str()));
    ASSERT_EQ(image.width(), pam.width);
    ASSERT_EQ(image.height(), pam.height);
    // Odd width: each stored line has one byte more than the picture.
    EXPECT_EQ(image.bytesPerLine(), 8);
    ASSERT_EQ(image.pixels.size(), 8u * 5u);
    for (int y = 0; y < pam.height; ++y)
        for (int x = 0; x < pam.width; ++x)
        {
            const uint8_t* rgb = image.palette + image.pixels[static_cast<size_t>(y) * 8 + x] * 3;
            const uint8_t* expected = pam.at(x, y);
            EXPECT_EQ(std::memcmp(rgb, expected, 3), 0) << x << "," << y;
        }
}

TEST_F(PcxTest, WriteThenReadGivesTheSamePicture)
{
    PcxImage image;
    ASSERT_TRUE(image.setSize(9, 4));
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<uint8_t>(i % 7 == 0 ? 0xC7 : i / 3);
    for (int i = 0; i < 768; ++i)
        image.palette[i] = static_cast<uint8_t>(i * 5);
    written(image);

    PcxImage back;
    ASSERT_TRUE(back.read(file, (dir / "out.pcx").c_str()));
    EXPECT_EQ(back.pixels, image.pixels);
    EXPECT_EQ(std::memcmp(back.palette, image.palette, 768), 0);
    EXPECT_EQ(std::memcmp(back.header, image.header, 128), 0);
    // The header fields the writer sets.
    const std::vector<uint8_t> fixed{10, 5, 1, 8};
    EXPECT_EQ(std::vector<uint8_t>(back.header, back.header + 4), fixed);
    EXPECT_EQ(back.bytesPerLine(), 10);
    EXPECT_EQ(back.header[65], 1);
    EXPECT_EQ(back.header[70] | back.header[71] << 8, 640);
    EXPECT_EQ(back.header[72] | back.header[73] << 8, 480);
}

struct EncodeCase
{
    const char* what;
    int width, height;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> encoded;
};

TEST_F(PcxTest, RunLengthEncoding)
{
    std::vector<uint8_t> seventy(70, 9);
    const std::vector<EncodeCase> cases{
        {"literals and a run", 4, 1, {1, 1, 1, 2}, {0xC3, 1, 2}},
        {"high single byte escaped", 2, 1, {0xC0, 0xBF}, {0xC1, 0xC0, 0xBF}},
        {"runs stop at 63", 70, 1, seventy, {0xFF, 9, 0xC7, 9}},
        {"runs stop at the end of a line", 2, 2, {7, 7, 7, 7}, {0xC2, 7, 0xC2, 7}},
        {"odd width pads each line", 3, 1, {4, 4, 4, 0}, {0xC3, 4, 0}},
    };
    for (const EncodeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        PcxImage image;
        ASSERT_TRUE(image.setSize(c.width, c.height));
        image.pixels = c.pixels;
        const std::string out = written(image);
        ASSERT_EQ(out.size(), 128 + c.encoded.size() + 769);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 128, out.begin() + 128 + static_cast<ptrdiff_t>(c.encoded.size())),
                  c.encoded);
        EXPECT_EQ(out[128 + c.encoded.size()], 12);
    }
}

TEST_F(PcxTest, ReorderedPaletteKeepsEveryColour)
{
    PcxImage image;
    ASSERT_TRUE(image.setSize(6, 2));
    image.pixels = {3, 200, 200, 3, 200, 7, 200, 3, 200, 9, 200, 200};
    for (int i = 0; i < 256; ++i)
    {
        image.palette[i * 3] = static_cast<uint8_t>(i);
        image.palette[i * 3 + 1] = static_cast<uint8_t>(255 - i);
        image.palette[i * 3 + 2] = static_cast<uint8_t>(i ^ 0x55);
    }
    written(image, PcxImage::REORDER_PALETTE);
    PcxImage back;
    ASSERT_TRUE(back.read(file, (dir / "out.pcx").c_str()));
    // Most used first: 200 (7 times), then 3 (3 times).
    EXPECT_EQ(std::memcmp(back.palette, image.palette + 200 * 3, 3), 0);
    EXPECT_EQ(std::memcmp(back.palette + 3, image.palette + 3 * 3, 3), 0);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        EXPECT_EQ(std::memcmp(back.palette + back.pixels[i] * 3, image.palette + image.pixels[i] * 3, 3), 0) << i;
}

TEST_F(PcxTest, WriteRefusesPixelsThatDoNotMatchTheHeader)
{
    PcxImage image;
    ASSERT_TRUE(image.setSize(4, 4));
    image.pixels.resize(3);
    DiskFile out("");
    EXPECT_FALSE(image.write(out, (dir / "x.pcx").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.pcx"));
    EXPECT_FALSE(image.setSize(0, 4));
}

TEST_F(PcxTest, PaletteIsKeptWhenTheFileHasNone)
{
    std::string pcx = imageFixture("pal8_w7.pcx");
    pcx.resize(pcx.size() - 769);
    PcxImage image;
    std::memset(image.palette, 0xAB, sizeof image.palette);
    ASSERT_TRUE(image.read(file, dir.write("nopal.pcx", pcx).c_str()));
    EXPECT_EQ(image.palette[0], 0xAB);
    EXPECT_EQ(image.palette[767], 0xAB);
}

struct PcxDamage
{
    const char* what;
    std::string file;
    const char* message;
};

std::string withField(std::string s, size_t at, int value)
{
    putU16(s, at, static_cast<unsigned>(value));
    return s;
}

TEST_F(PcxTest, DamagedFilesFailWithOneReportAndChangeNothing)
{
    const std::string good = imageFixture("pal8_w7.pcx");
    const std::string pixelData = good.substr(0, good.size() - 769);
    const std::vector<PcxDamage> cases{
        {"short header", good.substr(0, 100), "PCX: Truncated header in"},
        {"short pixel data", pixelData.substr(0, pixelData.size() - 3), "PCX: Truncated pixel data in"},
        {"run without its value", pixelData.substr(0, 128) + "\xC5", "PCX: Truncated pixel data in"},
        {"no rows", withField(good, 10, -1), "PCX: Invalid size in"},
        {"no bytes per line", withField(good, 66, 0), "PCX: Invalid size in"},
        {"negative bytes per line", withField(good, 66, -8), "PCX: Invalid size in"},
        {"huge size", withField(withField(good, 10, 32767), 66, 32766), "PCX: Truncated pixel data in"},
    };
    for (const PcxDamage& c : cases)
    {
        SCOPED_TRACE(c.what);
        ReportCapture reports(REPORT_LOAD);
        PcxImage image;
        ASSERT_TRUE(image.setSize(2, 2));
        const PcxImage before = image;
        EXPECT_FALSE(image.read(file, dir.write("bad.pcx", c.file).c_str()));
        ASSERT_EQ(ReportCapture::shown().size(), 1u);
        EXPECT_EQ(ReportCapture::shown()[0].message.rfind(c.message, 0), 0u) << ReportCapture::shown()[0].message;
        EXPECT_EQ(std::memcmp(image.header, before.header, 128), 0);
        EXPECT_EQ(image.pixels, before.pixels);
    }
    EXPECT_FALSE(PcxImage().read(file, (dir / "missing.pcx").c_str()));
}

TEST_F(PcxTest, DamagedCopiesNeverOverrun)
{
    int index = 0;
    for (const std::string& damaged : damagedCopies(imageFixture("pal8_w7.pcx")))
    {
        SCOPED_TRACE(index++);
        ReportCapture reports(REPORT_LOAD);
        PcxImage image;
        if (image.read(file, dir.write("d.pcx", damaged).c_str()))
        {
            EXPECT_EQ(image.pixels.size(), static_cast<size_t>(image.height()) * image.bytesPerLine());
        }
        EXPECT_LE(ReportCapture::shown().size(), 1u);
    }
}
}
