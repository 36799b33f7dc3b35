#include "render/Engine.h"
#include "render/meshes/PartigonMesh.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// One frame of the shader path's light work: 16 lights (point, spot and
// distant, every falloff) against 1000 objects, each light put into each
// object's space, weighed, and the lights written into their slots in
// weight order. With the third argument 1 the node caches are dropped
// first, as every frame does, so the time includes rebuilding 1016 world
// matrices and 1000 inverses. Aim: 1 ms per frame.
namespace
{
void lightsPerObject(benchmark::State& state)
{
    Engine engine(nullptr);
    engine.fixedFunction = false;
    Meta meta("bench", &engine);
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    PartigonMesh mesh(&engine, nullptr);
    const Vector3 box[2] = {{-1, -1, -1}, {1, 1, 1}};
    mesh.computeBoundingSphere(box, 2);

    const int lightCount = int(state.range(0));
    const int objectCount = int(state.range(1));
    const bool newFrame = state.range(2) != 0;
    for (int i = 0; i < lightCount; ++i)
    {
        Light* light = scene->addLight();
        light->lightType = i % 3;
        light->falloffType = i % 4;
        light->range.value = 20.0f;
        light->intensity.value = 1.0f;
        light->colour[0].value = light->colour[1].value = light->colour[2].value = 1.0f;
        light->position[0].value = float(i * 7 % 40) - 20.0f;
        light->position[1].value = 10.0f;
        light->heading.value = float(i) * 0.4f;
        light->pitch.value = 0.5f;
    }
    for (int i = 0; i < objectCount; ++i)
    {
        Object* object = scene->addObject();
        object->addLOD(&mesh, 0.0f);
        object->position[0].value = float(i % 40) - 20.0f;
        object->position[2].value = float(i / 40) * 2.0f;
        object->heading.value = float(i) * 0.01f;
    }

    struct Weighted
    {
        Light* light;
        float weight;
    };
    std::vector<Weighted> weights;
    weights.reserve(200);
    double t = 0.0;
    for (auto _ : state)
    {
        if (newFrame)
        {
            t += 1.0 / 60.0;
            for (const auto& light : scene->lights)
                light->invalidate();
            for (const auto& object : scene->objects)
                object->invalidate();
        }
        for (const auto& object : scene->objects)
        {
            weights.clear();
            for (const auto& light : scene->lights)
            {
                light->prepareForObject(object.get(), &mesh, t);
                if (light->isOn() && light->reachesObject)
                    weights.push_back({light.get(), light->intensityForObject(object.get(), &mesh, t)});
            }
            std::sort(weights.begin(), weights.end(),
                      [](const Weighted& a, const Weighted& b) { return a.weight > b.weight; });
            int32_t slots[3] = {0, 0, 0};
            for (const Weighted& w : weights)
                w.light->setShaderConstants(slots[w.light->lightType]++, t);
        }
        benchmark::DoNotOptimize(engine.effectParameters->pointLightPos[0]);
    }
    state.counters["per pair"] = benchmark::Counter(double(state.iterations()) * lightCount * objectCount,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
}

BENCHMARK(lightsPerObject)->Args({16, 1000, 1})->Args({16, 1000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
