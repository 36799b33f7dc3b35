/*
 * Records known pictures and sound through a VideoExporter on a headless engine, then reads the
 * AVI back and compares codec, size, packet counts, pixels and samples. The usual path is init(),
 * a picture drawn into the back buffer, captureFrame() with its frame number, sound where wanted,
 * and finish() or the destructor. Files are probed after the recording has ended, because until
 * then the film lives in a ".part" file beside the output. Other cases make the recording fail,
 * break off or be refused, and check that an earlier file of the same name survives and how many
 * reports are shown.
 */
#include "player/export/VideoExporter.h"

#include "HeadlessEngine.h"
#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/ArchiveFile.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "platform/gfx/Device.h"
#include "platform/media/AviWriter.h"
#include "platform/window/Window.h"
#include "player/LocalizedString.h"
#include "player/ProjectSettings.h"
#include "support/AudioTestFiles.h"
#include "support/VideoTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace
{
// Stays German whatever g_language holds. A known reason follows it as a second line, so the
// newline at the end is part of what the tests compare.
const char* const kCodecMessage = "Der gewählte Videocodec konnte nicht initialisiert werden.\n";
constexpr int W = 64, H = 48;
constexpr uint32_t kBlue = 0xFF0000FFu;

// The colour of the upper half of frame k: a new colour every second at 10
// frames a second. The lower half is always blue, so a file upside down
// shows at once.
uint32_t topColour(int k)
{
    // Index k / 10, held at 4: frames 0 to 9 take the first colour, 10 to 19 the second, and 40 or
    // later the last, so a larger k cannot run off the array.
    static const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF66FF66u, 0xFFFFFFFFu, 0xFF007F80u};
    return colours[std::min(k / 10, 4)];
}

// Gives 0 for a name not in the list. Real numbers start at 1 and init() refuses 0, so a missing
// encoder fails the test instead of recording with another one.
int compressorNumber(const std::string& name)
{
    std::map<std::string, int> codecs;
    listVideoCodecs(W, H, codecs);
    const auto found = codecs.find(name);
    return found == codecs.end() ? 0 : found->second;
}

// The engine belongs to the fixture and the exporters are locals of each test, so an exporter that
// finishes its file in its destructor still has a live device and folder.
struct VideoExporterTest : ::testing::Test
{
    HeadlessEngine headless{1, W, H};
    Engine* engine = headless.engine.get();
    TempDir dir;
    ProjectSettings settings;

    void SetUp() override
    {
        ASSERT_TRUE(headless.ready()) << window::lastError();
        // At 10 frames a second one frame lasts 4410 samples of 44.1 kHz sound, the piece size
        // used below. Five seconds leave room for 50 frames, so the 41 of the longest silent
        // recording are not cut short.
        settings.VideoFps = 10;
        settings.VideoStartTime = 0;
        settings.VideoEndTime = 5;
    }

    // Renders frame k (or the colour given) into the back buffer.
    void render(uint32_t top)
    {
        // The order matters: the first clear has no rectangle and fills the whole target with
        // blue, the second then covers rows 0 to 23. Swapped, the blue would wipe out the top
        // colour.
        gfx::Device* device = engine->d3ddevice;
        const gfx::Rect upper{0, 0, W, H / 2};
        device->clear(0, nullptr, gfx::CLEAR_TARGET, kBlue, 1.0f, 0);
        device->clear(1, &upper, gfx::CLEAR_TARGET, top, 1.0f, 0);
    }

    // Renders and captures frames first..last, presenting each after its capture.
    void record(VideoExporter& exporter, int first, int last)
    {
        // Both ends are included, so 0 to 40 makes 41 frames. A failed ASSERT here leaves only
        // this helper; the calling test carries on.
        for (int k = first; k <= last; ++k)
        {
            render(topColour(k));
            ASSERT_TRUE(exporter.captureFrame(k)) << k;
            engine->d3ddevice->present();
        }
    }

