#include "HeadlessEngine.h"
#include "platform/gfx/Device.h"
#include "player/ProjectSettings.h"
#include "player/export/VideoExporter.h"

#include <benchmark/benchmark.h>

#include <map>

// Recording at 640 × 480 on the headless device: per frame a clear of the
// back buffer, its capture into the AVI file and the present, as the
// player's frame does while recording. The rate is frames a second.

namespace
{
void record(benchmark::State& state, const char* encoder)
{
    HeadlessEngine headless(1, 640, 480);
    Engine* engine = headless.engine.get();
    std::map<std::string, int> codecs;
    listVideoCodecs(640, 480, codecs);
    TempDir dir;
    ProjectSettings settings;
    settings.VideoFps = 25;
    settings.VideoEndTime = 100000;
    settings.VideoCompressor = codecs.count(encoder) ? codecs[encoder] : 0;
    VideoExporter exporter(engine);
    if (!headless.ready() || !exporter.init(settings, dir / "bench.avi", 640, 480))
    {
        state.SkipWithError("no recording");
        return;
    }
    gfx::Device* device = engine->d3ddevice;
    int frame = 0;
    for (auto _ : state)
    {
        // A changing picture: a band moves down the frame.
        const gfx::Rect band{0, (frame * 7) % 440, 640, (frame * 7) % 440 + 40};
        device->clear(0, nullptr, gfx::CLEAR_TARGET, 0xFF203040u + uint32_t(frame % 64), 1.0f, 0);
        device->clear(1, &band, gfx::CLEAR_TARGET, 0xFFE0C020u, 1.0f, 0);
        exporter.captureFrame(frame++);
        device->present();
    }
    exporter.finish();
    state.counters["frames/s"] = benchmark::Counter(double(frame), benchmark::Counter::kIsRate);
}

void recordFfv1(benchmark::State& state)
{
    record(state, "ffv1");
}
BENCHMARK(recordFfv1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void recordMjpeg(benchmark::State& state)
{
    record(state, "mjpeg");
}
BENCHMARK(recordMjpeg)->Unit(benchmark::kMillisecond)->MinTime(3.0);
}

BENCHMARK_MAIN();
