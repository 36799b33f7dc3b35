#include "render/textures/Image.h"

#include "ImageFixtures.h"
#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/DiskFile.h"
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
struct Releaser
{
    void operator()(RawImage* image) const { image->release(); }
};
using ImageRef = std::unique_ptr<Image, Releaser>;
using RawRef = std::unique_ptr<RawImage, Releaser>;

// Expects the decoded image to equal the expected pixels, the picture's
// bottom row first when `bottomUp`.
void expectPixels(const Image& image, const Pam& pam, bool bottomUp)
{
    ASSERT_FALSE(pam.pixels.empty());
    ASSERT_EQ(image.width, pam.width);
    ASSERT_EQ(image.height, pam.height);
    int mismatches = 0;
    for (int y = 0; y < pam.height; ++y)
    {
        const int row = bottomUp ? pam.height - 1 - y : y;
        for (int x = 0; x < pam.width; ++x)
        {
            const uint32_t got = image.pixels()[static_cast<size_t>(row) * image.width + x];
            if (got != pam.argb(x, y) && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " != " << pam.argb(x, y);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// An 8-bit BMP with `colours` palette entries (0 in the header means 256)
// and pixel index (x + y) % 4 unless `indices` gives them, bottom row first.
std::string makeBmp(int32_t width, int32_t height, uint32_t colours = 4, std::vector<uint8_t> indices = {})
{
    const uint32_t stored = colours ? colours : 256;
    const uint32_t rowBytes = (static_cast<uint32_t>(width) + 3) & ~3u;
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    std::string s(54 + stored * 4, '\0');
    s[0] = 'B';
    s[1] = 'M';
    putU32(s, 2, static_cast<uint32_t>(s.size() + rowBytes * rows));
    putU32(s, 10, 54 + stored * 4);
    putU32(s, 14, 40);
    putU32(s, 18, static_cast<uint32_t>(width));
    putU32(s, 22, static_cast<uint32_t>(height));
    putU16(s, 26, 1);
    putU16(s, 28, 8);
    putU32(s, 46, colours);
    for (uint32_t i = 0; i < stored; ++i)
        putU32(s, 54 + i * 4, 0x00102030u * (i + 1));
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < rowBytes; ++x)
        {
            const size_t i = static_cast<size_t>(y) * static_cast<uint32_t>(width) + x;
            s += static_cast<char>(x >= static_cast<uint32_t>(width) ? 0xEE
                                   : indices.empty()                 ? (x + y) % 4
                                                                     : indices[i]);
        }
    return s;
}

class ImageFilesTest : public ::testing::Test
{
protected:
    std::string write(const std::string& name, const std::string& content) { return dir.write(name, content); }

    TempDir dir;
    DiskFile file{""};
};

struct DecodeCase
{
    const char* file;
    const char* expected;
};

void PrintTo(const DecodeCase& c, std::ostream* out)
{
    *out << c.file;
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(DecodeTest, MatchesIndependentDecoderInBothRowOrders)
{
    DiskFile file("");
    const std::string path = imagePath(GetParam().file);
    const Pam pam = readPam(GetParam().expected);
    for (bool bottomUp : {false, true})
    {
        SCOPED_TRACE(bottomUp ? "bottom up" : "top down");
        ReportCapture reports(REPORT_LOAD);
        // Read directly, so that each row order is decoded anew.
        ImageRef image(hasExtension(path.c_str(), "bmp")   ? loadBMP(path.c_str(), file, bottomUp)
                       : hasExtension(path.c_str(), "pcx") ? loadPCX(path.c_str(), file, bottomUp)
                                                           : loadJPEG(path.c_str(), file, bottomUp));
        ASSERT_TRUE(image);
        expectPixels(*image, pam, bottomUp);
        EXPECT_TRUE(ReportCapture::shown().empty());
    }
}

// Pillow decodes JPEG with the same library and the same default settings
// (integer DCT, fancy upsampling), so the pixels agree bit for bit.
INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeTest,
                         ::testing::Values(DecodeCase{"pal8_w3.bmp", "pal8_w3.pam"},
                                           DecodeCase{"pal8_w5.bmp", "pal8_w5.pam"},
                                           DecodeCase{"pal8_w5_topdown.bmp", "pal8_w5_topdown.pam"},
                                           DecodeCase{"colour_baseline.jpg", "colour_baseline.pam"},
                                           DecodeCase{"colour_progressive.jpg", "colour_progressive.pam"},
                                           DecodeCase{"grey_baseline.jpg", "grey_baseline.pam"},
                                           DecodeCase{"grey_progressive.jpg", "grey_progressive.pam"},
                                           DecodeCase{"pal8_w7.pcx", "pal8_w7.pam"}),
                         [](const auto& info) { return fixtureTestName(info.param.file); });

TEST_F(ImageFilesTest, SameNameIsSharedAndLeavesTheListWithItsLastHolder)
{
    const std::string path = write("pic.bmp", imageFixture("pal8_w3.bmp"));
    const size_t before = sharedImageCount();
    ImageRef first(loadImage(path.c_str(), file, false));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->refCount, 1);
    // Names match without regard to case.
    std::string upper = path;
    upper.replace(upper.size() - 7, 7, "PIC.BMP");
    Image* second = loadImage(upper.c_str(), file, false);
    EXPECT_EQ(second, first.get());
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(findImage(path.c_str()), first.get());
    EXPECT_EQ(sharedImageCount(), before + 1);

    second->release();
    EXPECT_EQ(findImage(path.c_str()), first.get());
    first.reset();
    EXPECT_EQ(findImage(path.c_str()), nullptr);
    EXPECT_EQ(sharedImageCount(), before);
}

// An image held by a static object made before the shared list existed is
// released after the list's own static lifetime would have ended; the
// sanitizer build sees any use of a list already destroyed.
TEST_F(ImageFilesTest, ImageHeldUntilProgramExitLeavesTheListSafely)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = write("kept.bmp", makeBmp(2, 2));
    EXPECT_EXIT(
        {
            struct Holder
            {
                Holder() : image(nullptr) {}
                ~Holder()
                {
                    if (image)
                        image->release();
                }
                Image* image;
            };
            static Holder holder;
            holder.image = loadImage(path.c_str(), file, false);
            std::exit(holder.image ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ImageFilesTest, ReaderIsChosenByTheEndingOfTheName)
{
    ReportCapture reports(REPORT_LOAD);
    ImageRef jpeg(loadImage(write("PHOTO.JPG", imageFixture("grey_baseline.jpg")).c_str(), file, false));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width, 37);
    ImageRef pcx(loadImage(write("FRAME.PCX", imageFixture("pal8_w7.pcx")).c_str(), file, true));
    ASSERT_TRUE(pcx);
    EXPECT_EQ(pcx->width, 7);
    // Other endings, and names shorter than an ending, give nothing and no report.
    for (const char* name : {"picture.png", "pg", "g", "x.jpeg"})
        EXPECT_EQ(loadImage(write(name, imageFixture("grey_baseline.jpg")).c_str(), file, false), nullptr) << name;
    EXPECT_EQ(loadImage((dir / "missing.bmp").c_str(), file, false), nullptr);
    EXPECT_TRUE(ReportCapture::shown().empty());
    EXPECT_FALSE(hasExtension("", "jpg"));
    EXPECT_TRUE(hasExtension("jpg", "JPG"));
}

TEST_F(ImageFilesTest, PcxOfAnotherKindIsRefusedWithOneReport)
{
    const std::string good = imageFixture("pal8_w7.pcx");
    ASSERT_GT(good.size(), 128u);
    struct Change
    {
        const char* what;
        size_t at;
        char value;
    };
    for (const Change& c : {Change{"three planes", 65, 3}, Change{"four bits", 3, 4},
                            Change{"lines shorter than the picture", 66, 2}})
    {
        SCOPED_TRACE(c.what);
        ReportCapture reports(REPORT_LOAD);
        std::string bad = good;
        bad[c.at] = c.value;
        const std::string path = write(std::string(c.what) + ".pcx", bad);
        EXPECT_EQ(loadImage(path.c_str(), file, false), nullptr);
        EXPECT_EQ(ReportCapture::shown().size(), 1u);
        EXPECT_EQ(findImage(path.c_str()), nullptr);
    }
}

TEST_F(ImageFilesTest, FailedDecodeIsNotShared)
{
    ReportCapture reports(REPORT_LOAD);
    const size_t before = sharedImageCount();
    const std::string path = write("broken.bmp", makeBmp(4, 4).substr(0, 80));
    EXPECT_EQ(loadImage(path.c_str(), file, false), nullptr);
    EXPECT_EQ(findImage(path.c_str()), nullptr);
    EXPECT_EQ(sharedImageCount(), before);
    EXPECT_EQ(ReportCapture::shown().size(), 1u);
    // It is remembered as failed: asked for again, it is neither read nor
    // reported again.
    EXPECT_TRUE(imageFailed(path.c_str()));
    EXPECT_EQ(loadImage(path.c_str(), file, false), nullptr);
    EXPECT_EQ(ReportCapture::shown().size(), 1u);
}

TEST_F(ImageFilesTest, DamageIsReportedOnceUntilForgotten)
{
    ReportCapture reports(REPORT_LOAD);
    const std::string whole = imageFixture("colour_baseline.jpg");
    const std::string path = write("cut.jpg", whole.substr(0, whole.size() * 2 / 3));
    // Released in between, it leaves the shared list and is decoded again,
    // with its damage, but reported only the first time.
    for (int use = 0; use < 2; ++use)
    {
        ImageRef image(loadImage(path.c_str(), file, false));
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->damaged);
        EXPECT_EQ(ReportCapture::shown().size(), 1u);
    }
    EXPECT_TRUE(imageDamaged((dir / "CUT.JPG").c_str()));
    // A new run reports it again.
    forgetFailedImages();
    EXPECT_FALSE(imageDamaged(path.c_str()));
    ImageRef again(loadImage(path.c_str(), file, false));
    EXPECT_TRUE(again);
    EXPECT_EQ(ReportCapture::shown().size(), 2u);
    forgetFailedImages();
}

TEST_F(ImageFilesTest, RawFileKeepsItsBytesInWholeWords)
{
    const std::string path = write("five.dds", "ABCDE");
    RawRef raw(loadRawFile(path.c_str(), file));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->asImage(), nullptr);
    EXPECT_EQ(raw->size, 5u);
    // Rounded up to 8 bytes, the tail zeroed (the sanitizer build checks the bound).
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->bytes()), 8), std::string("ABCDE\0\0\0", 8));
    RawImage* again = loadRawFile(path.c_str(), file);
    EXPECT_EQ(again, raw.get());
    EXPECT_EQ(raw->refCount, 2);
    again->release();

    EXPECT_EQ(loadRawFile((dir / "none.dds").c_str(), file), nullptr);
    // An image of the same name is returned as it is.
    ImageRef image(loadImage(write("p.bmp", makeBmp(2, 2)).c_str(), file, false));
    RawRef same(loadRawFile((dir / "p.bmp").c_str(), file));
    EXPECT_EQ(same.get(), image.get());
    EXPECT_EQ(image->refCount, 2);
}

