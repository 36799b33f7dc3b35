#include "HeadlessEngine.h"
#include "foundation/DiskFile.h"
#include "render/textures/SequenceTexture.h"
#include "render/textures/VideoTexture.h"
#include "support/VideoTestFiles.h"

#include <benchmark/benchmark.h>

// A 640 × 480 MPEG-4 video as a texture on the headless device: the cost of
// `getTexture` when the clock has moved on to a new frame (taking the
// decoded picture from the decoder thread and uploading it) and when it
// asks for the frame it already shows.

namespace
{
uint32_t pattern(int k, int x, int y)
{
    const uint32_t r = uint32_t(x + 3 * k) & 255, g = uint32_t(y * 2 + k) & 255, b = uint32_t((x ^ y) + 5 * k) & 255;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

struct Clip
{
    HeadlessEngine headless{1, 640, 480};
    TempDir dir;
    DiskFile files{""};
    std::unique_ptr<VideoTexture> video;

    Clip()
    {
        const std::string path = dir / "clip.avi";
        if (!testfiles::video(path, "mpeg4", 640, 480, 25, 250, pattern))
            return;
        video = std::make_unique<VideoTexture>(headless.engine.get());
        video->open(path.c_str(), files);
        video->loopMode = SequenceTexture::LOOP_REPEAT;
        video->load();
    }
};

void newFrame(benchmark::State& state)
{
    Clip clip;
    if (!clip.video)
    {
        state.SkipWithError("no clip");
        return;
    }
    Engine* engine = clip.headless.engine.get();
    int frame = 0;
    for (auto _ : state)
    {
        engine->textureClock = (frame++ + 0.5) / 25.0;
        benchmark::DoNotOptimize(clip.video->getTexture(engine->textureClock));
    }
}
BENCHMARK(newFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void sameFrame(benchmark::State& state)
{
    Clip clip;
    if (!clip.video)
    {
        state.SkipWithError("no clip");
        return;
    }
    Engine* engine = clip.headless.engine.get();
    engine->textureClock = 1.5;
    clip.video->getTexture(1.5);
    for (auto _ : state)
        benchmark::DoNotOptimize(clip.video->getTexture(1.5));
}
BENCHMARK(sameFrame)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
