#include "RecordingFixture.h"
#include "foundation/Report.h"
#include "player/export/SoundRecording.h"
#include "support/AudioTestFiles.h"
#include "support/VideoTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The sound of a recording, end to end and in-process: a presentation made
// by the test plays a WAV of clicks at known sample offsets (as the script's
// tune, or as the project's audio file) beside a scene whose object hums,
// and every click must land in the recording's sound at its presentation
// time less the start time, to the sample, whatever the frame rate.
namespace
{
constexpr int W = 32, H = 24;
constexpr int RATE = 44100;
// The clicks of clicks.wav, in samples from its start; the file is 3 s long.
const int64_t CLICKS[] = {0, 1000, 30001, 44107, 70001, 100000};
constexpr int64_t CLICKS_LENGTH = 3 * RATE;
constexpr int16_t CLICK = 30000;
// The tune starts at 0.5 s of the presentation.
constexpr int64_t TUNE_START = RATE / 2;

std::string clicksWav()
{
    std::vector<int16_t> samples(size_t(CLICKS_LENGTH) * 2, 0);
    for (int64_t at : CLICKS)
        samples[size_t(at) * 2] = samples[size_t(at) * 2 + 1] = CLICK;
    const std::vector<uint8_t> wav = testfiles::wav(samples, 2, RATE);
    return std::string(wav.begin(), wav.end());
}

// A quiet mono hum for the object's sound: far below the clicks.
std::string humWav()
{
    std::vector<int16_t> samples(RATE);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(std::lrint(1000 * std::sin(2 * M_PI * 220.0 * double(i) / RATE)));
    const std::vector<uint8_t> wav = testfiles::wav(samples, 1, RATE);
    return std::string(wav.begin(), wav.end());
}

// An mp3 file whose frames hold nothing the decoder can read: it opens as
// mp3, and no sound comes out of it.
std::string undecodableMp3()
{
    std::string frame = {'\xFF', '\xFB', '\x90', '\x64'};
    frame.append(413, '\xFF');
    std::string file;
    for (int i = 0; i < 40; ++i)
        file += frame;
    return file;
}

const char* const kSpeakerScene = "LWSC\n3\n\nAddNullObject Speaker\n// sound hum.wav\n"
                                   "\nAddCamera\nCameraMotion\nNumChannels 0\n";

// The clicks' samples in a recording from `start` seconds: the tune begins
// at `tuneStart` and repeats when it loops, until `length` samples.
std::vector<int64_t> expectedClicks(int64_t tuneStart, bool loops, int start, int64_t length)
{
    std::vector<int64_t> at;
    for (int64_t pass = 0; pass == 0 || (loops && tuneStart + pass * CLICKS_LENGTH < start * RATE + length); ++pass)
        for (int64_t click : CLICKS)
        {
            const int64_t sample = tuneStart + pass * CLICKS_LENGTH + click - int64_t(start) * RATE;
            if (sample >= 0 && sample < length)
                at.push_back(sample);
        }
    return at;
}

// Where the left channel of interleaved stereo sound is as loud as a click.
std::vector<int64_t> clicksIn(const std::vector<int16_t>& sound)
{
    std::vector<int64_t> at;
    for (size_t i = 0; i < sound.size() / 2; ++i)
        if (sound[2 * i] > 15000)
            at.push_back(int64_t(i));
    return at;
}

// The loudest sample of the left channel between the clicks.
int humPeak(const std::vector<int16_t>& sound)
{
    int peak = 0;
    for (size_t i = 0; i < sound.size() / 2; ++i)
        if (sound[2 * i] <= 15000)
            peak = std::max(peak, std::abs(int(sound[2 * i])));
    return peak;
}

std::string bmpNameOf(const std::string& prefix, int64_t frame)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(frame));
    return prefix + digits + ".bmp";
}

std::vector<int16_t> wavSamples(const std::string& file)
{
    if (file.size() < 44 || file.substr(0, 4) != "RIFF" || file.substr(36, 4) != "data")
        return {};
    std::vector<int16_t> samples((file.size() - 44) / 2);
    std::memcpy(samples.data(), file.data() + 44, samples.size() * 2);
    return samples;
}

class RecordingSound : public RecordingFixture
{
protected:
    void SetUp() override
    {
        width = W;
        height = H;
        frameLimit = 1000;
    }

    void archive(const std::string& script)
    {
        RecordingFixture::archive(script, {{"speaker.mts", "speaker.lws\n"},
                                           {"speaker.lws", kSpeakerScene},
                                           {"clicks.wav", clicksWav()},
                                           {"hum.wav", humWav()}});
    }

    int record(const std::string& name, int codec, int fps, int start)
    {
        return RecordingFixture::record({"-video", name, "-codec", std::to_string(codec), "-fps", std::to_string(fps),
                                         "-start", std::to_string(start), "-end", "60"});
    }
};

