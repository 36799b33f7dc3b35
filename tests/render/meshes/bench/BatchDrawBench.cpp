#include "../MeshFixtures.h"
#include "HeadlessEngine.h"
#include "foundation/DiskFile.h"
#include "platform/gfx/Device.h"

#include <benchmark/benchmark.h>

using namespace meshtest;

namespace
{
constexpr int BATCHES = 2000;
constexpr int TRIANGLES = 100;

// One mesh of 2000 surfaces, each a strip of 50 quads (100 triangles) of
// its own colour, built on a headless engine in fixed-function mode.
struct Batches
{
    Batches()
    {
        DiskFile search((std::string(RESOURCE_ARCHIVE_DIR) + "/").c_str());
        headless.engine->loadEffects(search);
        std::vector<Vector3> points;
        std::vector<MeshPolygon> polygons;
        for (int b = 0; b < BATCHES; ++b)
        {
            Surface& s = b == 0 ? object.surface(0) : object.addSurface();
            s.color[0].value = float(b % 7) / 7.0f;
            s.luminosity.value = 1.0f;
            const float y = float(b % 40) * 0.05f - 1.0f;
            for (int q = 0; q < TRIANGLES / 2; ++q)
            {
                const uint32_t first = uint32_t(points.size());
                const float x = float(q) * 0.04f - 1.0f;
                points.insert(points.end(), {{x, y + 0.04f, 0.5f}, {x + 0.04f, y + 0.04f, 0.5f},
                                             {x + 0.04f, y, 0.5f}, {x, y, 0.5f}});
                polygons.push_back(polygon({first, first + 1, first + 2, first + 3}, b));
            }
        }
        mesh = &object.mesh(std::move(polygons), std::move(points));
        mesh->build(1);
        headless.engine->d3ddevice->setRenderState(gfx::RS_LIGHTING, 1);
    }

    // Waits for the drawing to finish, as a frame's present would.
    void finish()
    {
        std::vector<uint8_t> pixels;
        headless.engine->d3ddevice->readBackBuffer(pixels, nullptr, nullptr);
    }

    HeadlessEngine headless{1, 64, 48};
    ObjectFixture object{headless.engine.get()};
    PolyMesh* mesh = nullptr;
};

// The mesh drawn as a scene draws it: the pass decisions, and per batch the
// fixed-function pair's states, material and stages, then the draw.
void BM_BatchesThroughTheFixedFunctionPair(benchmark::State& state)
{
    Batches b;
    StandInObject owner;
    for (auto _ : state)
    {
        b.mesh->render(0.0, &owner, nullptr, 0.0f);
        b.finish();
    }
    state.counters["draws"] = double(b.headless.engine->frameCounters.drawCalls) / double(state.iterations());
}
BENCHMARK(BM_BatchesThroughTheFixedFunctionPair)->Unit(benchmark::kMillisecond);

// The same buffers drawn by a bare loop over the device: the blend states
// once, then per batch its material, declaration, buffers and draw.
void BM_BatchesThroughTheDevice(benchmark::State& state)
{
    Batches b;
    Engine& engine = *b.headless.engine;
    gfx::Device& device = *engine.d3ddevice;
    device.setProgram(nullptr);
    device.setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    device.setRenderState(gfx::RS_ZWRITEENABLE, 1);
    device.setRenderState(gfx::RS_CULLMODE, gfx::CULL_CCW);
    device.setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    for (auto _ : state)
    {
        for (const auto& s : b.mesh->subsets)
        {
            gfx::Material m;
            m.emissive = {s->surface->color[0].value, 0, 0, 1};
            device.setMaterial(m);
            device.setVertexDeclaration(s->format->declarations[0].get());
            device.setStreamSource(0, s->vertexBuffers[0].get(), 0, s->format->stride);
            device.setIndices(s->indexBuffers[0].get());
            device.drawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, 0, s->numVertices, 0, s->primitiveCount);
        }
        b.finish();
    }
}
BENCHMARK(BM_BatchesThroughTheDevice)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
