/*
 * Covers the way from pixels in memory to numbered BMP files. The first tests check the encoder,
 * the file names and the writing of a single file without a device. The device tests then clear a
 * tiny back buffer to known colours, let `Demo` write it as a sequence frame or a screenshot, and
 * read the pixels back from the file. They run inside a temporary working folder, so relative
 * names land there and the files can be counted.
 */
#include "player/BmpWriter.h"

#include "player/Demo.h"
#include "player/ProjectSettings.h"

#include "HeadlessEngine.h"
#include "ReportCapture.h"
#include "TestSupport.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// BMP numbers are little-endian. The cast to uint8_t comes first because a plain char may be
// signed: 0xEE would otherwise widen to 0xFFFFFFEE and spoil the higher bytes.
uint32_t get32(const std::string& file, size_t at)
{
    return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 | uint32_t(uint8_t(file[at + 2])) << 16 |
           uint32_t(uint8_t(file[at + 3])) << 24;
}

uint32_t get16(const std::string& file, size_t at)
{
    return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8;
}

// Blue, green, red of pixel (x, y), y counted from the top, of a 24-bit BMP.
struct Bgr
{
    int b, g, r;
    bool operator==(const Bgr&) const = default;
};
// Pixels start after 54 header bytes, and rows are stored from the bottom up. In a 5 × 4 image
// with a stride of 16, pixel (4, 3) is in the first stored row at 54 + 0 + 12 = 66, and pixel (0,
// 0) is at 54 + 3 · 16 = 102.
Bgr pixelOf(const std::string& file, int x, int y)
{
    const int width = int(get32(file, 18)), height = int(get32(file, 22));
    const size_t at = 54 + size_t(height - 1 - y) * size_t(bmp::stride(width)) + size_t(x) * 3;
    return {uint8_t(file[at]), uint8_t(file[at + 1]), uint8_t(file[at + 2])};
}

std::string asString(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}
}

TEST(BmpWriter, StrideIsThreeBytesAPixelRoundedUpToFour)
{
    // Five pixels take 15 bytes and are padded to 16; four take exactly 12 and get no padding.
    const struct
    {
        int width, stride;
    } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {64, 192}, {800, 2400}};
    for (const auto& c : cases)
        EXPECT_EQ(bmp::stride(c.width), c.stride) << c.width;
}

TEST(BmpWriter, HeaderOfAThreePixelWideImage)
{
    // 3 × 2 pixels, top-down BGRA rows with a pitch wider than the row.
    const int pitch = 16;
    // The filler 0xEE stays in the last four bytes of each source row. If the encoder ignored the
    // pitch or copied too much, it would turn up in the file.
    std::vector<uint8_t> pixels(pitch * 2, 0xEE);
    for (int x = 0; x < 3; ++x)
    {
        const uint8_t top[4] = {uint8_t(10 + x), 20, 30, 255}, bottom[4] = {uint8_t(40 + x), 50, 60, 255};
        std::copy(top, top + 4, pixels.begin() + 4 * x);
        std::copy(bottom, bottom + 4, pixels.begin() + pitch + 4 * x);
    }
    const std::string file = asString(bmp::encode(pixels.data(), 3, 2, pitch));
    // Three pixels are 9 bytes, padded to 12, and there are two rows.
    ASSERT_EQ(file.size(), 54u + 12u * 2);
    EXPECT_EQ(file.substr(0, 2), "BM");
    // From here the fields follow the standard BMP headers: file size, reserved, offset of the
    // pixels, size of the info header, width, height, planes, bits per pixel, compression and
    // image size.
    EXPECT_EQ(get32(file, 2), 54u + 24);
    EXPECT_EQ(get32(file, 6), 0u);
    EXPECT_EQ(get32(file, 10), 54u);
    EXPECT_EQ(get32(file, 14), 40u);
    EXPECT_EQ(get32(file, 18), 3u);
    EXPECT_EQ(get32(file, 22), 2u);
    EXPECT_EQ(get16(file, 26), 1u);
    EXPECT_EQ(get16(file, 28), 24u);
    EXPECT_EQ(get32(file, 30), 0u);
    EXPECT_EQ(get32(file, 34), 24u);
    // Resolution and palette counts, four 32-bit fields, are left at zero.
    EXPECT_EQ(file.substr(38, 16), std::string(16, '\0'));
    // Bottom row first, blue, green, red, then three zero bytes.
    const std::string bottomRow("\x28\x32\x3C\x29\x32\x3C\x2A\x32\x3C\0\0\0", 12);
    // The length is given because the string holds zero bytes, at which a plain literal would end.
    // 0x0A, 0x14, 0x1E are 10, 20, 30: the first top pixel without its alpha.
    const std::string topRow("\x0A\x14\x1E\x0B\x14\x1E\x0C\x14\x1E\0\0\0", 12);
    EXPECT_EQ(file.substr(54, 12), bottomRow);
    EXPECT_EQ(file.substr(66, 12), topRow);
}

