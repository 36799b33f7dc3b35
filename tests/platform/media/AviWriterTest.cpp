#include "platform/media/AviWriter.h"

#include "TestSupport.h"
#include "support/AudioTestFiles.h"
#include "support/VideoTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace media;

namespace
{
// Red above, blue below: a picture upside down is told at once.
uint32_t redOverBlue(int, int, int y)
{
    return y < 24 ? 0xFFFF0000u : 0xFF0000FFu;
}

std::unique_ptr<AudioDecoder> wavDecoder(const std::vector<int16_t>& samples)
{
    auto bytes = std::make_shared<const std::vector<uint8_t>>(testfiles::wav(samples, 2, 44100));
    auto input = MediaInput::open(memoryInput(bytes), "sound.wav");
    return input ? AudioDecoder::open(std::move(input), 44100, 2) : nullptr;
}
}

namespace
{
// A green bar that grows from picture to picture over red and blue: no
// picture repeats the one before, which some encoders would store empty.
uint32_t growingBar(int k, int x, int y)
{
    return x < 8 * (k + 1) ? 0xFF00FF00u : redOverBlue(k, x, y);
}

bool holds(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}
}

TEST(AviWriter, TheEncoderListIsSortedStableAndHoldsTheCommonOnes)
{
    const std::vector<std::string>& installed = AviWriter::installedEncoders();
    EXPECT_TRUE(std::is_sorted(installed.begin(), installed.end()));
    EXPECT_EQ(std::adjacent_find(installed.begin(), installed.end()), installed.end());
    const std::vector<std::string> list = AviWriter::encoders(64, 48);
    EXPECT_EQ(AviWriter::encoders(64, 48), list);
    // A size's list keeps the order of all of them.
    EXPECT_TRUE(std::includes(installed.begin(), installed.end(), list.begin(), list.end()));
    // FFmpeg's own, and the software encoders of the outside libraries this
    // system's FFmpeg is built with.
    for (const char* name : {"ffv1", "mjpeg", "rawvideo", "mpeg4", "libx264", "libvpx", "libxvid", "libtheora"})
        EXPECT_TRUE(holds(list, name)) << name;
    // Encoders that cannot go into an AVI, that drive a device, or that hang
    // when closed without a picture are not offered at any size.
    for (const char* name : {"apng", "gif", "h264_nvenc", "h264_vaapi", "h264_qsv", "h264_v4l2m2m", "h264_omx",
                             "mpeg4_omx", "libsvtav1"})
        EXPECT_FALSE(holds(installed, name)) << name;
    EXPECT_TRUE(AviWriter::encoders(0, 48).empty());
}

namespace
{
// The sizes a user records at most, among them the fixed sizes of H.261,
// H.263 (QCIF, CIF) and DV (NTSC, PAL), and sizes whose height is not
// divisible by 16.
const std::pair<int, int> kCommonSizes[] = {{176, 144}, {352, 288}, {640, 360},   {640, 480},
                                            {720, 480}, {720, 576}, {1280, 720}, {1920, 1080}};
}

// Formats of fixed picture sizes are offered at those sizes, and record
// there; elsewhere they are not offered and say why.
TEST(AviWriter, FormatsOfFixedSizesAreOfferedAtTheirSizes)
{
    const struct
    {
        const char* encoder;
        int width, height;
        bool records;
    } cases[] = {
        {"h261", 176, 144, true},    {"h261", 352, 288, true},   {"h263", 176, 144, true},
        {"h263", 352, 288, true},    {"dvvideo", 720, 576, true}, {"dvvideo", 720, 480, true},
        {"h261", 640, 480, false},   {"h263", 640, 480, false},  {"dvvideo", 640, 480, false},
        {"h263", 1920, 1080, false},
    };
    TempDir dir;
    for (const auto& c : cases)
    {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(std::string(c.encoder) + " at " + size);
        std::string why;
        EXPECT_EQ(AviWriter::records(c.encoder, c.width, c.height, &why), c.records) << why;
        EXPECT_EQ(holds(AviWriter::encoders(c.width, c.height), c.encoder), c.records);
        if (!c.records)
        {
            EXPECT_FALSE(why.empty());
            continue;
        }
        const std::string path = dir / (c.encoder + size + ".avi");
        std::string error;
        ASSERT_TRUE(testfiles::video(path, c.encoder, c.width, c.height, 25, 5, growingBar, &error)) << error;
        const testfiles::AviFacts facts = testfiles::probeAvi(path);
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
        EXPECT_EQ(facts.videoPackets, 5);
        EXPECT_EQ(testfiles::decodePictures(path).size(), 5u);
    }
}

