// Reads a generated LWO2 object of 1000 × 1000 quads (1 002 001 points,
// every index a 4-byte VX, one TXUV map, surface tags; about 47 MB) into
// records: from memory, and from disk through a DiskFile as the loader
// does. The disk run also reports the process's peak resident memory
// during the read (peak_rss_MB).
#include "../LwoBytes.h"
#include "TestSupport.h"
#include "foundation/DiskFile.h"
#include "lightwave/LWO2Reader.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace
{
constexpr uint32_t GRID = 1000;

std::string gridObject()
{
    using namespace lwo;
    constexpr uint32_t side = GRID + 1;
    std::string points, uvs, polygons = "FACE", tags = "SURF";
    points.reserve(size_t(side) * side * 12);
    uvs.reserve(size_t(side) * side * 12 + 16);
    polygons.reserve(size_t(GRID) * GRID * 18 + 4);
    tags.reserve(size_t(GRID) * GRID * 6 + 4);
    uvs = "TXUV" + u2(2) + s0("uv");
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
        {
            points += vec(float(x), float(y), 0.0f);
            uvs += vx(y * side + x, true) + f4(float(x) / GRID) + f4(float(y) / GRID);
        }
    for (uint32_t y = 0; y < GRID; ++y)
        for (uint32_t x = 0; x < GRID; ++x)
        {
            const uint32_t p = y * side + x;
            polygons += u2(4) + vx(p, true) + vx(p + 1, true) + vx(p + side + 1, true) + vx(p + side, true);
            tags += vx(y * GRID + x, true) + u2(0);
        }
    const std::string block =
        sub("BLOK", sub("IMAP", s0("\x80") + sub("CHAN", "COLR")) + sub("PROJ", u2(5)) + sub("VMAP", s0("uv")));
    return form(chunk("TAGS", s0("Grid")) + chunk("LAYR", u2(0) + u2(0) + vec(0, 0, 0) + s0("grid")) +
                chunk("PNTS", points) + chunk("VMAP", uvs) + chunk("POLS", polygons) + chunk("PTAG", tags) +
                chunk("SURF", s0("Grid") + s0("") + block));
}

const TempDir& directory()
{
    static TempDir dir;
    return dir;
}

// The object's file, written once.
const std::string& gridFile()
{
    static const std::string path = [] {
        const std::string p = directory() / "grid.lwo";
        const std::string bytes = gridObject();
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    }();
    return path;
}

// The peak resident memory of the process in MB since the last reset.
double peakResidentMB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    std::fclose(status);
    return double(kb) / 1024.0;
}

void resetPeakResident()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w"))
    {
        std::fputs("5", f);
        std::fclose(f);
    }
}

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
