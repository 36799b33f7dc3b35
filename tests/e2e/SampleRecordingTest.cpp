#include "RecordedFrame.h"

#include "TestSupport.h"
#include "foundation/Report.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/MediaInput.h"
#include "platform/media/VideoDecoder.h"
#include "player/ProjectSettings.h"
#include "player/Demo.h"
#include "player/RunPlayer.h"
#include "player/export/SoundRecording.h"
#include "player/export/VideoExporter.h"
#include "render/Display.h"
#include "render/DisplaySettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// The sample presentation (build/demo.sar) played by the whole player,
// headless, recorded at 160 × 120 and 5 frames a second, and checked for
// facts that hold whatever the pixels exactly are: how many frames, white
// centres where the script flashes, a lit picture in every scene, black at
// the end, and no report on the way.
namespace
{
constexpr int W = 160, H = 120, FPS = 5;

// Times (seconds) the sample's script gives for a keyword, with the
// keyword's first argument (0 when it has none).
struct Timed
{
    double time = 0;
    double argument = 0;
};

std::vector<Timed> scriptTimes(const std::string& keyword)
{
    std::ifstream in(GLIM_SAMPLE_SCRIPT);
    std::vector<Timed> found;
    std::string line;
    while (std::getline(in, line))
    {
        int minutes = 0;
        double seconds = 0;
        char word[64] = {};
        double argument = 0;
        const int n = std::sscanf(line.c_str(), "%d:%lf %63s %lf", &minutes, &seconds, word, &argument);
        if (n >= 3 && keyword == word)
            found.push_back({minutes * 60.0 + seconds, n == 4 ? argument : 0.0});
    }
    return found;
}

// The recorded frame showing presentation time `seconds`.
int frameAt(double seconds)
{
    return int(std::lround(seconds * FPS));
}

// Every scene of the sample while it is fully in view: after fades in,
// before fades out.
struct SceneSpan
{
    const char* scene;
    double from, to;
};
const SceneSpan SCENE_SPANS[] = {
    {"title", 1.6, 6.0}, {"hall", 6.8, 16.0}, {"monitor", 17.6, 21.6}, {"tunnel", 23.2, 30.4}, {"credits", 32.4, 33.6},
};

class SampleRecordingTest : public ::testing::Test
{
protected:
    TempDir dir;
    ScopedEnv user{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv machine{"XDG_CONFIG_DIRS", dir / "config"};
    WorkingDir cwd{dir.path()};
    std::optional<std::string> failure;
    std::function<void(ProjectSettings&)> project;
    // The mix as the recording's mixer made it.
    std::vector<int16_t> mix;
    std::string end = "40";

    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(GLIM_SAMPLE_ARCHIVE)) << GLIM_SAMPLE_ARCHIVE; }

    // Records the sample from 0 to 40 s (past its end) into `video`.
    int record(const std::string& video, int codec)
    {
        PlayerRun run;
        run.setup = [this](Display& display, ProjectSettings& settings, SetupChoice) {
            DisplaySettings& s = *display.settings;
            s.windowed = 1;
            s.windowWidth = W;
            s.windowHeight = H;
            display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, true);
            if (project)
                project(settings);
            return SetupOutcome::Play;
        };
        run.showFailure = [this](const std::string& text, const std::string&) { failure = text; };
        run.started = [this](Demo& demo, Display&) {
            if (demo.soundRecording)
                demo.soundRecording->tap = [this](const int16_t* samples, int frames) {
                    mix.insert(mix.end(), samples, samples + size_t(frames) * 2);
                };
        };
        std::ostringstream out;
        run.out = &out;
        run.logFile = dir / "player.log";
        const std::vector<std::string> args = {"glimmerhold", "-nosetup", "-s",   GLIM_SAMPLE_ARCHIVE,
                                               "-video",      video,      "-codec", std::to_string(codec),
                                               "-fps",        std::to_string(FPS),  "-start", "0", "-end", end};
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        return runPlayer(int(argv.size()), argv.data(), run);
    }

    // The lines of the run's log that tell of something going wrong.
    std::string complaintsInLog() const
    {
        std::ifstream in(dir / "player.log");
        std::string line, complaints;
        for (const char* word : {"rror", "ailed", "not found", "nicht", "annot", "invalid", "Invalid"})
        {
            in.clear();
            in.seekg(0);
            while (std::getline(in, line))
                if (line.find(word) != std::string::npos)
                    complaints += line + "\n";
        }
        return complaints;
    }

    // The number of frames the recording holds: from 0 s to "stopdemo",
    // whose frame is still drawn.
    static int expectedFrames()
    {
        const std::vector<Timed> stops = scriptTimes("stopdemo");
        return stops.empty() ? -1 : frameAt(stops.front().time) + 1;
    }
};

std::string bmpName(const std::string& prefix, int frame)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", frame);
    return prefix + digits + ".bmp";
}

// The frames of a flash: its brightest moment, half its length after its
// start, and the frames either side of it.
bool nearFlash(int frame, const std::vector<Timed>& flashes)
{
    for (const Timed& f : flashes)
        if (std::abs(frame - frameAt(f.time + f.argument / 2)) <= 1)
            return true;
    return false;
}
}  // namespace

