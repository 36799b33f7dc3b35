// Writes the generated grid object (GridObject.h), loaded once into an
// object file of a meta: its LWO2 image in memory, and the image written to
// a file on disk. Compare with BM_ReadFromMemory (lwo2_reader_bench) and
// BM_LoadObjectFileFromDisk (lwo2_load_bench).
#include "GridObject.h"
#include "foundation/DiskFile.h"
#include "lightwave/LWObjectLoading.h"
#include "lightwave/LwoWriter.h"
#include "render/meshes/LWObjectFile.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace
{
using namespace lwobench;

struct LoadedGrid
{
    DiskFile disk{(directory().path() + "/").c_str()};
    Meta meta{"bench", nullptr};
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    LWObjectFile* file = openLWObjectFile(*scene, &disk, "grid.lwo");
};

LoadedGrid& grid()
{
    gridFile();
    static LoadedGrid loaded;
    return loaded;
}

void BM_WriteImageToMemory(benchmark::State& state)
{
    const LWObjectFile* file = grid().file;
    if (!file)
    {
        state.SkipWithError("the grid did not load");
        return;
    }
    LwoWriter writer;
    for (auto _ : state)
    {
        if (!saveLWO2(*file, writer))
            state.SkipWithError("the image was not made");
        benchmark::DoNotOptimize(writer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(writer.size()));
}
BENCHMARK(BM_WriteImageToMemory)->Unit(benchmark::kMillisecond);

void BM_WriteObjectFileToDisk(benchmark::State& state)
{
    const LWObjectFile* file = grid().file;
    if (!file)
    {
        state.SkipWithError("the grid did not load");
        return;
    }
    const std::string path = directory() / "written.lwo";
    for (auto _ : state)
        if (!saveLWO2(*file, path))
            state.SkipWithError("the file was not written");
    state.SetLabel(path);
}
BENCHMARK(BM_WriteObjectFileToDisk)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
