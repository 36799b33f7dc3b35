#include "HeadlessEngine.h"
#include "player/LoadingScreen.h"
#include "render/textures/Image.h"
#include "render/textures/ImageTexture.h"

#include <benchmark/benchmark.h>

#include <memory>

// The loading screen at 640 × 480 on the headless device: one redraw with a
// picture the size of the player's own (pumping, drawing and presenting), and
// a loader's burst of 10 000 progress reports on the real clock, which only
// redraws when the display could show it.

namespace
{
int64_t g_now = 0;
int64_t advancingClock()
{
    return g_now += LoadingScreen::REDRAW_INTERVAL;
}

std::unique_ptr<LoadingScreen> makeScreen(Engine* engine, LoadingScreen::Clock clock)
{
    auto screen = std::make_unique<LoadingScreen>(engine, nullptr, nullptr, 0.0657f, 0.455f, 0.9343f, 0.462f,
                                                  0xFF600000, true, clock);
    const int32_t w = 1024, h = 768;
    Image* image = new Image("loading", w, h);
    for (int32_t i = 0; i < w * h; ++i)
        image->pixels()[i] = 0xFF000000u | (uint32_t(i) * 2654435761u >> 8);
    auto picture = std::make_unique<ImageTexture>(engine, TEXTURE_COLOR | TEXTURE_NON_POW2);
    picture->image = image;
    picture->load();
    screen->pictures[0] = std::move(picture);
    return screen;
}

void loadingScreenUpdate(benchmark::State& state)
{
    HeadlessEngine h(1, 640, 480);
    auto screen = makeScreen(h.engine.get(), advancingClock);
    float progress = 0.0f;
    for (auto _ : state)
    {
        progress = progress > 0.9f ? 0.1f : progress + 0.01f;
        screen->update(progress);
    }
    state.counters["redraws"] = double(screen->redrawCount);
}
BENCHMARK(loadingScreenUpdate)->Unit(benchmark::kMillisecond);

void tenThousandUpdates(benchmark::State& state)
{
    HeadlessEngine h(1, 640, 480);
    auto screen = makeScreen(h.engine.get(), clockNanoseconds);
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i)
            screen->update(float(i) / 10000.0f);
    state.counters["redraws"] = benchmark::Counter(double(screen->redrawCount), benchmark::Counter::kAvgIterations);
}
BENCHMARK(tenThousandUpdates)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