namespace
{
// Every encoder offered at width × height records a file of that size.
void expectEveryOfferedEncoderRecords(int width, int height)
{
    TempDir dir;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::vector<std::string> offered = AviWriter::encoders(width, height);
    EXPECT_TRUE(holds(offered, "ffv1")) << size;
    // Two pictures that differ, painted once for every encoder.
    std::vector<std::vector<uint32_t>> pictures(2, std::vector<uint32_t>(size_t(width) * size_t(height)));
    for (int k = 0; k < 2; ++k)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pictures[size_t(k)][size_t(y) * size_t(width) + size_t(x)] = growingBar(k, x, y);
    for (const std::string& encoder : offered)
    {
        SCOPED_TRACE(encoder + " at " + size);
        const std::string path = dir / (encoder + ".avi");
        std::string error;
        auto writer = AviWriter::open(path, width, height, 25, encoder, nullptr, &error);
        ASSERT_TRUE(writer) << error;
        for (const std::vector<uint32_t>& picture : pictures)
            EXPECT_TRUE(writer->writeFrame(reinterpret_cast<const uint8_t*>(picture.data()), width, height,
                                           width * 4, &error))
                << error;
        ASSERT_TRUE(writer->finish(&error)) << error;
        const testfiles::AviFacts facts = testfiles::probeAvi(path);
        ASSERT_TRUE(facts.opened);
        EXPECT_EQ(facts.width, width);
        EXPECT_EQ(facts.height, height);
        EXPECT_EQ(facts.videoPackets, 2);
        std::filesystem::remove(path);
    }
}
}

// Two suites, so that the HD sizes (some encoders take seconds a picture
// there) run beside the others.
TEST(AviWriterAtCommonSizes, EveryOfferedEncoderRecordsTheSizeItIsOfferedAt)
{
    for (const auto& [width, height] : kCommonSizes)
        if (width < 1280)
            expectEveryOfferedEncoderRecords(width, height);
}

TEST(AviWriterAtHdSizes, EveryOfferedEncoderRecordsTheSizeItIsOfferedAt)
{
    for (const auto& [width, height] : kCommonSizes)
        if (width >= 1280)
            expectEveryOfferedEncoderRecords(width, height);
}

TEST(AviWriter, EveryOfferedEncoderRecordsAFileThatReadsBackUpright)
{
    TempDir dir;
    for (const std::string& encoder : AviWriter::encoders(64, 48))
    {
        const std::string path = dir / (encoder + ".avi");
        std::string error;
        // Pictures that differ: Theora stores a repeated one as an empty
        // chunk, which reads back as no picture.
        ASSERT_TRUE(testfiles::video(path, encoder, 64, 48, 25, 4, growingBar, &error)) << encoder << ": " << error;
        const testfiles::AviFacts facts = testfiles::probeAvi(path);
        ASSERT_TRUE(facts.opened) << encoder;
        EXPECT_EQ(facts.width, 64) << encoder;
        EXPECT_EQ(facts.height, 48) << encoder;
        EXPECT_EQ(facts.videoPackets, 4) << encoder;
        int w = 0;
        const auto pictures = testfiles::decodePictures(path, &w);
        if (pictures.empty())
            continue;  // FFmpeg writes some formats it cannot read back
        EXPECT_EQ(pictures.size(), 4u) << encoder;
        // Palette and vector-quantising encoders are coarse: only the side of
        // the colour is checked.
        const uint32_t top = testfiles::pixelAt(pictures[0], w, 32, 8);
        const uint32_t bottom = testfiles::pixelAt(pictures[0], w, 32, 40);
        EXPECT_GT((top >> 16) & 255, top & 255) << encoder;
        EXPECT_GT(bottom & 255, (bottom >> 16) & 255) << encoder;
    }
}

