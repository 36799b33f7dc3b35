#include "HeadlessEngine.h"
#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "platform/gfx/Device.h"
#include "render/meshes/ImposterMesh.h"
#include "render/textures/Image.h"
#include "NoFiles.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// A crowd of 2800 imposters of four figure types (8 × 8 frames made in
// memory) on a free walk map, seen from a camera over the square on a
// 640 × 480 head.
namespace
{
struct Scene
{
    Scene()
    {
        Engine& engine = *headless.engine;
        runtimeSrand(1);
        std::vector<uint32_t> texels(64);
        for (int k = 0; k < 4; ++k)
        {
            auto type = std::make_unique<ImposterMesh::FigureType>();
            type->name = ImposterMesh::FIGURE_TYPES[k];
            Imposter::Frames* views[3] = {&type->back, &type->front, &type->right};
            for (int view = 0; view < 3; ++view)
                for (int i = 0; i < Imposter::FRAME_COUNT; ++i)
                {
                    // Opaque in the middle, clear around it.
                    for (int t = 0; t < 64; ++t)
                        texels[size_t(t)] =
                            (t % 8 > 1 && t % 8 < 6 ? 0xFF000000u : 0u) | uint32_t(0x404040 * (view + 1) + i * 8);
                    auto texture = std::make_unique<ImageTexture>(&engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED);
                    texture->image = new Image("frame", 8, 8);
                    std::copy(texels.begin(), texels.end(), texture->image->pixels());
                    texture->load();
                    (*views[view])[size_t(i)] = texture.get();
                    type->textures[view][size_t(i)] = std::move(texture);
                }
            crowd.types.push_back(std::move(type));
        }
        crowd.walkMap = new Image("walk", 512, 512);
        crowd.populate();
        // The vertex buffers, through a load that finds no files.
        NoFiles none;
        crowd.load("/nonexistent/", none);
        engine.effectParameters->setProjection(projection());
        engine.d3ddevice->setRenderState(gfx::RS_ZENABLE, 1);
    }

    static Matrix projection()
    {
        Matrix p{};
        p(0, 0) = 1.0f;
        p(1, 1) = 1.333f;
        p(2, 2) = 1.0f;
        p(2, 3) = 1.0f;
        p(3, 2) = -0.1f;
        return p;
    }

    // Above the square's edge, looking across it and down a little.
    Matrix camera(double t) const
    {
        return Matrix::rotationX(0.35f) * Matrix::rotationY(float(t * 0.05)) * Matrix::translation(0.0f, 4.0f, -14.0f);
    }

    void finish()
    {
        std::vector<uint8_t> pixels;
        headless.engine->d3ddevice->readBackBuffer(pixels, nullptr, nullptr);
    }

