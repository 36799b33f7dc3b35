/*
 * Plays short generated tunes through Music::open and run, pulls the mixed samples out of a test
 * rig and checks them by value. Loop tests look for the frame where the output starts repeating
 * itself, so they measure the length of a pass from the sound alone. Lookup tests use files of one
 * constant level, so that a single sample tells which file was opened. The remaining tests cover
 * files that cannot play, where open gives nothing and files exactly one report, and a device
 * without sound, where music still runs.
 */
#include "ReportCapture.h"
#include "SoundTestSupport.h"
#include "TestSupport.h"
#include "foundation/ArchiveFile.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "sound/Music.h"
#include "sound/NullSoundDevice.h"
#include "support/AudioTestFiles.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;

const char* const kCannotPlay = "Audio-Datei kann nicht geladen bzw. wiedergegeben werden.";

std::string str(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// The first frame from which `out` (stereo) repeats its first `probe`
// frames exactly, searched from `from`; -1 when it does not.
long repeatAt(const std::vector<int16_t>& out, long from, long probe)
{
    // Two samples make a frame, and f + probe <= frames keeps the comparison inside `out`. Start
    // above 0, since frame 0 trivially matches itself.
    const long frames = long(out.size() / 2);
    for (long f = from; f + probe <= frames; ++f)
        if (std::equal(out.begin(), out.begin() + 2 * probe, out.begin() + 2 * f))
            return f;
    return -1;
}

constexpr int kTuneFrames = 30000;

std::vector<int16_t> tune()
{
    return testfiles::tone(kTuneFrames, 2, 44100);
}

// Plays `file` as music for three passes and more, and checks that it
// starts over within `frameSize` frames of the tune's length, the same
// every pass.
void checkLoop(const char* name, const Bytes& file, long frameSize)
{
    TempDir dir;
    // Declared before the music, so the music is destroyed first, while the device it plays
    // through still exists.
    PullRig rig;
    auto music = Music::open(rig.device, nullptr, dir.write(name, str(file)).c_str());
    ASSERT_TRUE(music) << name;
    EXPECT_FALSE(music->isPlaying());
    ASSERT_TRUE(music->run());
    EXPECT_TRUE(music->isPlaying());
    EXPECT_TRUE(music->run()) << "running music runs on";
    // 95000 frames hold three full passes, so the 2000-frame probe at the start of the third still
    // fits when an mp3 pass runs 1152 frames long.
    const std::vector<int16_t> out = rig.pull(kTuneFrames * 3 + 5000, &music->channel());
    // The search begins at the earliest start allowed: frame 30000 for a wav, 29744 for an ogg,
    // 28848 for an mp3. With a frameSize of 0 only exactly 30000 passes. A result of -1 fails the
    // check and skips the next one.
    const long loop = repeatAt(out, kTuneFrames - frameSize, 2000);
    EXPECT_NEAR(double(loop), kTuneFrames, double(frameSize) + 0.5) << name;
    if (loop > 0)
    {
        // Searching from one frame early also catches a second pass that comes a frame too soon.
        EXPECT_EQ(repeatAt(out, 2 * loop - 1, 2000), 2 * loop) << name << ": every pass the same";
    }
    EXPECT_TRUE(music->stop());
    EXPECT_FALSE(music->isPlaying());
}
}

TEST(Music, AWavLoopsAtItsEnd)
{
    checkLoop("tune.wav", testfiles::wav(tune(), 2, 44100), 0);
}

TEST(Music, AnOggLoopsWithinAFrameOfItsEnd)
{
    checkLoop("tune.ogg", testfiles::ogg(tune(), 2, 44100), 256);
}

TEST(Music, AnMp3LoopsWithinAFrameOfItsEnd)
{
    std::string why;
    const Bytes mp3 = testfiles::mp3(tune(), 2, 44100, &why);
    // No mp3 data means that the encoder could not make any here; the test is then skipped with
    // its reason, not failed.
    if (mp3.empty())
        GTEST_SKIP() << why;
    checkLoop("tune.mp3", mp3, 1152);
}

