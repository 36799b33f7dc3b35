#include "HeadlessEngine.h"
#include "platform/gfx/Device.h"
#include "scene/PerspectiveNode.h"
#include "scene/effects/FXEmitter.h"
#include "scene/effects/HVSprite.h"

#include <benchmark/benchmark.h>

// One sprite frame of a full pool: 10 000 live particles in front of the
// view, projected, written to the buffer and drawn on a headless llvmpipe
// head. Aim: 2 ms or less.
namespace
{
class View : public PerspectiveNode
{
public:
    View() : PerspectiveNode(nullptr, TYPE_CAMERA, 1)
    {
        sceneNear = 0.5f;
        sceneFar = 50.0f;
    }
};

void fullPoolSprites(benchmark::State& state)
{
    HeadlessEngine headless(1, 320, 240);
    if (!headless.ready())
    {
        state.SkipWithError("no headless device");
        return;
    }
    Engine& engine = *headless.engine;
    HVSprite sprite(&engine);
    sprite.ParticleSize.value = 0.002f;
    View view;
    std::vector<Particle> pool(FXEmitter::MAX_PARTICLES);
    for (size_t i = 0; i < pool.size(); ++i)
    {
        pool[i].position = {float(i % 100) * 0.02f - 1.0f, float(i / 100) * 0.015f - 0.75f, 2.0f + float(i % 7) * 0.5f};
        pool[i].alive = 1;
    }
    gfx::Device& device = *engine.d3ddevice;
    for (auto _ : state)
    {
        device.beginScene();
        sprite.render(0.0, pool, &view);
        device.endScene();
        benchmark::DoNotOptimize(sprite.spriteCount);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pool.size()));
}
}

BENCHMARK(fullPoolSprites)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