const char* const kTuneScript = "0:00.000 loadmetascript speaker.mts\n"
                                "0:00.000 activemeta speaker.mts\n"
                                "0:00.000 clear speaker 3 0xFF000000\n"
                                "0:00.000 start speaker\n"
                                "0:00.000 disablelogos 1\n"
                                "0:00.500 playoggonce clicks.wav\n"
                                "0:04.000 stopdemo\n";

// The same show with the clicks as the project's music, which starts with the first scene.
const char* const kMusicScript = "0:00.000 loadmetascript speaker.mts\n"
                                 "0:00.000 activemeta speaker.mts\n"
                                 "0:00.000 clear speaker 3 0xFF000000\n"
                                 "0:00.500 start speaker\n"
                                 "0:00.500 disablelogos 1\n"
                                 "0:04.000 stopdemo\n";

struct ClickCase
{
    int fps;
    int start;
};
const ClickCase CLICK_CASES[] = {{7, 0}, {30, 0}, {7, 2}, {30, 2}};

// The frames a recording from `start` to the "stopdemo" at 4 s holds, and its sound.
int64_t framesOf(const ClickCase& c)
{
    return int64_t(4 - c.start) * c.fps + 1;
}
int64_t soundOf(const ClickCase& c)
{
    return framesOf(c) * RATE / c.fps;
}
}  // namespace

TEST_F(RecordingSound, TheScriptsTuneLandsToTheSampleInTheAvi)
{
    archive(kTuneScript);
    const int ffv1 = compressor("ffv1");
    ASSERT_GT(ffv1, 0);
    for (const ClickCase& c : CLICK_CASES)
    {
        SCOPED_TRACE(testing::Message() << "fps " << c.fps << ", start " << c.start);
        const std::string path = dir / "clicks.avi";
        ASSERT_EQ(record(path, ffv1, c.fps, c.start), 0) << failure.value_or("");
        const testfiles::AviFacts facts = testfiles::probeAvi(path);
        EXPECT_EQ(facts.videoPackets, framesOf(c));
        EXPECT_EQ(facts.audioCodec, "pcm_s16le");
        EXPECT_EQ(facts.audioRate, RATE);
        ASSERT_EQ(facts.audioChannels, 2);
        EXPECT_EQ(int64_t(facts.audio.size() / 2), soundOf(c));
        EXPECT_EQ(clicksIn(facts.audio), expectedClicks(TUNE_START, false, c.start, soundOf(c)));
        // The object's hum is in the mix too.
        EXPECT_GT(humPeak(facts.audio), 500);
        EXPECT_LE(humPeak(facts.audio), 1100);
    }
}

TEST_F(RecordingSound, TheProjectsMusicLandsToTheSampleAndLoops)
{
    archive(kMusicScript);
    audioFile = "clicks.wav";
    const int mjpeg = compressor("mjpeg");
    ASSERT_GT(mjpeg, 0);
    for (const ClickCase& c : {CLICK_CASES[0], CLICK_CASES[3]})
    {
        SCOPED_TRACE(testing::Message() << "fps " << c.fps << ", start " << c.start);
        const std::string path = dir / "music.avi";
        ASSERT_EQ(record(path, mjpeg, c.fps, c.start), 0) << failure.value_or("");
        const testfiles::AviFacts facts = testfiles::probeAvi(path);
        ASSERT_EQ(int64_t(facts.audio.size() / 2), soundOf(c));
        EXPECT_EQ(clicksIn(facts.audio), expectedClicks(TUNE_START, true, c.start, soundOf(c)));
    }
}

// The project's music is needed to record as it is to play: music that
// cannot be read, or holds nothing to decode, ends the run with its report
// before anything is written, a file or a file for each eye.
TEST_F(RecordingSound, MusicThatCannotBePlayedEndsTheRecordingAsItEndsPlaying)
{
    RecordingFixture::archive(kMusicScript, {{"speaker.mts", "speaker.lws\n"},
                                             {"speaker.lws", kSpeakerScene},
                                             {"hum.wav", humWav()},
                                             {"tune.mp3", undecodableMp3()}});
    const struct
    {
        const char* music;
        const char* why;
        bool stereo;
    } cases[] = {{"nosuch.wav", "not found", false},
                 {"tune.mp3", "it holds no sound that can be decoded", false},
                 {"nosuch.wav", "not found", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.music + std::string(c.stereo ? ", stereo" : ""));
        audioFile = c.music;
        stereo = c.stereo;
        for (const std::vector<std::string>& video :
             {std::vector<std::string>{"-video", "f", "-fps", "7"},
              std::vector<std::string>{"-video", "f.avi", "-codec", std::to_string(compressor("ffv1")), "-fps", "7"}})
        {
            SCOPED_TRACE(video[1]);
            ASSERT_EQ(RecordingFixture::record(video), 1);
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->find(std::string("Audio-Datei kann nicht geladen bzw. wiedergegeben werden.\n\"") +
                                    c.music + "\": " + c.why),
                      0u)
                << *failure;
            EXPECT_EQ(frames, 0);
            std::vector<std::string> written;
            for (const auto& entry : std::filesystem::directory_iterator("."))
                written.push_back(entry.path().filename());
            std::sort(written.begin(), written.end());
            EXPECT_EQ(written, (std::vector<std::string>{".keep", "demo.sar"}));
        }
    }
}