TEST_F(ImageFilesTest, RawFileOfNoBytes)
{
    RawRef raw(loadRawFile(write("empty.dds", "").c_str(), file));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->size, 0u);
}

TEST_F(ImageFilesTest, BmpPaddingAndPaletteIndices)
{
    // Width 3 skips one padding byte per row; indices beyond the two stored
    // colours read as opaque black.
    const std::string path = write("odd.bmp", makeBmp(3, 2, 2, {0, 1, 5, 1, 0, 255}));
    ImageRef image(loadBMP(path.c_str(), file, true));
    ASSERT_TRUE(image);
    const uint32_t c0 = 0xFF000000u | 0x102030u, c1 = 0xFF000000u | 0x204060u;
    const std::vector<uint32_t> expected{c0, c1, 0xFF000000u, c1, c0, 0xFF000000u};
    EXPECT_EQ(std::vector<uint32_t>(image->pixels(), image->pixels() + 6), expected);
}

struct BmpRejection
{
    const char* what;
    std::string file;
    const char* message;
};

std::string patched(std::string s, size_t at, uint32_t value, int bytes = 4)
{
    if (bytes == 2)
        putU16(s, at, value);
    else
        putU32(s, at, value);
    return s;
}

TEST_F(ImageFilesTest, BmpRejectionsGiveOneReport)
{
    const std::string good = makeBmp(5, 3);
    const std::vector<BmpRejection> cases{
        {"type", patched(good, 0, 'B' | 'X' << 8, 2), "loadBMP: Unknown file type: 5842\n"},
        {"24 bit", patched(good, 28, 24, 2), "loadBMP: Wrong BMP color depth: 24 bit\n"},
        {"1 bit", patched(good, 28, 1, 2), "loadBMP: Wrong BMP color depth: 1 bit\n"},
        {"data offset", patched(good, 10, 60), "loadBMP: Unsupported, unusual BMP format\n"},
        {"planes", patched(good, 26, 2, 2), "loadBMP: Unsupported, unusual BMP format\n"},
        {"compression", patched(good, 30, 1), "loadBMP: Unsupported, unusual BMP format\n"},
        {"colours used", patched(patched(good, 46, 300), 10, 54 + 1200), "loadBMP: Unsupported, unusual BMP format\n"},
        {"colours overflow", patched(patched(good, 46, 0x40000000), 10, 54), "loadBMP: Unsupported, unusual BMP format\n"},
        {"short header", good.substr(0, 53), "loadBMP: Truncated BMP header\n"},
        {"short palette", good.substr(0, 60), "loadBMP: Truncated BMP file\n"},
        {"short rows", good.substr(0, good.size() - 1), "loadBMP: Truncated BMP file\n"},
        {"zero width", patched(good, 18, 0), "loadBMP: Unsupported BMP size: 0 x 3\n"},
        {"negative width", patched(good, 18, static_cast<uint32_t>(-5)), "loadBMP: Unsupported BMP size: -5 x 3\n"},
        {"zero height", patched(good, 22, 0), "loadBMP: Unsupported BMP size: 5 x 0\n"},
        {"huge width", patched(good, 18, 0x7FFFFFFF), "loadBMP: Unsupported BMP size: 2147483647 x 3\n"},
        {"lowest height", patched(good, 22, 0x80000000u), "loadBMP: Unsupported BMP size: 5 x -2147483648\n"},
        {"rows beyond the file", patched(good, 22, 16000), "loadBMP: Truncated BMP file\n"},
    };
    for (const BmpRejection& c : cases)
    {
        SCOPED_TRACE(c.what);
        ReportCapture reports(REPORT_LOAD);
        EXPECT_EQ(loadBMP(write("bad.bmp", c.file).c_str(), file, false), nullptr);
        ASSERT_EQ(ReportCapture::shown().size(), 1u);
        // The picture is named after the message.
        EXPECT_EQ(ReportCapture::shown()[0].message, c.message + ("\"" + dir / "bad.bmp" + "\"\n"));
        EXPECT_EQ(ReportCapture::shown()[0].caption, "Error");
    }
}

