/*
 * Times building and deleting a deep tree of subdivided triangles. The twenty root faces are first
 * linked to their neighbours, then split recursively while a counter hands out vertex indices. The
 * links must be in place before the first split, because they are what lets two faces share the
 * vertex on a common edge. The final vertex count shows whether that sharing worked.
 */
#include "render/meshes/SubdivisionTriangle.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The icosahedron split to level 8: 436 900 splits, 1 310 720 leaves and
// 655 362 vertices.
namespace
{
constexpr int LEVELS = 8;
// A root is split 1 + 4 + ... + 4^7 = 21845 times, once for each node on levels 0 to 7.
constexpr double SPLITS = 20.0 * 21845.0;
// The roots plus four children per split: 1 747 620.
constexpr double NODES = 20.0 + 4.0 * SPLITS;

const int32_t FACES[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                              {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                              {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                              {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};

std::vector<std::unique_ptr<SubdivisionTriangle>> linkedRoots()
{
    std::vector<std::unique_ptr<SubdivisionTriangle>> roots;
    for (const auto& f : FACES)
        roots.push_back(std::make_unique<SubdivisionTriangle>(f[0], f[1], f[2], 0, 0, 0, 0));
    // Edge i lies opposite vertex i. Faces wind the same way, so a neighbour runs the shared edge
    // backwards: {0, 11, 5} has edge 1 as (5, 0), and {0, 5, 1} has edge 2 as (0, 5).
    auto ends = [](const SubdivisionTriangle& t, int i) {
        return std::pair{t.vertices[(i + 1) % 3], t.vertices[(i + 2) % 3]};
    };
    for (auto& f : roots)
        for (int i = 0; i < 3; ++i)
            for (auto& g : roots)
                for (int k = 0; k < 3; ++k)
                    if (g != f && ends(*g, k) == std::pair{ends(*f, i).second, ends(*f, i).first})
                    {
                        // Only f's side is set here; g's side follows when the outer loop reaches
                        // g. The raw pointers stay good when the vector is returned, since the
                        // nodes themselves don't move.
                        f->neighbours[i] = g.get();
                        f->neighbourEdges[i] = int8_t(k);
                    }
    return roots;
}

void split(SubdivisionTriangle& n, const SubdivisionTriangle::VertexMaker& maker)
{
    if (n.level >= LEVELS)
        return;
    n.subdivide(maker);
    split(*n.middleChild(), maker);
    for (int i = 0; i < 3; ++i)
        split(*n.cornerChild(i), maker);
}

void splitAll(std::vector<std::unique_ptr<SubdivisionTriangle>>& roots, int32_t& vertices)
{
    // Indices continue from the caller's 12, as the corners in FACES already take 0 to 11.
    const SubdivisionTriangle::VertexMaker maker = [&vertices](int32_t, int32_t, uint8_t) { return vertices++; };
    for (auto& r : roots)
        split(*r, maker);
}

// Arg 0: every tree on fresh memory (the blocks of the children go back
// to the system with the last of them, and come back page by page); arg 1:
// one split node lives through the run, so a new tree reuses the blocks of
// the one before it.
void BM_SplitIcosahedronToLevel8(benchmark::State& state)
{
    SubdivisionTriangle keeper(0, 1, 2, 0, 0, 0, 0);
    if (state.range(0))
        keeper.subdivide();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto roots = linkedRoots();
        int32_t vertices = 12;
        state.ResumeTiming();
        splitAll(roots, vertices);
        state.PauseTiming();
        // Each midpoint is shared by two triangles, so a split makes 1.5 vertices on average: 12 +
        // 1.5 × 436 900 = 655 362. Without sharing it would be 1 310 712.
        if (vertices != 655362)
            state.SkipWithError("wrong vertex count");
        // Cleared while the clock is stopped; left to the end of the scope, the deletion would be
        // timed as well.
        roots.clear();
        state.ResumeTiming();
    }
    // The inverted rate is seconds per split: an iteration of 43.69 ms shows as 100 ns.
    state.counters["per_split"] =
        benchmark::Counter(SPLITS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SplitIcosahedronToLevel8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DeleteIcosahedronOfLevel8(benchmark::State& state)
{
    // With arg 1 the keeper's children hold on to their blocks, so the timed clear leaves out
    // giving those back to the system.
    SubdivisionTriangle keeper(0, 1, 2, 0, 0, 0, 0);
    if (state.range(0))
        keeper.subdivide();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto roots = linkedRoots();
        int32_t vertices = 12;
        splitAll(roots, vertices);
        state.ResumeTiming();
        roots.clear();
    }
    state.counters["per_node"] =
        benchmark::Counter(NODES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DeleteIcosahedronOfLevel8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
}

BENCHMARK_MAIN();