TEST_F(RecordingSound, ABmpSequenceGetsItsSoundAsAWavBesideIt)
{
    archive(kTuneScript);
    const ClickCase c{7, 2};
    ASSERT_EQ(record("f.bmp", 0, c.fps, c.start), 0) << failure.value_or("");
    EXPECT_TRUE(std::filesystem::exists("f0000.bmp"));
    EXPECT_TRUE(std::filesystem::exists(bmpNameOf("f", framesOf(c) - 1)));
    const std::vector<int16_t> sound = wavSamples(readWholeFile("f.wav"));
    EXPECT_EQ(int64_t(sound.size() / 2), soundOf(c));
    EXPECT_EQ(clicksIn(sound), expectedClicks(TUNE_START, false, c.start, soundOf(c)));
    EXPECT_FALSE(std::filesystem::exists("f.wav.part"));
}

TEST_F(RecordingSound, AStereoRecordingPutsTheSoundInBothFiles)
{
    archive(kTuneScript);
    stereo = true;
    const ClickCase c{30, 0};
    ASSERT_EQ(record("f.bmp", 0, c.fps, c.start), 0) << failure.value_or("");
    for (const char* eye : {"f_left", "f_right"})
    {
        SCOPED_TRACE(eye);
        EXPECT_TRUE(std::filesystem::exists(bmpNameOf(eye, framesOf(c) - 1)));
        const std::vector<int16_t> sound = wavSamples(readWholeFile(std::string(eye) + ".wav"));
        EXPECT_EQ(int64_t(sound.size() / 2), soundOf(c));
        EXPECT_EQ(clicksIn(sound), expectedClicks(TUNE_START, false, c.start, soundOf(c)));
    }
    const int ffv1 = compressor("ffv1");
    ASSERT_EQ(record(dir / "content/film.avi", ffv1, c.fps, c.start), 0) << failure.value_or("");
    for (const char* file : {"film_left.avi", "film_right.avi"})
    {
        SCOPED_TRACE(file);
        const testfiles::AviFacts facts = testfiles::probeAvi(file);
        EXPECT_EQ(facts.videoPackets, framesOf(c));
        EXPECT_EQ(clicksIn(facts.audio), expectedClicks(TUNE_START, false, c.start, soundOf(c)));
    }
}

TEST_F(RecordingSound, APresentationThatPlaysNoSoundGetsNoSoundtrack)
{
    archive("0:00.000 createmeta m\n0:00.000 activemeta m\n0:00.000 createscene s\n0:00.000 start s\n"
            "0:01.000 stopdemo\n");
    ASSERT_EQ(record(dir / "content/silent.avi", compressor("ffv1"), 10, 0), 0) << failure.value_or("");
    const testfiles::AviFacts facts = testfiles::probeAvi("silent.avi");
    EXPECT_EQ(facts.videoPackets, 11);
    EXPECT_EQ(facts.audioCodec, "");
    ASSERT_EQ(record("g", 0, 10, 0), 0) << failure.value_or("");
    EXPECT_TRUE(std::filesystem::exists("g0010.bmp"));
    EXPECT_FALSE(std::filesystem::exists("g.wav"));
    EXPECT_FALSE(std::filesystem::exists("g.wav.part"));
}

TEST_F(RecordingSound, AShowWhoseOnlyTuneCannotBePlayedGetsNoSoundtrack)
{
    // The script's tune: scripts play no mp3, and the show goes on in silence.
    RecordingFixture::archive("0:00.000 createmeta m\n0:00.000 activemeta m\n0:00.000 createscene s\n"
                              "0:00.000 start s\n0:00.000 playmp3 tune.mp3\n0:01.000 stopdemo\n",
                              {{"tune.mp3", undecodableMp3()}});
    lastError = "";
    std::string said;
    ASSERT_EQ(recordSaying({"-video", "silent.avi", "-codec", std::to_string(compressor("ffv1")), "-fps", "10"}, said),
              0)
        << failure.value_or("");
    EXPECT_EQ(said, "Recorded 11 frames: \"silent.avi\"\n");
    const testfiles::AviFacts facts = testfiles::probeAvi("silent.avi");
    EXPECT_EQ(facts.videoPackets, 11);
    EXPECT_EQ(facts.audioCodec, "");
    // A script's mp3 tune is known not to play: nothing is reported.
    EXPECT_EQ(std::string(lastError.c_str()).find("Audio-Datei"), std::string::npos) << lastError.c_str();
    ASSERT_EQ(recordSaying({"-video", "g", "-fps", "10"}, said), 0) << failure.value_or("");
    EXPECT_EQ(said, "Recorded 11 frames: \"g0000.bmp\" … \"g0010.bmp\"\n");
    EXPECT_FALSE(std::filesystem::exists("g.wav"));
    EXPECT_FALSE(std::filesystem::exists("g.wav.part"));
}
