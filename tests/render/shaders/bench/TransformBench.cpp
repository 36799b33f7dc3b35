#include "HeadlessEngine.h"

#include <benchmark/benchmark.h>

// The per-draw transform step: a new world matrix handed to the device,
// then the derived matrix parameters recomputed for the draw.
namespace
{
void setWorldThenObjectTransforms(benchmark::State& state)
{
    HeadlessEngine h;
    Engine& engine = *h.engine;
    EffectParameters& p = *engine.effectParameters;
    p.setView(Matrix::rotationY(0.3f) * Matrix::translation(0, -1, 12));
    p.setProjection(Matrix::scaling(2.4f, 3.2f, 1.01f));
    Matrix worlds[16];
    for (int i = 0; i < 16; ++i)
        worlds[i] = Matrix::scaling(1.0f + 0.1f * float(i), 1, 1) * Matrix::rotationX(0.1f * float(i)) *
                    Matrix::translation(float(i), 0, 0);
    int i = 0;
    for (auto _ : state)
    {
        p.setWorld(worlds[i++ & 15]);
        engine.setObjectTransforms();
        benchmark::DoNotOptimize(p.matWorldViewProj[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(setWorldThenObjectTransforms);
}

BENCHMARK_MAIN();