TEST(BmpWriter, NothingToEncode)
{
    const uint8_t pixel[4] = {};
    // An empty result is the encoder's only sign of failure here: for a null source, an empty or
    // negative size, or a pitch too small for the row.
    EXPECT_TRUE(bmp::encode(nullptr, 1, 1, 4).empty());
    EXPECT_TRUE(bmp::encode(pixel, 0, 1, 4).empty());
    EXPECT_TRUE(bmp::encode(pixel, 1, -1, 4).empty());
    EXPECT_TRUE(bmp::encode(pixel, 2, 1, 4).empty());  // pitch shorter than a row
}

TEST(BmpWriter, FrameNames)
{
    // Four digits are the minimum, not a limit: longer numbers are written in full.
    EXPECT_EQ(bmp::frameName("movie", 7), "movie0007.bmp");
    EXPECT_EQ(bmp::frameName("movie", 12345), "movie12345.bmp");
    EXPECT_EQ(bmp::frameName("out/f", 0), "out/f0000.bmp");
    EXPECT_EQ(bmp::frameName("screen", 1), "screen0001.bmp");
}

TEST(BmpWriter, OutputFileLosesItsExtensionInTheLastComponentOnly)
{
    // A dot in a folder's name is no extension, a backslash separates folders just as a slash
    // does, and a name that merely starts with a dot keeps it: ".bmp" stays whole, while
    // "out/.f.bmp" loses its ending.
    const struct
    {
        const char* name;
        const char* prefix;
    } cases[] = {
        {"movie.bmp", "movie"},    {"movie", "movie"},         {"out/a.b/vid", "out/a.b/vid"},
        {"out/a.b/vid.x", "out/a.b/vid"}, {"a.b\\vid", "a.b\\vid"}, {"film.tar.bmp", "film.tar"},
        {"", ""}, {".bmp", ".bmp"}, {"out/.bmp", "out/.bmp"}, {"out/.f.bmp", "out/.f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bmp::prefixOf(c.name), c.prefix) << c.name;
    // Choosing output files does not touch the engine, so none is given. Slots 0 and 1 are
    // independent, and slot 2 is refused.
    Demo demo(nullptr);
    EXPECT_TRUE(demo.setOutputFile(1, "out/a.b/vid.bmp"));
    EXPECT_EQ(demo.bmpPrefix[1], "out/a.b/vid");
    EXPECT_TRUE(demo.bmpPrefix[0].empty());
    EXPECT_FALSE(demo.setOutputFile(2, "x"));
}

TEST(BmpWriter, ScreenshotPrefix)
{
    EXPECT_EQ(screenshotPrefix(""), "screen");
    EXPECT_EQ(screenshotPrefix("shots"), "shots/screen");
    EXPECT_EQ(screenshotPrefix("shots/"), "shots/screen");
}

// A file that cannot be completed must leave nothing behind, neither under its final name nor
// under the ".part" name.
TEST(BmpWriter, FileIsCompleteOrAbsent)
{
    TempDir dir;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    ASSERT_TRUE(bmp::writeFile(dir / "one.bmp", pixel, 1, 1, 4));
    EXPECT_EQ(readWholeFile(dir / "one.bmp"), asString(bmp::encode(pixel, 1, 1, 4)));
    EXPECT_FALSE(std::filesystem::exists(dir / "one.bmp.part"));
    EXPECT_FALSE(bmp::writeFile(dir / "missing/two.bmp", pixel, 1, 1, 4));
    EXPECT_FALSE(bmp::writeFile(dir / "three.bmp", pixel, 0, 1, 4));
    EXPECT_FALSE(std::filesystem::exists(dir / "three.bmp"));
    // Counts the folder's entries: "one.bmp" is the only one, so the two failed writes left
    // nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A demo on a headless engine whose back buffer is 5 × 4 pixels. `cwd` is declared after `dir`, so
// it is destroyed before the temporary folder is.
struct BmpWriterDeviceTest : ::testing::Test
{
    HeadlessEngine headless{1, 5, 4};
    Engine* engine = headless.engine.get();
    Demo demo{engine};
    TempDir dir;
    WorkingDir cwd{dir.path()};

    void SetUp() override { ASSERT_TRUE(headless.ready()) << window::lastError(); }
    void clear(uint32_t colour) { engine->d3ddevice->clear(0, nullptr, gfx::CLEAR_TARGET, colour, 1.0f, 0); }
};

TEST_F(BmpWriterDeviceTest, FramesOfASequenceHoldTheBackBuffer)
{
    ReportCapture capture(REPORT_LOAD);
    demo.setOutputFile(0, "f.bmp");
    clear(0xFFFF0000u);
    ASSERT_TRUE(demo.writeBmpFrame(demo.bmpPrefix[0], 0));
    clear(0xFF0000FFu);
    // One green pixel in the top left corner of a blue picture shows an image that is upside down
    // or mirrored, which a single colour would not.
    const gfx::Rect corner{0, 0, 1, 1};
    engine->d3ddevice->clear(1, &corner, gfx::CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    ASSERT_TRUE(demo.writeBmpFrame(demo.bmpPrefix[0], 12));
    // Written under their pending names: the recording puts them in place when it ends.
    EXPECT_FALSE(std::filesystem::exists("f0000.bmp"));
    const std::string first = readWholeFile("f0000.bmp.part"), second = readWholeFile("f0012.bmp.part");
    ASSERT_EQ(first.size(), 54u + 16 * 4);
    EXPECT_EQ(get32(first, 18), 5u);
    EXPECT_EQ(get32(first, 22), 4u);
    // Colours are given as ARGB but read as blue, green, red: 0xFFFF0000 is red and comes back as
    // 0, 0, 255.
    EXPECT_EQ(pixelOf(first, 2, 2), (Bgr{0, 0, 255}));
    EXPECT_EQ(pixelOf(second, 0, 0), (Bgr{0, 255, 0}));
    EXPECT_EQ(pixelOf(second, 4, 3), (Bgr{255, 0, 0}));
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(BmpWriterDeviceTest, AFrameThatCannotBeWrittenIsReported)
{
    ReportCapture capture(REPORT_LOAD);
    EXPECT_FALSE(demo.writeBmpFrame("nosuchfolder/f", 0));
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    // The message names the final file, not the pending ".part" one.
    EXPECT_EQ(ReportCapture::shown()[0].message, "BMP file \"nosuchfolder/f0000.bmp\" cannot be written.\n");
    EXPECT_EQ(ReportCapture::shown()[0].caption, "Error");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

TEST_F(BmpWriterDeviceTest, ScreenshotsSkipNumbersThatExist)
{
    ReportCapture capture(REPORT_LOAD);
    // With 1 and 3 taken, the first screenshot gets 2 and the second 4. The counter holds the
    // number last used, so the later one in "shots" gets 5.
    dir.write("screen0001.bmp", "earlier");
    dir.write("screen0003.bmp", "earlier");
    ProjectSettings settings;
    clear(0xFF00FF00u);
    engine->d3ddevice->present();
    // What is drawn after the present is not what the screenshot shows.
    clear(0xFFFF0000u);
    ASSERT_TRUE(demo.saveScreenshot(settings));
    EXPECT_EQ(demo.screenshotCounter, 2);
    ASSERT_TRUE(demo.saveScreenshot(settings));
    EXPECT_EQ(demo.screenshotCounter, 4);
    EXPECT_EQ(readWholeFile("screen0001.bmp"), "earlier");
    EXPECT_EQ(readWholeFile("screen0003.bmp"), "earlier");
    EXPECT_EQ(pixelOf(readWholeFile("screen0002.bmp"), 1, 1), (Bgr{0, 255, 0}));
    EXPECT_EQ(pixelOf(readWholeFile("screen0004.bmp"), 1, 1), (Bgr{0, 255, 0}));
    // In the project's folder.
    std::filesystem::create_directory(dir / "shots");
    settings.ScreenshotsFolder = "shots";
    ASSERT_TRUE(demo.saveScreenshot(settings));
    EXPECT_TRUE(std::filesystem::exists(dir / "shots/screen0005.bmp"));
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(BmpWriterDeviceTest, AScreenshotThatCannotBeWrittenIsReported)
{
    ReportCapture capture(REPORT_LOAD);
    ProjectSettings settings;
    settings.ScreenshotsFolder = "nosuchfolder";
    engine->d3ddevice->present();
    EXPECT_FALSE(demo.saveScreenshot(settings));
    // A failed attempt uses up no number, so the next screenshot is still number 1.
    EXPECT_EQ(demo.screenshotCounter, 0);
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].message, "Screenshot \"nosuchfolder/screen0001.bmp\" cannot be written.\n");
    // The run goes on: the next one works where it can.
    settings.ScreenshotsFolder.reset();
    EXPECT_TRUE(demo.saveScreenshot(settings));
    EXPECT_EQ(demo.screenshotCounter, 1);
}