TEST_F(ImageFilesTest, TruncatedJpegWarnsAndKeepsItsSize)
{
    // Cut inside the entropy-coded data: of the only scan, and of the last scan.
    for (const char* name : {"colour_baseline.jpg", "colour_progressive.jpg"})
    {
        SCOPED_TRACE(name);
        const std::string whole = imageFixture(name);
        const size_t cut = std::string(name) == "colour_baseline.jpg" ? whole.size() * 2 / 3 : whole.size() - 40;
        ReportCapture reports(REPORT_LOAD);
        ImageRef image(loadJPEG(write("cut.jpg", whole.substr(0, cut)).c_str(), file, false));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 37);
        EXPECT_EQ(image->height, 29);
        // One report naming the file and the decoder's warning, at the load level.
        ASSERT_EQ(ReportCapture::shown().size(), 1u);
        EXPECT_EQ(ReportCapture::shown()[0].message,
                  "Damaged JPEG file \"" + dir / "cut.jpg" + "\": Premature end of JPEG file\n");
        EXPECT_EQ(ReportCapture::shown()[0].caption, "Error");
    }
    // Below the load level the warning is not shown.
    ReportCapture quiet(0);
    const std::string grey = imageFixture("grey_baseline.jpg");
    ImageRef image(loadJPEG(write("cut.jpg", grey.substr(0, grey.size() / 2)).c_str(), file, false));
    EXPECT_TRUE(image);
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(ImageFilesTest, CorruptJpegDataGivesOneReport)
{
    // Bytes spliced in before the start-of-scan marker: the decoder warns
    // of extraneous data and still decodes every row.
    std::string jpeg = imageFixture("colour_baseline.jpg");
    jpeg.insert(jpeg.find("\xFF\xDA"), "\x12\x34\x56");
    ReportCapture reports(REPORT_LOAD);
    ImageRef image(loadJPEG(write("extra.jpg", jpeg).c_str(), file, false));
    ASSERT_TRUE(image);
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].message, "Damaged JPEG file \"" + dir / "extra.jpg" +
                                                     "\": Corrupt JPEG data: 3 extraneous bytes before marker 0xda\n");
    expectPixels(*image, readPam("colour_baseline.pam"), false);
}

