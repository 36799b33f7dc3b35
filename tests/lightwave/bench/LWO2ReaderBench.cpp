// Reads a generated LWO2 object of 1000 × 1000 quads (1 002 001 points,
// every index a 4-byte VX, one TXUV map, surface tags; about 47 MB) into
// records: from memory, and from disk through a DiskFile as the loader
// does. The disk run also reports the process's peak resident memory
// during the read (peak_rss_MB).
#include "GridObject.h"
#include "foundation/DiskFile.h"
#include "lightwave/LWO2Reader.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace
{
using namespace lwobench;

void check(benchmark::State& state, const LWO2Object* object)
{
    if (!object || object->layers.size() != 1 || object->layers[0].polygons.size() != size_t(GRID) * GRID)
        state.SkipWithError("the grid did not read whole");
}

void BM_ReadFromMemory(benchmark::State& state)
{
    const std::string bytes = readWholeFile(gridFile());
    for (auto _ : state)
    {
        auto object = LWO2Reader::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "grid.lwo");
        check(state, object.get());
        benchmark::DoNotOptimize(object);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadFromMemory)->Unit(benchmark::kMillisecond);

void BM_ReadFromDisk(benchmark::State& state)
{
    const std::string& path = gridFile();
    const std::string dir = directory().path() + "/";
    double peak = 0;
    for (auto _ : state)
    {
        resetPeakResident();
        DiskFile disk(dir.c_str());
        auto object = LWO2Reader::readFile(disk, "grid.lwo");
        peak = std::max(peak, peakResidentMB());
        check(state, object.get());
        benchmark::DoNotOptimize(object);
    }
    state.counters["peak_rss_MB"] = peak;
    state.SetLabel(path);
}
BENCHMARK(BM_ReadFromDisk)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