    // No ".part" file is left anywhere in the folder.
    bool noPartFiles() const { return partFiles().empty(); }
    // The ".part" files of the folder, by name.
    std::vector<std::string> partFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().extension() == ".part")
                names.push_back(entry.path().filename().string());
        // A directory iterator promises no order, so the names are sorted to make comparing with a
        // fixed list dependable.
        std::sort(names.begin(), names.end());
        return names;
    }
};
}

TEST_F(VideoExporterTest, FortyOneFramesReadBackWithTheirColoursUpright)
{
    struct Case
    {
        // ffv1 and rawvideo must give back the exact colours. mjpeg is lossy, so its pixels may be
        // up to 12 away by colourDistance().
        const char* encoder;
        int tolerance;
    } cases[] = {{"ffv1", 0}, {"mjpeg", 12}, {"rawvideo", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.encoder);
        settings.VideoCompressor = compressorNumber(c.encoder);
        ASSERT_GT(settings.VideoCompressor, 0);
        const std::string path = dir / (std::string(c.encoder) + ".avi");
        {
            // The block ends the exporter's life before the file is probed.
            VideoExporter exporter(engine);
            ReportCapture capture(REPORT_LOAD);
            ASSERT_TRUE(exporter.init(settings, path, W, H));
            record(exporter, 0, 40);
            EXPECT_TRUE(exporter.finish());
            EXPECT_TRUE(ReportCapture::shown().empty());
        }
        const testfiles::AviFacts facts = testfiles::probeAvi(path);
        EXPECT_EQ(facts.videoCodec, c.encoder);
        EXPECT_EQ(facts.width, W);
        EXPECT_EQ(facts.height, H);
        EXPECT_DOUBLE_EQ(facts.frameRate, 10.0);
        // Pictures are read back later than they are captured, so a full 41 also shows that
        // finish() writes those still waiting.
        EXPECT_EQ(facts.videoPackets, 41);
        EXPECT_TRUE(facts.audioCodec.empty());
        int w = 0;
        const auto pictures = testfiles::decodePictures(path, &w);
        ASSERT_EQ(pictures.size(), 41u);
        // Samples every colour: 0 and 5 the first, 15 the second, 22 and 25 the third, 35 the
        // fourth. Frame 40 is the last one and the only one of the fifth colour, so losing or
        // shifting the end shows.
        for (int k : {0, 5, 15, 22, 25, 35, 40})
        {
            const auto& p = pictures[size_t(k)];
            // Row 12 is the middle of the upper half and row 36 that of the lower, well away from
            // the edge at row 24 where a lossy encoder may blend the colours.
            EXPECT_LE(testfiles::colourDistance(testfiles::pixelAt(p, w, W / 2, H / 4), topColour(k)), c.tolerance)
                << "frame " << k;
            EXPECT_LE(testfiles::colourDistance(testfiles::pixelAt(p, w, W / 2, 3 * H / 4), kBlue), c.tolerance)
                << "frame " << k;
        }
        EXPECT_TRUE(noPartFiles());
    }
}