TEST_F(ImageFilesTest, JpegSegmentsLongerThanTheInputBufferAreSkipped)
{
    // An application segment of 10000 bytes right after the start marker:
    // the decoder skips it across several refills of the 4096-byte buffer.
    std::string jpeg = imageFixture("colour_baseline.jpg");
    std::string segment = "\xFF\xE5";
    segment += static_cast<char>(10002 >> 8);
    segment += static_cast<char>(10002 & 255);
    segment += std::string(10000, '\x5A');
    jpeg.insert(2, segment);
    ImageRef image(loadJPEG(write("big.jpg", jpeg).c_str(), file, false));
    ASSERT_TRUE(image);
    expectPixels(*image, readPam("colour_baseline.pam"), false);
}

TEST_F(ImageFilesTest, JpegWarningsGoToTheLog)
{
    const std::string whole = imageFixture("grey_baseline.jpg");
    const std::string log = dir / "log.txt";
    ASSERT_TRUE(openLog(log.c_str()));
    ImageRef image(loadJPEG(write("cut.jpg", whole.substr(0, whole.size() / 2)).c_str(), file, false));
    openLog("/dev/null");
    EXPECT_TRUE(image);
    EXPECT_NE(readWholeFile(log).find("JPEG warning: Premature end of JPEG file"), std::string::npos);
}

