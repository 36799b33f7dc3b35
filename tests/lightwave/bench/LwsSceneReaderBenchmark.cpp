/*
 * Times a scene's way in and out: LWSC text parsed into a Scene, and a Scene saved to a file. Both
 * benchmarks start from the same generated text and count objects as items, so their rates can be
 * compared. Reading takes a new Meta and Scene for each pass, whereas writing fills one scene
 * before the loop and saves it repeatedly.
 */
#include "lightwave/LwsSceneReader.h"

#include "lightwave/LwsFakeLoader.h"
#include "lightwave/LwsWriter.h"
#include "TestSupport.h"
#include "render/Engine.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

// A scene of 1000 objects of one small object file, each with nine
// enveloped channels of three TCB keys, read into a new scene.
namespace
{
constexpr int OBJECTS = 1000;

std::string generatedScene()
{
    std::string text = "LWSC\n3\n\nFirstFrame 0\nLastFrame 60\nFramesPerSecond 30\n";
    for (int object = 0; object < OBJECTS; ++object)
    {
        text += "LoadObjectLayer 1 cube.lwo\nObjectMotion\nNumChannels 9\n";
        for (int c = 0; c < 9; ++c)
        {
            text += "Channel " + std::to_string(c) + "\n{ Envelope\n  3\n";
            text += "  Key 0 0 0 0 0 0 0 2.0682507681379905 0\n";
            text += "  Key 2.0691125392913814 0.66666666666666663 0 0 0 0 -1.1874328851699831 -1.1874328851699831 0\n";
            text += "  Key -2.3748657703399658 1.3333333333333333 0 0 0 0 -4.4421274232050125 0 0\n";
            text += "  Behaviors 1 1\n}\n";
        }
        text += "ShadowOptions 7\nPivotPosition 0 0 0\n";
    }
    // The light and camera come once, after the objects, and must not add to scene->objects, whose
    // size BM_ReadScene expects to be exactly OBJECTS.
    text += "AddLight\nLightColor 1 1 1\nAddCamera\nCameraMotion\nNumChannels 0\nZoomFactor 3.2\n";
    return text;
}

void BM_ReadScene(benchmark::State& state)
{
    const std::string text = generatedScene();
    Engine engine(nullptr);
    LwsFakeLoader loader;
    for (auto _ : state)
    {
        // Setting up the meta and scene stays off the clock; the timed part is making the reader,
        // readText and the size check. A fresh scene lets that check expect exactly 1000 objects
        // on every pass.
        state.PauseTiming();
        auto meta = std::make_unique<Meta>("bench", &engine);
        Scene* scene = meta->addScene(std::make_unique<Scene>(meta.get()));
        state.ResumeTiming();
        LwsSceneReader reader(*scene, nullptr, nullptr, 0.0f, 1.0f);
        if (!reader.readText(text, "bench.lws") || scene->objects.size() != size_t(OBJECTS))
            state.SkipWithError("the scene was not read");
        state.PauseTiming();
        // Frees the meta off the clock, so that tearing down what was read does not count as
        // reading.
        meta.reset();
        state.ResumeTiming();
    }
    // Items are objects: the report's rate is objects per second.
    state.SetItemsProcessed(state.iterations() * OBJECTS);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadScene)->Unit(benchmark::kMillisecond);

// The scene of BM_ReadScene, read once, written to a file.
void BM_WriteScene(benchmark::State& state)
{
    const std::string text = generatedScene();
    Engine engine(nullptr);
    LwsFakeLoader loader;
    // Declared after the engine and so destroyed before it: the engine pointer stays valid for the
    // meta's whole life.
    Meta meta("bench", &engine);
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    LwsSceneReader reader(*scene, nullptr, nullptr, 0.0f, 1.0f);
    if (!reader.readText(text, "bench.lws"))
    {
        state.SkipWithError("the scene was not read");
        return;
    }
    TempDir dir;
    const std::string path = dir / "written.lws";
    for (auto _ : state)
        if (!saveLWS(*scene, path))
            state.SkipWithError("the scene was not written");
    state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(BM_WriteScene)->Unit(benchmark::kMillisecond);
}