TEST_F(SampleRecordingTest, BmpRecordingShowsEveryScene)
{
    const std::string prefix = dir / "frames/f";
    std::filesystem::create_directories(dir / "frames");
    ASSERT_EQ(record(prefix, 0), 0) << failure.value_or("");
    EXPECT_FALSE(failure) << *failure;
    EXPECT_EQ(complaintsInLog(), "");

    // The frame count.
    const int frames = expectedFrames();
    ASSERT_GT(frames, 0);
    std::vector<RecordedFrame> recorded(static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k)
    {
        ASSERT_TRUE(recorded[size_t(k)].loadBmp(bmpName(prefix, k))) << k;
        ASSERT_EQ(recorded[size_t(k)].width, W);
        ASSERT_EQ(recorded[size_t(k)].height, H);
    }
    EXPECT_FALSE(std::filesystem::exists(bmpName(prefix, frames)));

    // White centres at the flashes' peaks, which the script puts on frames.
    const std::vector<Timed> flashes = scriptTimes("flash");
    ASSERT_GE(flashes.size(), 8u);
    for (const Timed& flash : flashes)
    {
        const double peak = flash.time + flash.argument / 2;
        EXPECT_NEAR(peak * FPS, std::round(peak * FPS), 1e-6) << "flash at " << flash.time;
        const int k = frameAt(peak);
        ASSERT_LT(k, frames);
        EXPECT_GE(recorded[size_t(k)].centreMinimum(), 230) << "flash at " << flash.time << ", frame " << k;
    }

    // A lit picture with something to see in every frame of each scene.
    for (const SceneSpan& span : SCENE_SPANS)
        for (int k = frameAt(span.from); k < frameAt(span.to); ++k)
        {
            if (nearFlash(k, flashes))
                continue;
            const RecordedFrame& f = recorded[size_t(k)];
            EXPECT_GE(f.shareBrighterThan(40), 0.02) << span.scene << ", frame " << k;
            EXPECT_GE(f.luminanceDeviation(), 8.0) << span.scene << ", frame " << k;
            EXPECT_LT(f.meanLuminance(), 200.0) << span.scene << ", frame " << k;
        }

    // Black at the end.
    EXPECT_LE(recorded.back().maximum(), 8);
}

// Loudness in dB of full scale of samples [from, to) of interleaved stereo.
double loudness(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from * 2; i < to * 2 && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / double(std::max<size_t>(1, (to - from) * 2)));
    return 20 * std::log10(std::max(rms, 1e-3) / 32768.0);
}

TEST_F(SampleRecordingTest, AviRecordingHoldsTheFramesAndTheWholeSound)
{
    // The compressors by name, at the recording's size, as a user finds them.
    std::map<std::string, int> codecs;
    ASSERT_TRUE(listVideoCodecs(W, H, codecs));
    // The whole presentation, which ends at 36 s.
    end = "36";
    for (const char* codec : {"ffv1", "mjpeg"})
    {
        SCOPED_TRACE(codec);
        ASSERT_TRUE(codecs.count(codec));
        mix.clear();
        const std::string path = dir / (std::string(codec) + ".avi");
        ASSERT_EQ(record(path, codecs[codec]), 0) << failure.value_or("");
        EXPECT_FALSE(failure) << *failure;
        EXPECT_EQ(complaintsInLog(), "");

        auto bytes = std::make_shared<std::vector<uint8_t>>();
        {
            std::ifstream in(path, std::ios::binary);
            bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ASSERT_FALSE(bytes->empty());
        std::string error;

        auto video = media::VideoDecoder::open(media::MediaInput::open(media::memoryInput(bytes), path, &error), &error);
        ASSERT_TRUE(video) << error;
        EXPECT_EQ(video->width(), W);
        EXPECT_EQ(video->height(), H);
        EXPECT_DOUBLE_EQ(video->frameRate(), double(FPS));
        int frames = 0;
        media::VideoFrame picture;
        while (video->read(picture))
        {
            EXPECT_EQ(picture.number, frames);
            ++frames;
        }
        // The end time comes before "stopdemo" can run: 36 s of frames.
        EXPECT_EQ(frames, 36 * FPS);

        // The sound: as long as the video to the sample, and the mix itself.
        auto audio = media::AudioDecoder::open(media::MediaInput::open(media::memoryInput(bytes), path, &error),
                                               44100, 2, &error);
        ASSERT_TRUE(audio) << error;
        std::vector<int16_t> sound;
        std::vector<int16_t> block(4096 * 2);
        for (int got; (got = audio->read(block.data(), 4096)) > 0;)
            sound.insert(sound.end(), block.begin(), block.begin() + got * 2);
        EXPECT_EQ(sound.size() / 2, size_t(frames) * 44100 / FPS);
        ASSERT_EQ(mix.size(), sound.size());
        int loudSeconds = 0;
        for (size_t second = 0; second < 36; ++second)
        {
            const double heard = loudness(mix, second * 44100, (second + 1) * 44100);
            const double recorded = loudness(sound, second * 44100, (second + 1) * 44100);
            EXPECT_NEAR(recorded, heard, 1.0) << "second " << second;
            loudSeconds += heard > -40 ? 1 : 0;
        }
        // The tune plays through the show (it was missing from the file once).
        EXPECT_GE(loudSeconds, 30);
    }
}