TEST_F(VideoExporterTest, TheSoundtrackIsTheSoundHandedInUpToTheEndTime)
{
    // Three seconds of a 1 kHz tone with a click on every tenth of a second,
    // handed in the way the player's mixer makes it: a piece per frame.
    std::vector<int16_t> samples(size_t(44100 * 3) * 2, 0);
    // i counts sample pairs, left then right. The click goes into the left channel only, so
    // exchanged channels would not compare equal.
    for (size_t i = 0; i < samples.size() / 2; ++i)
    {
        const double phase = 2 * M_PI * 1000.0 * double(i) / 44100;
        samples[2 * i] = samples[2 * i + 1] = int16_t(std::lrint(12000 * std::sin(phase)));
        if (i % 4410 == 0)
            samples[2 * i] = 32000;
    }
    // Two seconds at 10 frames a second are 20 frames and 88,200 sample pairs. Frame numbers and
    // sound count from the start of the recording: frame 0 and the first sample handed in belong
    // to second 2.
    settings.VideoStartTime = 2;
    settings.VideoEndTime = 4;
    settings.VideoCompressor = compressorNumber("ffv1");
    const std::string path = dir / "sound.avi";
    {
        VideoExporter exporter(engine);
        ASSERT_TRUE(exporter.init(settings, path, W, H, true));
        // Six frames more than fit. Those past the end must still return true, since reaching the
        // end time is not a failure.
        for (int k = 0; k <= 25; ++k)
        {
            render(topColour(k));
            ASSERT_TRUE(exporter.captureFrame(k)) << k;
            // More than the end time allows is cut off.
            ASSERT_TRUE(exporter.writeSound(samples.data() + size_t(k) * 4410 * 2, 4410));
        }
        // The count is complete before the recording is finished, although pictures are read back
        // late. The destructor then closes the file, as finish() is not called here.
        EXPECT_EQ(exporter.framesWritten(), 20);
    }
    const testfiles::AviFacts facts = testfiles::probeAvi(path);
    EXPECT_EQ(facts.videoPackets, 20);
    EXPECT_EQ(facts.audioCodec, "pcm_s16le");
    EXPECT_EQ(facts.audioRate, 44100);
    ASSERT_EQ(facts.audioChannels, 2);
    // Exactly the end time less the start time, sample for sample.
    ASSERT_EQ(facts.audio.size(), size_t(2 * 44100 * 2));
    // Only as many samples as the file holds are compared; the third second of the source is left
    // over. The size check before this keeps a short soundtrack from passing.
    EXPECT_TRUE(std::equal(facts.audio.begin(), facts.audio.end(), samples.begin()));
}

// The exporter reads each picture a frame or two after it was drawn and
// holds the sound handed in meanwhile: the file is byte for byte the one
// written by handing each picture to the writer as it is drawn, with the
// sound in the same order.
TEST_F(VideoExporterTest, TheFileIsTheOneWrittenFrameByFrameAsDrawn)
{
    std::vector<int16_t> samples(size_t(4410) * 2 * 20);
    // Gives scattered values from -10000 to 10010, all within 16 bits: i = 0 gives -10000, 1 gives
    // -2081, 2 gives 5838. They repeat only after 20,011 values, while a piece holds 8,820, so
    // neighbouring pieces differ and a swapped one would show.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i * 7919 % 20011 - 10000);
    const auto sound = [&](int k) { return samples.data() + size_t(k) * 4410 * 2; };
    for (const char* encoder : {"ffv1", "mjpeg"})
    {
        SCOPED_TRACE(encoder);
        settings.VideoCompressor = compressorNumber(encoder);
        const std::string path = dir / (std::string(encoder) + ".avi");
        {
            VideoExporter exporter(engine);
            ASSERT_TRUE(exporter.init(settings, path, W, H, true));
            for (int k = 0; k < 20; ++k)
            {
                // Sound goes in before the picture here, and the reference loop below keeps the
                // same order. The order of packets shapes the file, so changing one loop alone
                // would break the comparison.
                ASSERT_TRUE(exporter.writeSound(sound(k), 4410));
                // The exclusive or alters the low blue bits, so neighbouring frames differ even
                // within one colour: frame 5 is 0xFF00FF00 ^ 5 = 0xFF00FF05. A picture read too
                // late or twice then changes the lossless file.
                render(topColour(k * 2) ^ uint32_t(k));
                ASSERT_TRUE(exporter.captureFrame(k));
                engine->d3ddevice->present();
            }
            EXPECT_EQ(exporter.framesWritten(), 20);
            ASSERT_TRUE(exporter.finish());
        }
        const std::string reference = dir / (std::string(encoder) + "-reference.avi");
        {
            auto writer = media::AviWriter::openWithSound(reference, W, H, settings.VideoFps, encoder,
                                                          VideoExporter::SOUND_RATE, VideoExporter::SOUND_CHANNELS);
            ASSERT_NE(writer, nullptr);
            std::vector<uint8_t> pixels;
            for (int k = 0; k < 20; ++k)
            {
                ASSERT_TRUE(writer->writeSound(sound(k), 4410));
                render(topColour(k * 2) ^ uint32_t(k));
                // Read at once, before present(), so this picture is the one just drawn with no
                // delay involved.
                ASSERT_EQ(engine->d3ddevice->readBackBuffer(pixels, nullptr, nullptr), gfx::OK);
                ASSERT_TRUE(writer->writeFrame(pixels.data(), W, H, W * 4));
                engine->d3ddevice->present();
            }
            ASSERT_TRUE(writer->finish());
        }
        const std::string recorded = readWholeFile(path);
        // The sound alone takes 4410 × 4 × 20 = 352,800 bytes. The check keeps two empty or
        // cut-off files from passing as equal.
        EXPECT_GT(recorded.size(), size_t(4410 * 4 * 20));
        EXPECT_TRUE(recorded == readWholeFile(reference));
    }
}