    HeadlessEngine headless{1, 640, 480};
    ImposterMesh crowd{headless.engine.get()};
};

Scene& scene()
{
    static Scene s;
    return s;
}

// What a frame does on the processor, through the public operations:
// views, frames, billboards and steps of every imposter.
void BM_ImposterWalkViewsBillboards(benchmark::State& state)
{
    Scene& s = scene();
    std::vector<Imposter::Vertex> vertices(s.crowd.imposters.size() * Imposter::VERTICES);
    double t = 0.0;
    for (auto _ : state)
    {
        const Matrix camera = s.camera(t);
        Matrix inverse;
        matrixInverseAffine(&inverse, camera);
        size_t k = 0;
        for (auto& imposter : s.crowd.imposters)
        {
            benchmark::DoNotOptimize(imposter->selectView(camera));
            benchmark::DoNotOptimize(imposter->frameAt(t));
            imposter->updateCorners(camera, inverse, vertices.data() + Imposter::VERTICES * k++);
        }
        for (auto& imposter : s.crowd.imposters)
            imposter->step(s.crowd.walkMap, 0.02);
        benchmark::DoNotOptimize(vertices.data());
        t += 0.02;
    }
}
BENCHMARK(BM_ImposterWalkViewsBillboards)->Unit(benchmark::kMicrosecond);

// The render call with its grouping, upload and draw calls; the drawing
// finished outside the timing.
void BM_ImposterRenderCall(benchmark::State& state)
{
    Scene& s = scene();
    double t = 0.0;
    for (auto _ : state)
    {
        s.headless.engine->frameCounters = {};
        s.crowd.render(s.camera(t), t, 0.02);
        state.PauseTiming();
        s.finish();
        state.ResumeTiming();
        t += 0.02;
    }
    state.counters["draws"] = double(s.headless.engine->frameCounters.drawCalls);
}
BENCHMARK(BM_ImposterRenderCall)->Unit(benchmark::kMicrosecond);

// The whole frame of the crowd at 640 × 480 on llvmpipe, drawing finished.
void BM_ImposterRenderAndDraw(benchmark::State& state)
{
    Scene& s = scene();
    double t = 0.0;
    gfx::Device& device = *s.headless.engine->d3ddevice;
    for (auto _ : state)
    {
        device.clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        s.crowd.render(s.camera(t), t, 0.02);
        s.finish();
        t += 0.02;
    }
}
BENCHMARK(BM_ImposterRenderAndDraw)->Unit(benchmark::kMicrosecond);

// For comparison: one draw per imposter from the crowd's buffer with its
// own texture and the tint as texture factor, as a draw per figure would
// do, drawing finished.
void BM_ImposterOneDrawEach(benchmark::State& state)
{
    Scene& s = scene();
    Engine& engine = *s.headless.engine;
    gfx::Device& device = *engine.d3ddevice;
    s.crowd.render(s.camera(0.0), 0.0, 0.0);
    gfx::VertexBuffer* buffer = nullptr;
    uint32_t offset = 0, stride = 0;
    device.getStreamSource(0, &buffer, &offset, &stride);
    const size_t count = s.crowd.imposters.size();
    const Matrix camera = s.camera(0.0);
    for (auto _ : state)
    {
        device.clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        engine.effectParameters->setWorld(Matrix::identity());
        engine.effectParameters->setView(Matrix::identity());
        device.setProgram(nullptr);
        device.setFVF(Imposter::VERTEX_FVF);
        device.setStreamSource(0, buffer, 0, stride);
        device.setRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
        device.setRenderState(gfx::RS_LIGHTING, 0);
        device.setRenderState(gfx::RS_ALPHABLENDENABLE, 1);
        device.setRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
        device.setRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
        device.setRenderState(gfx::RS_ALPHATESTENABLE, 1);
        device.setRenderState(gfx::RS_ALPHAFUNC, gfx::CMP_GREATER);
        device.setRenderState(gfx::RS_ALPHAREF, 127);
        device.setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
        device.setTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
        device.setTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_TFACTOR);
        device.setTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
        device.setTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
        device.setTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
        for (size_t i = 0; i < count; ++i)
        {
            const Imposter& imposter = *s.crowd.imposters[i];
            device.setTexture(0, (*imposter.selectView(camera))[size_t(imposter.frameAt(0.0))]->getTexture(0.0));
            device.setRenderState(gfx::RS_TEXTUREFACTOR, imposter.tint.toARGB());
            device.drawPrimitive(gfx::PT_TRIANGLELIST, uint32_t(i * Imposter::VERTICES), 2);
        }
        s.finish();
    }
    device.setRenderState(gfx::RS_ALPHATESTENABLE, 0);
    device.setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    if (buffer)
        buffer->release();
}
BENCHMARK(BM_ImposterOneDrawEach)->Unit(benchmark::kMicrosecond);
}

namespace
{
// What bounds the crowd's draw on llvmpipe: the crowd's quads in `draws`
// draws (args: draws, texture change between draws), the draw calls timed
// and the drawing finished outside the timing. A change of the sampled
// texture costs far more than a draw.
void BM_ImposterDrawsAndTextureChanges(benchmark::State& state)
{
    Scene& s = scene();
    Engine& engine = *s.headless.engine;
    gfx::Device& device = *engine.d3ddevice;
    s.crowd.render(s.camera(0.0), 0.0, 0.0);
    gfx::VertexBuffer* buffer = nullptr;
    uint32_t offset = 0, stride = 0;
    device.getStreamSource(0, &buffer, &offset, &stride);
    const int draws = int(state.range(0));
    const bool change = state.range(1) != 0;
    for (auto _ : state)
    {
        engine.effectParameters->setWorld(Matrix::identity());
        engine.effectParameters->setView(Matrix::identity());
        device.setProgram(nullptr);
        device.setFVF(Imposter::VERTEX_FVF);
        device.setStreamSource(0, buffer, 0, stride);
        for (int i = 0; i < draws; ++i)
        {
            device.setTexture(0, (*s.crowd.types[0]->views().back)[size_t(change ? i % 10 : 0)]->getTexture(0.0));
            const int per = 2800 / draws;
            device.drawPrimitive(gfx::PT_TRIANGLELIST, uint32_t(i * per * 6), uint32_t(2 * per));
        }
        state.PauseTiming();
        s.finish();
        state.ResumeTiming();
    }
    buffer->release();
}
BENCHMARK(BM_ImposterDrawsAndTextureChanges)->Args({1, 0})->Args({100, 0})->Args({100, 1})->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
