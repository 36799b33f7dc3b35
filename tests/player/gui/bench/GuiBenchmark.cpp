#include "HeadlessEngine.h"
#include "platform/gfx/Device.h"
#include "player/LocalizedString.h"
#include "player/gui/Gui.h"
#include "player/gui/GuiControlStatic.h"
#include "player/gui/GuiDialog.h"
#include "player/gui/PlayerWindows.h"
#include "player/gui/StatisticsText.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
// The player's panels on a 1024 × 768 screen: help and info shown, the
// statistics text filled in.
struct Panels
{
    HeadlessEngine headless{1, 1024, 768};
    std::unique_ptr<Gui> gui;

    Panels()
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        if (!headless.ready())
            return;
        gui = std::make_unique<Gui>(headless.engine.get(), nullptr);
        GuiDialog* help = createHelpWindow(*gui, LANGUAGE_GERMAN);
        GuiControlStatic* text = nullptr;
        GuiDialog* info = createInfoWindow(*gui, LANGUAGE_GERMAN, &text, help);
        help->setVisible(true);
        info->setVisible(true);
        StatisticsValues v;
        v.cameraNumber = 3;
        v.cameraName = "Camera";
        v.time = 12.345;
        v.polygons = 123456;
        v.fps = 59.9;
        v.frameStart = 1.0;
        std::string s;
        formatStatistics(v, LANGUAGE_GERMAN, s);
        text->setCaption(s.c_str());
    }

    gfx::Device& device() { return *headless.engine->d3ddevice; }
};

// `Gui::render` of the help and info panels, the driver included: every
// 64 frames are presented outside the measurement, so that the software
// rasteriser's queue does not grow without bound.
void guiRenderHelpAndInfo(benchmark::State& state)
{
    Panels p;
    if (!p.gui)
    {
        state.SkipWithError("no headless device");
        return;
    }
    p.gui->render(0.0);
    int64_t n = 0;
    for (auto _ : state)
    {
        p.gui->render(0.0);
        if (++n % 64 == 0)
        {
            state.PauseTiming();
            p.device().present();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(guiRenderHelpAndInfo)->Unit(benchmark::kMicrosecond);

// The same with the device lost, where draws return before reaching GL:
// the overlay's own share (layout, states, vertices).
void guiRenderHelpAndInfoWithoutDriver(benchmark::State& state)
{
    Panels p;
    if (!p.gui)
    {
        state.SkipWithError("no headless device");
        return;
    }
    p.gui->render(0.0);
    p.device().forceDeviceLoss();
    for (auto _ : state)
        p.gui->render(0.0);
}
BENCHMARK(guiRenderHelpAndInfoWithoutDriver)->Unit(benchmark::kMicrosecond);

// The statistics text of one frame, German with the frame line. The
// formatting itself allocates nothing (to_chars, texts from the table); the
// counter shows how often the text needed a new buffer once warm.
void statisticsText(benchmark::State& state)
{
    StatisticsValues v;
    v.cameraNumber = 12;
    v.cameraName = "Kamera Nord";
    v.polygons = 1234567;
    v.frameStart = 1.0;
    std::string out;
    formatStatistics(v, LANGUAGE_GERMAN, out);
    const char* buffer = out.data();
    long newBuffers = 0;
    double t = 0.0;
    for (auto _ : state)
    {
        v.time = t;
        v.fps = 60.0 - t * 0.001;
        t += 1.0 / 60.0;
        formatStatistics(v, LANGUAGE_GERMAN, out);
        newBuffers += out.data() != buffer;
        buffer = out.data();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["newBuffers"] = benchmark::Counter(double(newBuffers));
}
BENCHMARK(statisticsText);
}

BENCHMARK_MAIN();
