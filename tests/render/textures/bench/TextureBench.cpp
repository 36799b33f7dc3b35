#include "HeadlessEngine.h"
#include "render/textures/Image.h"
#include "render/textures/ImageTexture.h"
#include "render/textures/SpecialTexture.h"

#include <benchmark/benchmark.h>

#include <cstring>

// Cost of making textures on a headless device: an image texture through
// staging, mip levels, format choice and the move into the device format,
// and the largest generated shape.

namespace
{
void imageTexture(benchmark::State& state)
{
    HeadlessEngine h;
    const int32_t w = 1000, ht = 700;
    Image* image = new Image("bench", w, ht);
    for (int32_t i = 0; i < w * ht; ++i)
        image->pixels()[i] = 0xFF000000u | (uint32_t(i) * 2654435761u >> 8);
    for (auto _ : state)
    {
        ImageTexture t(h.engine.get());
        t.image = image;
        image->addRef();
        t.load();
        benchmark::DoNotOptimize(t.getPrimaryTexture());
    }
    image->release();
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(imageTexture)->Unit(benchmark::kMillisecond);

void flareTexture(benchmark::State& state)
{
    HeadlessEngine h;
    for (auto _ : state)
    {
        SpecialTexture t(h.engine.get(), 0);
        t.createFlare(0);
        benchmark::DoNotOptimize(t.getPrimaryTexture());
    }
}
BENCHMARK(flareTexture)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