TEST(Music, IsFoundInTheArchiveFirstThenOnDisk)
{
    TempDir dir;
    WorkingDir cwd(dir.path());
    const Bytes high = testfiles::wav(std::vector<int16_t>(2000, 1000), 2, 44100);
    const Bytes low = testfiles::wav(std::vector<int16_t>(2000, -1000), 2, 44100);
    {
        // The block ends the writer and its disk file before the archive is opened for reading.
        DiskFile disk("");
        ArchiveWriter writer(&disk);
        ASSERT_TRUE(writer.openArchive("content.sar"));
        writer.create("music\\tune.wav");
        writer.write(high.data(), uint32_t(high.size()));
        ASSERT_TRUE(writer.close());
        ASSERT_TRUE(writer.finish());
    }
    // The same name as the archive's entry but for case and slash, with the opposite level: -1000
    // in the first case would mean that the disk was searched first.
    dir.write("Music/Tune.wav", str(low));
    dir.write("Other/Only On Disk.WAV", str(low));
    DiskFile disk;
    ArchiveFile archive(&disk);
    ASSERT_TRUE(archive.openArchive("content.sar"));

    ReportCapture capture(1);
    struct Case
    {
        const char* name;
        int16_t level;
    } cases[] = {
        {"music\\tune.wav", 1000},             // the archive's entry
        {"other\\only on disk.wav", -1000},    // loose, through the name mapping
    };
    for (const Case& c : cases)
    {
        PullRig rig;
        auto music = Music::open(rig.device, &archive, c.name);
        ASSERT_TRUE(music) << c.name;
        music->run();
        EXPECT_EQ(rig.pull(10, &music->channel())[4], c.level) << c.name;
    }
    PullRig rig;
    // With no archive, the name that gave 1000 above has to reach the loose file.
    auto music = Music::open(rig.device, nullptr, (dir.path() + "/music/tune.wav").c_str());
    ASSERT_TRUE(music) << "on disk by the mapped name";
    music->run();
    EXPECT_EQ(rig.pull(10, &music->channel())[4], -1000);
    // The streamed text is evaluated only on failure, so shown()[0] is not touched when the list
    // is empty.
    EXPECT_TRUE(ReportCapture::shown().empty()) << ReportCapture::shown()[0].message;
}

TEST(Music, AFileThatDoesNotPlayIsReported)
{
    TempDir dir;
    const std::string garbage = dir.write("noise.mp3", std::string(5000, 'x'));
    const std::string empty = dir.write("empty.ogg", "");
    // mp3 frames whose sound is all damage: the file opens and gives nothing.
    std::string frame = {'\xFF', '\xFB', '\x90', '\x64'};
    // Four header bytes and 413 more make frames of 417 bytes, laid end to end 40 times.
    frame.append(413, '\xFF');
    std::string frames;
    for (int i = 0; i < 40; ++i)
        frames += frame;
    const std::string damaged = dir.write("damaged.mp3", frames);
    struct Case
    {
        // The name is both the path to open and the text expected in quotes. An empty cause stands
        // for wording that is the decoder's own, of which only the presence is checked.
        std::string name, cause;
    };
    for (const Case& c : {Case{dir / "missing.mp3", "not found"}, Case{empty, "it is empty"}, Case{garbage, ""},
                          Case{damaged, "it holds no sound that can be decoded"}, Case{"", "no file name"}})
    {
        ReportCapture capture(1);
        PullRig rig;
        EXPECT_FALSE(Music::open(rig.device, nullptr, c.name.c_str())) << c.name;
        ASSERT_EQ(ReportCapture::shown().size(), 1u) << c.name;
        // The message, then the file and why on a line of their own.
        const std::string& message = ReportCapture::shown()[0].message;
        const std::string named = std::string(kCannotPlay) + "\n\"" + c.name + "\": ";
        EXPECT_EQ(message.substr(0, named.size()), named);
        if (!c.cause.empty())
        {
            EXPECT_EQ(message, named + c.cause);
        }
        else
        {
            EXPECT_GT(message.size(), named.size()) << "the decoder's reason";
        }
        EXPECT_EQ(ReportCapture::shown()[0].caption, "Error");
    }
}

TEST(Music, IsSilentWithoutASoundDevice)
{
    TempDir dir;
    const std::string file = dir.write("tune.wav", str(testfiles::wav(testfiles::tone(1000, 2, 44100), 2, 44100)));
    NullSoundDevice device;
    auto music = Music::open(device, nullptr, file.c_str());
    ASSERT_TRUE(music);
    EXPECT_TRUE(music->run());
    // Checked after run, so even running music leaves nothing in the device's own list.
    EXPECT_TRUE(device.channels.empty()) << "the music owns its channel";
}