TEST_F(VideoExporterTest, WithoutSoundTheFileHasNoAudioStream)
{
    settings.VideoCompressor = compressorNumber("mjpeg");
    const std::string path = dir / "silent.avi";
    const std::vector<int16_t> silence(4410 * 2, 0);
    {
        VideoExporter exporter(engine);
        ASSERT_TRUE(exporter.init(settings, path, W, H, true));
        for (int k = 0; k < 5; ++k)
        {
            // k * 10 steps through all five colours, one a frame, so picture 3 is the white one
            // checked below.
            render(topColour(k * 10));
            ASSERT_TRUE(exporter.captureFrame(k));
            ASSERT_TRUE(exporter.writeSound(silence.data(), 4410));
        }
        // Nothing ever played: the player drops the soundtrack.
        exporter.dropSound();
        EXPECT_TRUE(exporter.finish());
        EXPECT_EQ(exporter.finishedFile(), path);
    }
    const testfiles::AviFacts facts = testfiles::probeAvi(path);
    EXPECT_EQ(facts.videoPackets, 5);
    EXPECT_EQ(facts.audioCodec, "");
    EXPECT_TRUE(facts.audio.empty());
    const auto pictures = testfiles::decodePictures(path);
    ASSERT_EQ(pictures.size(), 5u);
    EXPECT_EQ(testfiles::pixelAt(pictures[3], W, 1, 1), 0xFFFFFFFFu);
    EXPECT_TRUE(noPartFiles());
}

TEST_F(VideoExporterTest, AnInterruptedRecordingGoesBesideTheEarlierFile)
{
    settings.VideoCompressor = compressorNumber("mjpeg");
    const std::string path = dir.write("show.avi", "an earlier film");
    // What a recording killed on its way left behind.
    dir.write("show.avi.part", "half a film");
    {
        VideoExporter exporter(engine);
        // The name "show.avi.part" is taken, so this recording has to use another part file and
        // leave the old one untouched.
        ASSERT_TRUE(exporter.init(settings, path, W, H));
        record(exporter, 0, 6);
        // Unlike finish(), this puts the film under a name of its own with "-interrupted" before
        // the extension, so a broken-off recording does not replace a whole one.
        EXPECT_TRUE(exporter.finishInterrupted());
        EXPECT_EQ(exporter.finishedFile(), dir / "show-interrupted.avi");
    }
    EXPECT_EQ(readWholeFile(path), "an earlier film");
    EXPECT_EQ(testfiles::probeAvi(dir / "show-interrupted.avi").videoPackets, 7);
    // The recording's own part file is gone; the one left behind is left alone.
    EXPECT_EQ(partFiles(), std::vector<std::string>{"show.avi.part"});
    EXPECT_EQ(readWholeFile(dir / "show.avi.part"), "half a film");
}

