#include "platform/gfx/System.h"
#include "platform/text/Font.h"
#include "platform/window/Window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace text;

namespace
{
// What the help panel shows: 33 lines of what the keys do.
const char* const HELP_LINES[] = {
    "Animation play", "Animation stop", "Animation speed decrease", "Animation speed increase",
    "Fog distance +/-", "Global light intensity +/-", "Exit", "Screenshot", "Move forward", "Move left",
    "Move right", "Move back", "Move up", "Move down", "Camera select 1-10", "Camera +/-",
    "Camera zoom change", "Free-flight mode on/off", "Help screen on/off", "Scene statistics on/off",
    "Collision on/off", "Reflections on/off", "Lenseflares on/off", "Wireframe mode on/off", "Textures on/off",
    "Fog on/off", "Lighting on/off", "Mousespeed -/+", "Double movement speed", "Mouse sensivity -/+",
    "Stereo 3D parameter: Depth -/+", "Stereo 3D paremeter: Extrusion -/+", "Animation restart",
};

// The help panel's second column on a 1024 × 768 screen.
constexpr gfx::Rect HELP_RECT{110, 30, 430, 560};

std::string helpText()
{
    std::string s;
    for (const char* line : HELP_LINES)
        s += std::string(line) + "\n";
    s.pop_back();
    return s;
}

int64_t glyphCount(const std::string& s)
{
    int64_t n = 0;
    for (char c : s)
        n += c != '\n';
    return n;
}

struct Setup
{
    gfx::System* system = nullptr;
    window::Window* window = nullptr;
    gfx::Device* device = nullptr;

    Setup()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        system = gfx::System::create();
        window = window::createWindow("bench", 0, 0, 1024, 768);
        gfx::PresentParameters pp;
        system->createDevice(0, gfx::DEVTYPE_HAL, window, 0, &pp, &device);
    }

    ~Setup()
    {
        device->release();
        window::destroyWindow(window);
        system->release();
    }
};

// Placing the glyphs of the help text, every glyph already in the atlas.
void helpTextLayout(benchmark::State& state)
{
    const auto face = FontFace::createDejaVuSans(16);
    GlyphAtlas atlas(*face);
    TextLayout layout(atlas);
    std::vector<TextVertex> vertices;
    const std::string text = helpText();
    layout.layout(text, HELP_RECT, DT_NOCLIP, 0xFFFFFFFF, vertices);
    for (auto _ : state)
    {
        layout.layout(text, HELP_RECT, DT_NOCLIP, 0xFFFFFFFF, vertices);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * glyphCount(text));
}
BENCHMARK(helpTextLayout);

// The whole `drawText` of the help text with its glyphs cached: layout,
// states set and restored, one draw handed to the GL driver.
void helpTextDraw(benchmark::State& state)
{
    Setup s;
    const auto font = Font::create(16);
    const std::string text = helpText();
    s.device->beginScene();
    font->drawText(*s.device, text, HELP_RECT, DT_NOCLIP, 0xFFFFFFFF);
    int64_t n = 0;
    for (auto _ : state)
    {
        font->drawText(*s.device, text, HELP_RECT, DT_NOCLIP, 0xFFFFFFFF);
        if (++n % 64 == 0)
        {
            // Lets the driver finish the queued frames outside the measurement.
            state.PauseTiming();
            s.device->endScene();
            s.device->present();
            s.device->beginScene();
            state.ResumeTiming();
        }
    }
    s.device->endScene();
    state.SetItemsProcessed(state.iterations() * glyphCount(text));
}
BENCHMARK(helpTextDraw);

// The same with the device lost, where draws return before reaching GL:
// what `drawText` itself costs, without the driver's (on llvmpipe, the
// software rasteriser's) share.
void helpTextDrawWithoutDriver(benchmark::State& state)
{
    Setup s;
    const auto font = Font::create(16);
    const std::string text = helpText();
    font->drawText(*s.device, text, HELP_RECT, DT_NOCLIP, 0xFFFFFFFF);
    s.device->forceDeviceLoss();
    for (auto _ : state)
        font->drawText(*s.device, text, HELP_RECT, DT_NOCLIP, 0xFFFFFFFF);
    state.SetItemsProcessed(state.iterations() * glyphCount(text));
}
BENCHMARK(helpTextDrawWithoutDriver);
}

BENCHMARK_MAIN();
