// The whole way from an object file to what the device draws: read, bound
// into meshes, built (smoothing, welding, batches) and put into device
// buffers on the real GL backend. On the 1000 × 1000 grid of GridObject.h
// and on a bumpy object of about 100 000 polygons over many surfaces with
// different smoothing angles (BumpyObject.h). Reports the process's peak
// resident memory during the work (peak_rss_MB) and the batch vertices.
#include "../BumpyObject.h"
#include "GridObject.h"
#include "HeadlessEngine.h"
#include "foundation/DiskFile.h"
#include "lightwave/LWObjectLoading.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "render/meshes/Subset.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <string>

namespace
{
using namespace lwobench;

// 316 × 316 cells, a seventh of them cut in two: about 114 000 polygons.
constexpr uint32_t BUMPY_SIDE = 316;

const std::string& bumpyFile()
{
    static const std::string path = [] {
        const std::string p = directory() / "bumps.lwo";
        const std::string bytes = lwo::bumpyObject(BUMPY_SIDE);
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    }();
    return path;
}

void toBuffers(benchmark::State& state, const std::string& path, const char* name)
{
    HeadlessEngine headless{1, 64, 48};
    if (!headless.ready())
    {
        state.SkipWithError("no device");
        return;
    }
    const std::string dir = directory().path() + "/";
    double peak = 0;
    size_t vertices = 0, polygons = 0;
    for (auto _ : state)
    {
        resetPeakResident();
        DiskFile disk(dir.c_str());
        Meta meta("bench", headless.engine.get());
        Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
        LWObjectFile* file = openLWObjectFile(*scene, &disk, name);
        bool built = file != nullptr;
        vertices = polygons = 0;
        if (file)
            for (const std::unique_ptr<Mesh>& layer : file->layers)
                if (PolyMesh* mesh = layer ? layer->asPolyMesh() : nullptr)
                {
                    built = mesh->build(1) && built;
                    polygons += size_t(mesh->polygonCount());
                    for (const auto& subset : mesh->subsets)
                        vertices += subset->numVertices;
                }
        peak = std::max(peak, peakResidentMB());
        if (!built)
            state.SkipWithError("the object did not build");
        state.PauseTiming();
        meta.objectFiles.clear();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = peak;
    state.counters["polygons"] = double(polygons);
    state.counters["batch_vertices"] = double(vertices);
    state.SetLabel(path);
}

void BM_GridToDeviceBuffers(benchmark::State& state)
{
    toBuffers(state, gridFile(), "grid.lwo");
}
BENCHMARK(BM_GridToDeviceBuffers)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BumpyObjectToDeviceBuffers(benchmark::State& state)
{
    toBuffers(state, bumpyFile(), "bumps.lwo");
}
BENCHMARK(BM_BumpyObjectToDeviceBuffers)->Unit(benchmark::kMillisecond)->Iterations(5);
}

BENCHMARK_MAIN();