// The JPEG with its frame header's height and width replaced.
std::string resizedJpeg(uint16_t width, uint16_t height)
{
    std::string s = imageFixture("colour_baseline.jpg");
    const size_t sof = s.find("\xFF\xC0");
    if (sof == std::string::npos)
        return s;
    s[sof + 5] = static_cast<char>(height >> 8);
    s[sof + 6] = static_cast<char>(height);
    s[sof + 7] = static_cast<char>(width >> 8);
    s[sof + 8] = static_cast<char>(width);
    return s;
}

// The progressive JPEG with its last scan repeated `times` more times.
std::string repeatedLastScan(int times)
{
    std::string s = imageFixture("colour_progressive.jpg");
    const size_t lastScan = s.rfind("\xFF\xDA");
    const size_t end = s.rfind("\xFF\xD9");
    if (lastScan == std::string::npos || end == std::string::npos || end < lastScan)
        return s;
    const std::string scan = s.substr(lastScan, end - lastScan);
    for (int i = 0; i < times; ++i)
        s.insert(end, scan);
    return s;
}

TEST_F(ImageFilesTest, JpegRejectionsGiveOneReport)
{
    const std::vector<BmpRejection> cases{
        {"empty", "", "JPEG: Empty input file\n"},
        {"not a JPEG", "GIF89a", "JPEG: Not a JPEG file: starts with 0x47 0x49\n"},
        {"too wide", resizedJpeg(20000, 8), "JPEG: Image too large: 20000 x 8\n"},
        {"too many pixels", resizedJpeg(16000, 16000), "JPEG: Image too large: 16000 x 16000\n"},
        {"four components", imageFixture("cmyk.jpg"), "Wrong non-grayscale JPEG color depth: 32 bit\n"},
        {"endless scans", repeatedLastScan(120), "JPEG: Too many scans (more than 100)\n"},
    };
    for (const BmpRejection& c : cases)
    {
        SCOPED_TRACE(c.what);
        ReportCapture reports(REPORT_LOAD);
        const std::string path = write("bad.jpg", c.file);
        EXPECT_EQ(loadJPEG(path.c_str(), file, false), nullptr);
        ASSERT_EQ(ReportCapture::shown().size(), 1u);
        // The picture is named on the line after the message.
        EXPECT_EQ(ReportCapture::shown()[0].message, c.message + ('"' + path + "\"\n"));
    }
}

TEST_F(ImageFilesTest, RepeatedScansBelowTheLimitDecode)
{
    ImageRef image(loadJPEG(write("scans.jpg", repeatedLastScan(20)).c_str(), file, false));
    EXPECT_TRUE(image);
}

TEST_F(ImageFilesTest, DamagedImagesFailCleanly)
{
    for (const char* name : {"pal8_w3.bmp", "pal8_w5.bmp", "pal8_w5_topdown.bmp", "colour_baseline.jpg",
                             "colour_progressive.jpg", "grey_baseline.jpg", "grey_progressive.jpg", "pal8_w7.pcx"})
    {
        SCOPED_TRACE(name);
        int index = 0;
        for (const std::string& damaged : damagedCopies(imageFixture(name)))
        {
            SCOPED_TRACE(index++);
            ReportCapture reports(REPORT_LOAD);
            // A name of its own for each copy: a picture that did not decode
            // is not read again in the run.
            const std::string path =
                write(std::to_string(index) + "d." + (name + std::strlen(name) - 3), damaged);
            Image* image = loadImage(path.c_str(), file, index % 2 == 0);
            // Either an image of a sane size or no image after at most one report.
            if (image)
            {
                EXPECT_GT(image->width, 0);
                EXPECT_GT(image->height, 0);
                image->release();
            }
            EXPECT_LE(ReportCapture::shown().size(), 1u);
            EXPECT_EQ(findImage(path.c_str()), nullptr);
        }
    }
}
}
