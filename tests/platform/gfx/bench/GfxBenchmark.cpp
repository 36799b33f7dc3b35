#include "platform/gfx/PixelFormat.h"
#include "platform/gfx/System.h"
#include "platform/window/Window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace gfx;

namespace
{
std::vector<uint32_t> noise(uint32_t w, uint32_t h)
{
    std::vector<uint32_t> image(size_t(w) * h);
    uint32_t seed = 12345;
    for (uint32_t& p : image)
    {
        seed = seed * 1664525u + 1013904223u;
        p = seed;
    }
    return image;
}

void encodeDxt5(benchmark::State& state)
{
    const std::vector<uint32_t> image = noise(256, 256);
    std::vector<uint8_t> out(imageSize(FMT_DXT5, 256, 256));
    for (auto _ : state)
        encodeImage(FMT_DXT5, image.data(), 256, 256, out.data(), rowPitch(FMT_DXT5, 256));
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(encodeDxt5);

void boxFilterChain(benchmark::State& state)
{
    const std::vector<uint32_t> image = noise(512, 512);
    for (auto _ : state)
    {
        std::vector<uint32_t> level = image;
        for (uint32_t size = 512; size > 1; size /= 2)
            level = boxFilterHalf(level, size, size);
        benchmark::DoNotOptimize(level.data());
    }
}
BENCHMARK(boxFilterChain);

// Small draws from user memory with a state change between them: the cost
// of the layer around each draw call.
void drawCalls(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    System* system = System::create();
    window::Window* w = window::createWindow("bench", 0, 0, 128, 128);
    PresentParameters pp;
    pp.enableAutoDepthStencil = true;
    pp.autoDepthStencilFormat = FMT_D24S8;
    Device* device = nullptr;
    system->createDevice(0, DEVTYPE_HAL, w, 0, &pp, &device);
    struct V
    {
        float x, y, z, rhw;
        uint32_t c;
    } quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF}, {8, 0, 0.5f, 1, 0xFFFFFFFF}, {0, 8, 0.5f, 1, 0xFFFFFFFF}, {8, 8, 0.5f, 1, 0xFFFFFFFF}};
    device->setFVF(FVF_XYZRHW | FVF_DIFFUSE);
    uint32_t i = 0;
    for (auto _ : state)
    {
        device->setRenderState(RS_ALPHABLENDENABLE, ++i & 1);
        device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(V));
    }
    std::vector<uint8_t> pixels;
    device->readBackBuffer(pixels, nullptr, nullptr);
    device->release();
    window::destroyWindow(w);
    system->release();
}
BENCHMARK(drawCalls);
}

BENCHMARK_MAIN();
