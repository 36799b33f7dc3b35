// Loads the generated grid object (GridObject.h) from disk into an object
// file of a meta, as a scene's first use of it does: read, bound into one
// PolyMesh with its UV map, and cached. Reports the process's peak resident
// memory during the load (peak_rss_MB).
#include "GridObject.h"
#include "foundation/DiskFile.h"
#include "lightwave/LWObjectLoading.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace
{
using namespace lwobench;

bool complete(const LWObjectFile* file)
{
    if (!file || file->layers.size() != 1 || !file->layers[0] || file->surfaceCount() != 1)
        return false;
    const PolyMesh* mesh = file->layers[0]->asPolyMesh();
    const Surface* surface = file->surfaceAt(0);
    if (!mesh || mesh->polygonCount() != int32_t(GRID * GRID) || surface->layerCount() != 1)
        return false;
    const TextureLayer& layer = *surface->activeLayers[0];
    return layer.uvMaps.size() == 1 && layer.uvMaps[0] &&
           layer.uvMaps[0]->values.size() == size_t(mesh->pointCount()) * 3;
}

void BM_LoadObjectFileFromDisk(benchmark::State& state)
{
    const std::string& path = gridFile();
    const std::string dir = directory().path() + "/";
    double peak = 0;
    for (auto _ : state)
    {
        resetPeakResident();
        DiskFile disk(dir.c_str());
        Meta meta("bench", nullptr);
        Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
        LWObjectFile* file = openLWObjectFile(*scene, &disk, "grid.lwo");
        peak = std::max(peak, peakResidentMB());
        if (!complete(file))
            state.SkipWithError("the grid did not load whole");
        benchmark::DoNotOptimize(file);
        state.PauseTiming();
        meta.objectFiles.clear();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = peak;
    state.SetLabel(path);
}
BENCHMARK(BM_LoadObjectFileFromDisk)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
