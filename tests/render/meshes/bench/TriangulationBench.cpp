#include "render/meshes/PolygonTriangulation.h"

#include <benchmark/benchmark.h>

#include <numeric>

// A comb: a spine along x with thin teeth pointing up, so half the corners
// are reflex and every ear test has many reflex corners to check.
static void BM_TriangulateComb(benchmark::State& state)
{
    const int teeth = int(state.range(0)) / 4;
    std::vector<Vector3> points;
    for (int t = 0; t < teeth; ++t)
    {
        const float x = float(2 * t);
        points.push_back({x, 0, 0});
        points.push_back({x + 0.5f, 10, 0});
        points.push_back({x + 1.0f, 0, 0});
        points.push_back({x + 1.5f, 0, 0});
    }
    const float end = float(2 * teeth);
    points.push_back({end, -1, 0});
    points.push_back({0, -1, 0});
    std::vector<uint32_t> indices(points.size());
    std::iota(indices.begin(), indices.end(), 0u);
    for (auto _ : state)
        benchmark::DoNotOptimize(triangulatePolygon(points.data(), indices.data(), int(points.size())));
    state.SetLabel(std::to_string(points.size()) + " corners");
}
BENCHMARK(BM_TriangulateComb)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
