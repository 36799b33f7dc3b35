#include "HeadlessEngine.h"
#include "TestSupport.h"
#include "platform/gfx/Device.h"
#include "player/ProjectSettings.h"
#include "scene/Meta.h"
#include "platform/gfx/GfxTypes.h"
#include "player/Demo.h"
#include "player/RunPlayer.h"
#include "render/Display.h"
#include "render/DisplaySettings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

// The player's start-up at 640 × 480 on the headless device: from the call
// of `runPlayer` to the end of the first frame of a tiny script (settings,
// display, windows, effects, resources, loading screen, script, one frame).

namespace
{
void StartupToFirstFrame(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    TempDir dir;
    ScopedEnv user{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv machine{"XDG_CONFIG_DIRS", dir / "config"};
    dir.write("content/scene.scr", "0:00.000 disablelogos 1\n");
    WorkingDir cwd{dir / "content"};

    using Clock = std::chrono::steady_clock;
    Clock::time_point start, firstFrame;
    PlayerRun run;
    run.setup = [](Display& display, ProjectSettings&, SetupChoice) {
        DisplaySettings& s = *display.settings;
        s.windowed = 1;
        s.windowWidth = 640;
        s.windowHeight = 480;
        display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, true);
        return SetupOutcome::Play;
    };
    run.afterFrame = [&](Demo& demo, Display&) {
        firstFrame = Clock::now();
        demo.quit = true;
    };
    const char* argv[] = {"glimmerhold", "-nosetup"};
    for (auto _ : state)
    {
        start = Clock::now();
        if (runPlayer(2, argv, run) != 0)
        {
            state.SkipWithError("the run failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(firstFrame - start).count());
    }
}
BENCHMARK(StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Frames of an empty meta under the recording clock with the capture
// switched off: what the player's own frame costs (items per second are
// frames per second).
void RecordingFramesOfAnEmptyMeta(benchmark::State& state)
{
    HeadlessEngine headless(1, 640, 480);
    if (!headless.ready())
    {
        state.SkipWithError("no device");
        return;
    }
    Engine& engine = *headless.engine;
    engine.d3ddevice->setVerticalSync(false);
    Demo demo(&engine);
    ProjectSettings settings;
    const std::string prefix(1, 'f');
    settings.VideoFile.emplace(prefix);
    settings.VideoFps = 25;
    settings.VideoEndTime = 1 << 30;
    demo.bmpPrefix[0].assign(prefix);
    demo.captureEnabled = false;
    demo.metas.push_back(std::make_unique<Meta>("m", &engine));
    demo.activeMeta = demo.metas.back().get();
    demo.activeMeta->activate(nullptr);
    for (auto _ : state)
        demo.frame(settings);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RecordingFramesOfAnEmptyMeta)->UseRealTime()->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