TEST_F(VideoExporterTest, ACompressorNotInTheListIsRefusedAndTheEarlierFileStays)
{
    // Past the last installed compressor, and numbers no compressor has.
    const int installed = int(media::AviWriter::installedEncoders().size());
    const std::string path = dir.write("film.avi", "an earlier film");
    // 0 is also what compressorNumber() gives for an unknown name, so this covers a setting left
    // without a codec.
    for (int compressor : {installed + 1, 1000, -1, 0})
    {
        SCOPED_TRACE(compressor);
        settings.VideoCompressor = compressor;
        ReportCapture capture(REPORT_LOAD);
        VideoExporter exporter(engine);
        EXPECT_FALSE(exporter.init(settings, path, W, H));
        EXPECT_FALSE(exporter.recording());
        ASSERT_EQ(ReportCapture::shown().size(), 1u);
        EXPECT_EQ(ReportCapture::shown()[0].message, kCodecMessage);
        EXPECT_EQ(ReportCapture::shown()[0].caption, "Error");
        // A refused recorder records nothing, whatever it is asked to capture.
        exporter.captureFrame(0);
        EXPECT_FALSE(exporter.recording());
        EXPECT_EQ(exporter.framesWritten(), 0);
        // Ending a recording that never started counts as success; the empty finishedFile() tells
        // that no file came of it.
        EXPECT_TRUE(exporter.finish());
        EXPECT_EQ(exporter.finishedFile(), "");
    }
    EXPECT_EQ(readWholeFile(path), "an earlier film");
    EXPECT_TRUE(noPartFiles());

    // A folder that does not exist cannot take the file either: the message
    // names the file and why on the line after it.
    settings.VideoCompressor = compressorNumber("ffv1");
    ReportCapture capture(REPORT_LOAD);
    VideoExporter exporter(engine);
    EXPECT_FALSE(exporter.init(settings, dir / "no/such/film.avi", W, H));
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].message, std::string(kCodecMessage) + "The file \"" + (dir / "no/such/film.avi") +
                                                     "\" cannot be written: No such file or directory\n");
}

TEST_F(VideoExporterTest, ACompressorThatCannotEncodeTheRateSaysWhy)
{
    settings.VideoCompressor = compressorNumber("mpeg1video");
    // The encoder is listed although it cannot do this rate: the list is made for a size only, so
    // the rate is first tried in init().
    ASSERT_GT(settings.VideoCompressor, 0);
    settings.VideoFps = 1;
    // What a recording killed on its way left behind is not the new one's
    // to remove, nor is the new one's part file left when it cannot start.
    dir.write("film.avi.part", "half a film");
    const struct
    {
        uint16_t language;
        const char* line;
    } cases[] = {
        {LANGUAGE_ENGLISH, "Compressor \"mpeg1video\": MPEG-1/2 does not support 1/1 fps\n"},
        {LANGUAGE_GERMAN, "Videocodec \"mpeg1video\": MPEG-1/2 does not support 1/1 fps\n"},
    };
    const uint16_t language = g_language;
    for (const auto& c : cases)
    {
        // Only the second line follows the language, "Compressor" or "Videocodec". The encoder's
        // own reason after the colon stays as it is.
        g_language = c.language;
        ReportCapture capture(REPORT_LOAD);
        VideoExporter exporter(engine);
        EXPECT_FALSE(exporter.init(settings, dir / "film.avi", W, H));
        ASSERT_EQ(ReportCapture::shown().size(), 1u);
        EXPECT_EQ(ReportCapture::shown()[0].message, std::string(kCodecMessage) + c.line);
    }
    g_language = language;
    EXPECT_EQ(partFiles(), std::vector<std::string>{"film.avi.part"});
    EXPECT_EQ(readWholeFile(dir / "film.avi.part"), "half a film");
}

