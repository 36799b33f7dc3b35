#include "scene/PerspectiveNode.h"
#include "scene/effects/FXCollision.h"
#include "scene/effects/FXGravity.h"
#include "scene/effects/FXWind.h"
#include "scene/effects/ParticleSystem.h"

#include <benchmark/benchmark.h>

// One particle update of a full pool: 10 000 live records (filled directly,
// since births reach record 9 999 at most) under an emitter, turbulent wind,
// directional gravity and a jittered floor. Aim: 2 ms or less.
namespace
{
class Owner : public PerspectiveNode
{
public:
    Owner() : PerspectiveNode(nullptr, TYPE_OBJECT, 1) {}
};

void fullPoolUpdate(benchmark::State& state)
{
    Owner owner;
    ParticleSystem system;
    auto emitter = std::make_unique<FXEmitter>(&owner);
    // Births are due but the pool is over-full, so none are made.
    emitter->bornAccumulator = FXEmitter::MAX_PARTICLES;
    emitter->lastIndex = FXEmitter::MAX_PARTICLES - 1;
    emitter->force = {0.0f, -0.5f, 0.0f};
    for (size_t i = 0; i < emitter->particles.size(); ++i)
    {
        Particle& p = emitter->particles[i];
        const float f = float(i);
        p.position = {f * 0.001f - 5.0f, float(i % 100) * 0.05f, float(i % 37) * 0.1f - 1.8f};
        p.velocity = {0.1f, 1.0f, -0.2f};
        p.lifeLeft = 1.0e6f;
        p.motionFactor = 1.0f;
        p.vortexFactor = 4.0f;
        p.thirdFactor = 50.0f;
        p.alive = 1;
    }
    system.emitters.push_back(std::move(emitter));
    system.forces.push_back(std::make_unique<FXWind>(&owner));
    auto gravity = std::make_unique<FXGravity>(&owner);
    gravity->falloff = 2;
    gravity->direction = {0.0f, -1.0f, 0.0f};
    system.forces.push_back(std::move(gravity));
    auto floor = std::make_unique<FXCollision>(&owner);
    floor->shape = FXCollision::SHAPE_FLOOR;
    floor->radius.value = 0.0f;
    floor->jitter = 0.25f;
    floor->bounce.value = 0.8f;
    system.forces.push_back(std::move(floor));

    double t = 0.0;
    system.update(nullptr, t);
    for (auto _ : state)
    {
        t += 1.0 / 60.0;
        system.update(nullptr, t);
        benchmark::DoNotOptimize(system.emitters[0]->particles.data());
    }
    state.SetItemsProcessed(state.iterations() * FXEmitter::MAX_PARTICLES);
}
}

BENCHMARK(fullPoolUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
