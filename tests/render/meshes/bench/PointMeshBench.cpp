#include "../MeshFixtures.h"
#include "HeadlessEngine.h"
#include "platform/gfx/Device.h"
#include "render/meshes/PointMesh.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace meshtest;

// 100 000 points in front of a perspective camera on a 640 × 480 head: a
// render projects every point, writes its streak and uploads the buffer,
// then draws. The draw alone is measured too, with the same buffers, so
// that the render's own share is the difference.
namespace
{
constexpr int POINTS = 100000;

struct Cloud
{
    Cloud()
    {
        std::vector<Vector3> points;
        for (int i = 0; i < POINTS; ++i)
        {
            const float a = float(i) * 0.01f;
            points.push_back({std::sin(a) * 2.0f, std::cos(a * 1.3f) * 1.5f, 4.0f + std::sin(a * 0.7f)});
        }
        mesh = std::make_unique<PointMesh>(headless.engine.get(), &object.file, std::move(points));
        mesh->build(1);
        EffectParameters& p = *headless.engine->effectParameters;
        Matrix projection{};
        projection(0, 0) = 1.0f;
        projection(1, 1) = 1.333f;
        projection(2, 2) = 1.0f;
        projection(2, 3) = 1.0f;
        projection(3, 2) = -0.1f;
        p.setProjection(projection);
    }

    void finish()
    {
        std::vector<uint8_t> pixels;
        headless.engine->d3ddevice->readBackBuffer(pixels, nullptr, nullptr);
    }

    HeadlessEngine headless{1, 640, 480};
    ObjectFixture object{headless.engine.get()};
    std::unique_ptr<PointMesh> mesh;
};

Cloud& cloud()
{
    static Cloud c;
    return c;
}

// The render as a frame runs it, with the drawing finished afterwards.
void BM_PointMeshRenderAndDraw(benchmark::State& state)
{
    Cloud& c = cloud();
    for (auto _ : state)
    {
        c.mesh->pointPositions[0].x += 1e-6f;
        c.mesh->render(0.0, nullptr, nullptr, 0.0f);
        c.finish();
    }
}
BENCHMARK(BM_PointMeshRenderAndDraw)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The same draw from the buffers the render left bound, finished.
void BM_PointMeshDrawOnly(benchmark::State& state)
{
    Cloud& c = cloud();
    c.mesh->render(0.0, nullptr, nullptr, 0.0f);
    gfx::Device& device = *c.headless.engine->d3ddevice;
    for (auto _ : state)
    {
        device.drawIndexedPrimitive(gfx::PT_LINELIST, 0, 0, 2 * POINTS, 0, POINTS);
        c.finish();
    }
}
BENCHMARK(BM_PointMeshDrawOnly)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The render's own work: projecting, writing and uploading, no draw.
void BM_PointMeshWriteStreaks(benchmark::State& state)
{
    Cloud& c = cloud();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.mesh->writeStreaks(nullptr));
}
BENCHMARK(BM_PointMeshWriteStreaks)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The render call with its draw, the drawing finished outside the timing.
void BM_PointMeshRenderCall(benchmark::State& state)
{
    Cloud& c = cloud();
    for (auto _ : state)
    {
        c.mesh->render(0.0, nullptr, nullptr, 0.0f);
        state.PauseTiming();
        c.finish();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PointMeshRenderCall)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
}

BENCHMARK_MAIN();
