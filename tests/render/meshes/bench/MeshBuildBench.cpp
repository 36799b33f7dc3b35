#include "../MeshFixtures.h"
#include "HeadlessEngine.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <unordered_map>

using namespace meshtest;

namespace
{
// A square grid of n × n quads in the plane y = 0, with a UV map over its
// points and a surface that shows it on the COLR channel.
struct Grid
{
    explicit Grid(int n)
    {
        const int side = n + 1;
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
            {
                points.push_back({float(x), 0.0f, float(z)});
                uv->values.insert(uv->values.end(), {float(x) / float(n), float(z) / float(n), 0.0f});
            }
        polygons.reserve(size_t(n) * n);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                const uint32_t p = uint32_t(z * side + x);
                polygons.push_back(polygon({p, p + uint32_t(side), p + uint32_t(side) + 1, p + 1}));
            }
    }

    std::vector<Vector3> points;
    std::vector<MeshPolygon> polygons;
    PolyMesh::UVMap* uv = new PolyMesh::UVMap;
};

void showUV(Surface& surface, PolyMesh::UVMap* map)
{
    auto layer = std::make_unique<TextureLayer>();
    layer->blockType = TextureLayer::BLOCK_IMAP;
    layer->channel = TextureLayer::CHANNEL_COLR;
    layer->projection = TextureLayer::PROJECTION_UV;
    layer->texture = textureStandIn();
    layer->uvMaps.push_back(CountedRef<PolyMesh::UVMap>(map));
    surface.addLayer(std::move(layer));
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The whole build of a 1000 × 1000 grid (4 million corners, 2 million
// triangles) into one batch with its device buffers.
void BM_BuildGrid(benchmark::State& state)
{
    HeadlessEngine headless;
    Grid grid(int(state.range(0)));
    ObjectFixture object(headless.engine.get());
    showUV(object.surface(0), grid.uv);
    size_t vertices = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto mesh = std::make_unique<PolyMesh>(headless.engine.get(), &object.file, grid.polygons, grid.points);
        mesh->layerNumber = 0;
        state.ResumeTiming();
        benchmark::DoNotOptimize(mesh->build(1));
        vertices = mesh->subsets.empty() ? 0 : mesh->subsets[0]->numVertices;
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.counters["batch_vertices"] = double(vertices);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_BuildGrid)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline: the same 4 million corner records welded through a hash
// map keyed by their points.
void BM_WeldGridThroughAHashMap(benchmark::State& state)
{
    const int n = int(state.range(0));
    Grid grid(n);
    std::vector<PolyMeshVertex> corners;
    corners.reserve(4 * grid.polygons.size());
    for (const MeshPolygon& p : grid.polygons)
        for (uint32_t i : p.indices)
        {
            PolyMeshVertex v;
            v.position = grid.points[i];
            v.normal = {0, 1, 0};
            v.uvw[0] = {grid.uv->values[3 * i], grid.uv->values[3 * i + 1], 0.0f};
            corners.push_back(v);
        }
    struct Hash
    {
        size_t operator()(const Vector3& p) const
        {
            uint32_t b[3];
            std::memcpy(b, &p, sizeof b);
            return (size_t(b[0]) * 73856093u) ^ (size_t(b[1]) * 19349663u) ^ (size_t(b[2]) * 83492791u);
        }
    };
    size_t made = 0;
    for (auto _ : state)
    {
        std::unordered_map<Vector3, uint32_t, Hash> index;
        std::vector<uint32_t> indices;
        indices.reserve(corners.size());
        for (const PolyMeshVertex& v : corners)
            indices.push_back(index.emplace(v.position, uint32_t(index.size())).first->second);
        made = index.size();
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["batch_vertices"] = double(made);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_WeldGridThroughAHashMap)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A cone of n segments smoothed over 89.5 degrees: n side triangles meet
// at the tip, and the base is one polygon of n corners. Compared pair by
// pair, the tip alone would be n² / 2 comparisons for the smoothing and as
// many for the weld.
void BM_BuildCone(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<Vector3> points = {{0.0f, 1.0f, 0.0f}};
    for (int i = 0; i < n; ++i)
    {
        const double a = 2.0 * 3.14159265358979 * i / n;
        points.push_back({float(std::cos(a)), 0.0f, float(std::sin(a))});
    }
    std::vector<MeshPolygon> polygons;
    std::vector<uint32_t> base;
    for (int i = 0; i < n; ++i)
    {
        polygons.push_back(polygon({0, uint32_t(1 + (i + 1) % n), uint32_t(1 + i)}));
        base.push_back(uint32_t(1 + i));
    }
    polygons.push_back(polygon(base));
    Engine engine(nullptr);
    ObjectFixture object(&engine);
    object.surface(0).setSmoothingAngle(float(89.5 * 3.14159265358979 / 180.0));
    for (auto _ : state)
    {
        state.PauseTiming();
        PolyMesh mesh(&engine, &object.file, polygons, points);
        state.ResumeTiming();
        benchmark::DoNotOptimize(mesh.build(1));
    }
}
BENCHMARK(BM_BuildCone)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