TEST_F(VideoExporterTest, EndingTheRunEarlyLeavesAFinishedFile)
{
    settings.VideoCompressor = compressorNumber("mjpeg");
    const std::string path = dir.write("film.avi", "an earlier film");
    {
        VideoExporter exporter(engine);
        ASSERT_TRUE(exporter.init(settings, path, W, H));
        record(exporter, 0, 6);
        // The file is written beside the output until the recording ends.
        EXPECT_EQ(readWholeFile(path), "an earlier film");
        EXPECT_TRUE(std::filesystem::exists(path + ".part"));
        // Quitting: the player lets the exporter go without finishing it.
    }
    // The destructor finished the film and put it in place of the earlier one: frames 0 to 6 make
    // 7 packets.
    EXPECT_EQ(testfiles::probeAvi(path).videoPackets, 7);
    EXPECT_EQ(testfiles::decodePictures(path).size(), 7u);
    EXPECT_TRUE(noPartFiles());

    // A run that ends before its first frame replaces nothing.
    {
        VideoExporter exporter(engine);
        ASSERT_TRUE(exporter.init(settings, path, W, H));
        // With no frame captured finish() still succeeds, but the film of 7 frames from the block
        // above must stay.
        EXPECT_TRUE(exporter.finish());
    }
    EXPECT_EQ(testfiles::probeAvi(path).videoPackets, 7);
    EXPECT_TRUE(noPartFiles());
}

TEST_F(VideoExporterTest, SkippedFramesRepeatThePictureAndRepeatedOnesAreIgnored)
{
    settings.VideoCompressor = compressorNumber("ffv1");
    const std::string path = dir / "gaps.avi";
    {
        VideoExporter exporter(engine);
        ASSERT_TRUE(exporter.init(settings, path, W, H));
        // Traced: 0 is written and its repeat ignored, 1 is written, 4 fills places 2, 3 and 4,
        // the late 3 is ignored, and 5 is written. That makes six frames.
        for (int k : {0, 0, 1, 4, 3, 5})
        {
            render(0xFF000000u | uint32_t(k * 40) << 16);
            ASSERT_TRUE(exporter.captureFrame(k));
        }
        EXPECT_EQ(exporter.framesWritten(), 6);
    }
    const auto pictures = testfiles::decodePictures(path);
    ASSERT_EQ(pictures.size(), 6u);
    // The red of frame k is k * 40. Places 2 and 3 hold 160, the picture that came after the gap
    // and not the 40 before it; 120 would mean the late frame 3 had been taken.
    const int reds[] = {0, 40, 160, 160, 160, 200};
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(int(testfiles::pixelAt(pictures[k], W, 1, 1) >> 16 & 255), reds[k]) << k;
}

