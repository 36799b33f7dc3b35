#include "render/Engine.h"
#include "render/meshes/PartigonMesh.h"
#include "scene/Meta.h"
#include "scene/Scene.h"
#include "scene/SceneInteraction.h"

#include <benchmark/benchmark.h>

// The rig's per-frame step in a scene of 1000 boxed objects: the collision
// sweep (a stand-in that never hits) and the pick over every object, the
// boxes shrinking down the list so that each one is tested against the
// pivot. With the second argument 1 the node caches are dropped first, as
// every frame does, so the time includes rebuilding the inverse matrices.
// Aim: 50 µs.
namespace
{
class NeverHit : public CollisionObject
{
public:
    bool sweep(const Vector3&, const Vector3&, float, double) override { return false; }
};

void collideAndPick(benchmark::State& state)
{
    Engine engine(nullptr);
    Meta meta("bench", &engine);
    meta.collisionObject = std::make_unique<NeverHit>();
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    Engine::SceneInteraction* rig = installSceneInteraction(engine);
    const int objectCount = int(state.range(0));
    const bool newFrame = state.range(1) != 0;
    std::vector<std::unique_ptr<PartigonMesh>> meshes;
    for (int i = 0; i < objectCount; ++i)
    {
        const float h = 1000.0f - float(i) * 0.5f;
        meshes.push_back(std::make_unique<PartigonMesh>(&engine, nullptr));
        const Vector3 box[2] = {{-h, -h, -h}, {h, h, h}};
        meshes.back()->computeBoundingSphere(box, 2);
        Object* object = scene->addObject();
        object->addLOD(meshes.back().get(), 0.0f);
        object->setPosition({float(i % 10) * 0.1f, 0.0f, 0.0f});
    }
    rig->setUserCamera(true);
    rig->picking = true;
    for (auto _ : state)
    {
        if (newFrame)
            for (const auto& object : scene->objects)
                object->invalidate();
        rig->storeCameraState(0.0, false);
        engine.moveInteractionCamera(0.0, 0.0f, 0.0f, 0.001f);
        benchmark::DoNotOptimize(rig->collideAndPick(scene, 0.0));
    }
}
}

BENCHMARK(collideAndPick)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMicrosecond);
// For comparison: only rebuilding the 1000 world matrices, which a frame
// does anyway and which the cold pick above pays for first.
namespace
{
void worldMatricesAlone(benchmark::State& state)
{
    Engine engine(nullptr);
    Meta meta("bench", &engine);
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    for (int i = 0; i < 1000; ++i)
        scene->addObject()->setPosition({float(i % 10) * 0.1f, 0.0f, 0.0f});
    for (auto _ : state)
        for (const auto& object : scene->objects)
        {
            object->invalidate();
            benchmark::DoNotOptimize(object->getMatrix(0.0));
        }
}
}

BENCHMARK(worldMatricesAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
