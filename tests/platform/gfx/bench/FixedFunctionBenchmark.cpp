#include "platform/gfx/System.h"
#include "platform/window/Window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace gfx;

namespace
{
struct Setup
{
    System* system = nullptr;
    window::Window* window = nullptr;
    Device* device = nullptr;

    Setup()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        system = System::create();
        window = window::createWindow("bench", 0, 0, 128, 128);
        PresentParameters pp;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = FMT_D24S8;
        system->createDevice(0, DEVTYPE_HAL, window, 0, &pp, &device);
        // A typical lit draw: three lights, fog, two texture stages.
        for (uint32_t i = 0; i < 3; ++i)
        {
            Light l;
            l.type = i == 0 ? LIGHT_DIRECTIONAL : i == 1 ? LIGHT_POINT : LIGHT_SPOT;
            l.diffuse = {1, 1, 1, 1};
            l.position = {0, 0, -2};
            l.attenuation0 = 1;
            l.range = 100;
            l.theta = 0.5f;
            l.phi = 1.0f;
            l.falloff = 1;
            device->setLight(i, l);
            device->lightEnable(i, true);
        }
        Material m;
        m.diffuse = {1, 1, 1, 1};
        device->setMaterial(m);
        device->setRenderState(RS_FOGENABLE, 1);
        device->setRenderState(RS_FOGTABLEMODE, 3);
        device->setRenderState(RS_CULLMODE, CULL_NONE);
        device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device->setTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
        device->setTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
        device->setTextureStageState(1, TSS_COLORARG1, TA_TFACTOR);
        device->setFVF(FVF_XYZ | FVF_NORMAL);
    }

    ~Setup()
    {
        device->release();
        window::destroyWindow(window);
        system->release();
    }
};

// The pipeline's work per draw without the draw: the state key, the cache
// look-up and the uniforms (a matrix changes every time, as objects do).
void fixedFunctionPrepare(benchmark::State& state)
{
    Setup s;
    VertexDeclaration* declaration = nullptr;
    s.device->getVertexDeclaration(&declaration);
    Matrix world = Matrix::identity();
    for (auto _ : state)
    {
        world.m[3][0] += 0.001f;
        s.device->setTransform(TS_WORLD, world);
        benchmark::DoNotOptimize(s.device->fixedFunctionPipeline()->prepare(*s.device, *declaration));
    }
    declaration->release();
}
BENCHMARK(fixedFunctionPrepare);

// Lit draws from user memory with the world matrix changing between them.
void litDraws(benchmark::State& state)
{
    Setup s;
    struct V
    {
        float x, y, z, nx, ny, nz;
    } quad[4] = {{-0.1f, 0.1f, 0.5f, 0, 0, -1}, {0.1f, 0.1f, 0.5f, 0, 0, -1}, {-0.1f, -0.1f, 0.5f, 0, 0, -1},
                 {0.1f, -0.1f, 0.5f, 0, 0, -1}};
    Matrix world = Matrix::identity();
    for (auto _ : state)
    {
        world.m[3][0] = world.m[3][0] > 0.8f ? -0.8f : world.m[3][0] + 0.01f;
        s.device->setTransform(TS_WORLD, world);
        s.device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(V));
    }
    std::vector<uint8_t> pixels;
    s.device->readBackBuffer(pixels, nullptr, nullptr);
}
BENCHMARK(litDraws);
}

BENCHMARK_MAIN();