TEST_F(VideoExporterTest, AFailedWriteEndsTheRecordingOnceAndKeepsTheEarlierFile)
{
    settings.VideoCompressor = compressorNumber("rawvideo");
    const std::string path = dir.write("film.avi", "an earlier film");
    VideoExporter exporter(engine);
    ASSERT_TRUE(exporter.init(settings, path, W, H));
    // Files of this process may grow to 64 KiB only: the raw frames soon
    // pass that.
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // Passing the limit raises SIGXFSZ, which by default ends the process. Ignored, the write
    // fails with an error instead, which the exporter can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered, so the old value can be put back afterwards. A picture has
    // 3,072 pixels, so even at one byte each 22 of them would pass 65,536 bytes, well within the
    // 41 frames tried.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    ReportCapture capture(REPORT_LOAD);
    int failedAt = -1;
    // The loop notes the failing frame instead of asserting, so the limit and the signal handler
    // are restored before any check can leave the test.
    for (int k = 0; k < 41 && failedAt < 0; ++k)
    {
        render(topColour(k));
        if (!exporter.captureFrame(k))
            failedAt = k;
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_GT(failedAt, 0);
    EXPECT_TRUE(exporter.failed());
    // A failure is final: later captures and finish() return false too, but add no second report
    // to the one counted below.
    EXPECT_FALSE(exporter.captureFrame(failedAt + 1));
    EXPECT_FALSE(exporter.finish());
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_NE(ReportCapture::shown()[0].message.find("film.avi"), std::string::npos);
    EXPECT_EQ(readWholeFile(path), "an earlier film");
    EXPECT_TRUE(noPartFiles());
}

TEST_F(VideoExporterTest, EachEyeOfAStereoRecordingGoesIntoItsOwnFile)
{
    settings.VideoCompressor = compressorNumber("ffv1");
    const std::string name = dir / "film.avi";
    {
        // Both exporters read the same back buffer. The right picture is drawn over the left one
        // straight after its capture, so each capture must hold on to the picture of its own
        // moment.
        VideoExporter left(engine), right(engine);
        ASSERT_TRUE(left.init(settings, VideoExporter::eyeFileName(name, 0), W, H));
        ASSERT_TRUE(right.init(settings, VideoExporter::eyeFileName(name, 1), W, H));
        for (int k = 0; k < 3; ++k)
        {
            render(0xFFFF0000u);
            ASSERT_TRUE(left.captureFrame(k));
            render(0xFF00FF00u);
            ASSERT_TRUE(right.captureFrame(k));
        }
    }
    const auto leftPictures = testfiles::decodePictures(dir / "film_left.avi");
    const auto rightPictures = testfiles::decodePictures(dir / "film_right.avi");
    ASSERT_EQ(leftPictures.size(), 3u);
    ASSERT_EQ(rightPictures.size(), 3u);
    EXPECT_EQ(testfiles::pixelAt(leftPictures[2], W, 5, 5), 0xFFFF0000u);
    EXPECT_EQ(testfiles::pixelAt(rightPictures[2], W, 5, 5), 0xFF00FF00u);
}

TEST(VideoExporter, EyeFileNamesKeepFolderAndExtension)
{
    // The eye's suffix goes before the last dot of the file name: "a.b.avi" becomes
    // "a.b_left.avi". In "out.d/film" the dot belongs to the folder, so the suffix goes at the
    // very end.
    const struct
    {
        const char* name;
        const char* left;
        const char* right;
    } cases[] = {
        {"film.avi", "film_left.avi", "film_right.avi"},
        {"out/film.avi", "out/film_left.avi", "out/film_right.avi"},
        {"out.d/film", "out.d/film_left", "out.d/film_right"},
        {"C:\\videos\\a.b.avi", "C:\\videos\\a.b_left.avi", "C:\\videos\\a.b_right.avi"},
        {"film", "film_left", "film_right"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(VideoExporter::eyeFileName(c.name, 0), c.left);
        EXPECT_EQ(VideoExporter::eyeFileName(c.name, 1), c.right);
    }
}

TEST(VideoExporter, TheCompressorListIsNumberedInNameOrderAndStable)
{
    std::map<std::string, int> first, second;
    ASSERT_TRUE(listVideoCodecs(64, 48, first));
    ASSERT_TRUE(listVideoCodecs(64, 48, second));
    EXPECT_EQ(first, second);
    // Each one's number is its place among all installed ones, whatever
    // the size, so numbers grow with the names and may leave gaps.
    const std::vector<std::string>& installed = media::AviWriter::installedEncoders();
    int last = 0;
    // A std::map runs in name order, so comparing with the previous number is enough to show that
    // numbers grow with names. If the second of three installed encoders cannot do the size, the
    // numbers are 1 and 3.
    for (const auto& [name, number] : first)
    {
        EXPECT_GT(number, last) << name;
        // Stops the test here if the number is too large, as the next line uses it as an index;
        // numbers start at 1, places at 0.
        ASSERT_LE(size_t(number), installed.size()) << name;
        EXPECT_EQ(installed[size_t(number) - 1], name);
        last = number;
    }
    // The recordings above depend on these two encoders being listed.
    EXPECT_TRUE(first.count("ffv1"));
    EXPECT_TRUE(first.count("mjpeg"));
}
