#include "platform/gfx/System.h"
#include "platform/window/Window.h"
#include "render/Display.h"
#include "render/FormatRequirement.h"
#include "render/textures/Image.h"
#include "render/textures/ImageTexture.h"
#include "render/textures/SpecialTexture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

// Cost of making textures on a headless device: an image texture through
// staging, mip levels, format choice and the move into the device format,
// and the largest generated shape.

namespace
{
struct Headless
{
    gfx::System* system = nullptr;
    window::Window* window = nullptr;
    gfx::Device* device = nullptr;
    AdapterInfo adapter;
    EngineDevices engine;

    Headless()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        system = gfx::System::create();
        window = window::createWindow("bench", 0, 0, 64, 64);
        gfx::PresentParameters pp;
        system->createDevice(0, gfx::DEVTYPE_HAL, window, 0, &pp, &device);
        engine.devices = {device};
        engine.setCurrentDevice(0);
        device->getDeviceCaps(&engine.caps);
        for (size_t i = 0; i < formatTableSize(); ++i)
            if (gfx::succeeded(system->checkDeviceFormat(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, 0,
                                                         gfx::RTYPE_TEXTURE, formatTable()[i].format)))
                adapter.textureFormats.push_back(&formatTable()[i]);
        engine.adapterInfo = &adapter;
    }
    ~Headless()
    {
        device->release();
        window::destroyWindow(window);
        system->release();
    }
};

void imageTexture(benchmark::State& state)
{
    Headless h;
    const int32_t w = 1000, ht = 700;
    Image* image = new Image("bench", w, ht);
    for (int32_t i = 0; i < w * ht; ++i)
        image->pixels()[i] = 0xFF000000u | (uint32_t(i) * 2654435761u >> 8);
    for (auto _ : state)
    {
        ImageTexture t(&h.engine);
        t.image = image;
        image->addRef();
        t.load();
        benchmark::DoNotOptimize(t.getPrimaryTexture());
    }
    image->release();
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(imageTexture)->Unit(benchmark::kMillisecond);

void flareTexture(benchmark::State& state)
{
    Headless h;
    for (auto _ : state)
    {
        SpecialTexture t(&h.engine, 0);
        t.createFlare(0);
        benchmark::DoNotOptimize(t.getPrimaryTexture());
    }
}
BENCHMARK(flareTexture)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
