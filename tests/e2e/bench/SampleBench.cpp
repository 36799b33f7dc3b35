#include "TestSupport.h"
#include "platform/gfx/GfxTypes.h"
#include "player/Demo.h"
#include "player/ProjectSettings.h"
#include "player/RunPlayer.h"
#include "render/Display.h"
#include "render/DisplaySettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

// The sample presentation (build/demo.sar) on the headless device at
// 640 × 480: how long the player takes from its start to the end of the
// first frame, and how long its frames take over the whole show.

namespace
{
using Clock = std::chrono::steady_clock;

struct SampleRun
{
    TempDir dir;
    ScopedEnv user{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv machine{"XDG_CONFIG_DIRS", dir / "config"};
    WorkingDir cwd{dir.path()};
    PlayerRun run;

    SampleRun()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        run.setup = [](Display& display, ProjectSettings&, bool) {
            DisplaySettings& s = *display.settings;
            s.windowed = 1;
            s.windowWidth = 640;
            s.windowHeight = 480;
            display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, true);
            return SetupOutcome::Play;
        };
        run.showFailure = [](const std::string&, const std::string&) {};
        run.logFile = dir / "player.log";
    }

    int play(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"glimmerhold", "-nosetup", "-s", GLIM_SAMPLE_ARCHIVE});
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        return runPlayer(int(argv.size()), argv.data(), run);
    }
};

void SampleStartupToFirstFrame(benchmark::State& state)
{
    SampleRun sample;
    Clock::time_point firstFrame;
    sample.run.afterFrame = [&](Demo& demo, Display&) {
        firstFrame = Clock::now();
        demo.quit = true;
    };
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        if (sample.play({}) != 0)
        {
            state.SkipWithError("the run failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(firstFrame - start).count());
    }
}
BENCHMARK(SampleStartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole show under the recording clock at 60 frames a second with the
// capture switched off, so frames follow each other as fast as they render;
// counters give the mean and the 99th percentile frame time (ms) and the
// mean frames per second.
void SampleFrames(benchmark::State& state)
{
    SampleRun sample;
    std::vector<double> times;
    Clock::time_point last;
    sample.run.started = [&](Demo& demo, Display&) {
        demo.captureEnabled = false;
        last = Clock::now();
    };
    sample.run.afterFrame = [&](Demo&, Display&) {
        const Clock::time_point now = Clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    };
    for (auto _ : state)
    {
        times.clear();
        if (sample.play({"-video", sample.dir / "f", "-fps", "60", "-start", "0", "-end", "40"}) != 0)
        {
            state.SkipWithError("the run failed");
            break;
        }
    }
    if (times.empty())
        return;
    double sum = 0;
    for (double t : times)
        sum += t;
    std::sort(times.begin(), times.end());
    const double mean = sum / double(times.size());
    state.counters["frames"] = double(times.size());
    state.counters["mean_ms"] = mean;
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["fps"] = 1000.0 / mean;
}
BENCHMARK(SampleFrames)->Unit(benchmark::kSecond)->Iterations(1);
}  // namespace

BENCHMARK_MAIN();