TEST(AviWriter, SoundRunsInStepWithThePictures)
{
    TempDir dir;
    const std::string path = dir / "sound.avi";
    std::string error;
    auto writer = AviWriter::open(path, 32, 24, 10, "mjpeg", wavDecoder(testfiles::tone(44100 * 3, 2, 44100)), &error);
    ASSERT_TRUE(writer) << error;
    std::vector<uint32_t> picture(32 * 24, 0xFF808080u);
    for (int k = 0; k < 15; ++k)
    {
        ASSERT_TRUE(writer->writeFrame(reinterpret_cast<const uint8_t*>(picture.data()), 32, 24, 32 * 4, &error));
        EXPECT_EQ(writer->soundWritten(), (k + 1) * 4410);
    }
    ASSERT_TRUE(writer->finish(&error)) << error;
    const testfiles::AviFacts facts = testfiles::probeAvi(path);
    EXPECT_EQ(facts.audioCodec, "pcm_s16le");
    EXPECT_EQ(facts.audioRate, 44100);
    EXPECT_EQ(facts.audioChannels, 2);
    EXPECT_EQ(facts.audio.size(), size_t(15 * 4410 * 2));
    EXPECT_EQ(facts.videoPackets, 15);
}

TEST(AviWriter, ASoundShorterThanTheVideoEndsWhereItEnds)
{
    TempDir dir;
    std::string error;
    auto writer = AviWriter::open(dir / "short.avi", 32, 24, 10, "ffv1", wavDecoder(testfiles::tone(1000, 2, 44100)),
                                  &error);
    ASSERT_TRUE(writer) << error;
    std::vector<uint32_t> picture(32 * 24, 0xFF123456u);
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(writer->writeFrame(reinterpret_cast<const uint8_t*>(picture.data()), 32, 24, 32 * 4, &error));
    EXPECT_EQ(writer->soundWritten(), 1000);
    EXPECT_TRUE(writer->finish(&error)) << error;
}

TEST(AviWriter, PicturesOfAnotherSizeAreScaledToTheFile)
{
    TempDir dir;
    const std::string path = dir / "scaled.avi";
    std::string error;
    auto writer = AviWriter::open(path, 64, 48, 10, "ffv1", nullptr, &error);
    ASSERT_TRUE(writer) << error;
    // A picture of 32 × 24 with padded rows.
    std::vector<uint32_t> small(40 * 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            small[size_t(y * 40 + x)] = y < 12 ? 0xFFFF0000u : 0xFF0000FFu;
    ASSERT_TRUE(writer->writeFrame(reinterpret_cast<const uint8_t*>(small.data()), 32, 24, 40 * 4, &error));
    ASSERT_TRUE(writer->finish(&error)) << error;
    int w = 0;
    const auto pictures = testfiles::decodePictures(path, &w);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(w, 64);
    EXPECT_LE(testfiles::colourDistance(testfiles::pixelAt(pictures[0], w, 30, 5), 0xFFFF0000u), 2);
    EXPECT_LE(testfiles::colourDistance(testfiles::pixelAt(pictures[0], w, 30, 42), 0xFF0000FFu), 2);
}

TEST(AviWriter, WhatCannotBeRecordedIsRefusedWithAReason)
{
    TempDir dir;
    struct Case
    {
        const char* what;
        std::string path, encoder;
        int width, height, fps;
    } cases[] = {
        {"unknown encoder", dir / "a.avi", "nosuch", 64, 48, 10},
        {"encoder the AVI muxer refuses", dir / "b.avi", "gif", 64, 48, 10},
        {"missing folder", dir / "no/such/folder/c.avi", "ffv1", 64, 48, 10},
        {"no size", dir / "d.avi", "ffv1", 0, 48, 10},
        {"no frame rate", dir / "e.avi", "ffv1", 64, 48, 0},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_EQ(AviWriter::open(c.path, c.width, c.height, c.fps, c.encoder, nullptr, &error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Once finished, a file takes nothing more.
    std::string error;
    auto writer = AviWriter::open(dir / "f.avi", 16, 16, 10, "ffv1", nullptr, &error);
    ASSERT_TRUE(writer) << error;
    std::vector<uint32_t> picture(16 * 16, 0xFF000000u);
    EXPECT_FALSE(writer->writeFrame(nullptr, 16, 16, 64, &error));
    ASSERT_TRUE(writer->finish(&error));
    EXPECT_FALSE(writer->writeFrame(reinterpret_cast<const uint8_t*>(picture.data()), 16, 16, 64, &error));
    EXPECT_FALSE(writer->finish(&error));
}
