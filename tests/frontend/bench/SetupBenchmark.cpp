/*
 * Measures the display setup dialog: the cascade that refills its lists when the adapter changes,
 * and the time until its window is first drawn. The same cascade runs with in-memory lists, with
 * no dialog and with GTK lists, so the differences show what the lists themselves cost. Every
 * display starts from the same made-up mode list, which keeps the figures independent of the
 * machine's monitors. The cascade loops that involve a dialog run inside it, since its lists exist
 * only while it is open.
 */
#include "GtkTestSupport.h"
#include "TestSupport.h"
#include "frontend/DuskwheelAdvSetupDialog.h"
#include "player/ProjectSettings.h"
#include "platform/dialogs/GtkDialogHost.h"
#include "platform/dialogs/GtkToolkit.h"
#include "platform/dialogs/MemoryToolkit.h"
#include "render/Display.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <optional>

using namespace dialogs;
using Clock = std::chrono::steady_clock;

namespace
{
using D = DuskwheelAdvSetupDialog;

// A display whose first adapter has 500 modes: 250 sizes at two refresh rates.
std::unique_ptr<Display> displayWith500Modes()
{
    // The real adapter is found first and its mode list then replaced. A null result means there
    // is no graphics system, and each caller skips its benchmark on it.
    auto display = std::make_unique<Display>();
    if (!display->createDirect3D())
        return nullptr;
    AdapterInfo& a = display->adapters[0];
    a.modes.clear();
    // Sizes run from 640 x 480 at i = 0 to 2632 x 1974 at i = 249, with the two rates of a size
    // next to each other.
    for (uint32_t i = 0; i < 250; ++i)
        for (uint32_t rate : {60u, 75u})
            a.modes.push_back({640 + 8 * i, 480 + 6 * i, rate, gfx::FMT_X8R8G8B8});
    a.modeCount = uint32_t(a.modes.size());
    // This size is in the list, at i = 48: 640 + 8 * 48 = 1024 and 480 + 6 * 48 = 768. The cascade
    // thus has a stored choice to find again.
    display->settings->fullscreenWidth = 1024;
    display->settings->fullscreenHeight = 768;
    return display;
}

// The whole cascade after an adapter change, with the lists of the in-memory dialog.
void adapterCascade500Modes(benchmark::State& state)
{
    auto display = displayWith500Modes();
    if (!display)
    {
        state.SkipWithError("no graphics system");
        return;
    }
    ProjectSettings project;
    MemoryToolkit toolkit;
    D dialog(display.get(), &toolkit, D::TEMPLATE, &project);
    // The script is only stored here and runs within dialog.run below. The measuring loop sits
    // inside it, so opening and closing the dialog are not timed; the click on exit then ends the
    // run.
    toolkit.onRun(D::TEMPLATE, [&](MemoryDialogHost& h) {
        for (auto _ : state)
            dialog.onAdapterChanged();
        h.click(D::ID_EXIT);
    });
    dialog.run(nullptr);
}
BENCHMARK(adapterCascade500Modes)->Unit(benchmark::kMicrosecond);

// The same cascade without a dialog (the "-nosetup" start): the display manager's queries alone.
void adapterCascadeWithoutDialog(benchmark::State& state)
{
    auto display = displayWith500Modes();
    if (!display)
    {
        state.SkipWithError("no graphics system");
        return;
    }
    Setup setup(display.get());
    for (auto _ : state)
        setup.onAdapterChanged();
}
BENCHMARK(adapterCascadeWithoutDialog)->Unit(benchmark::kMicrosecond);

// Starting GTK on the X server, once per process.
void gtkStart(benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto start = Clock::now();
        std::string reason;
        if (!startGtk(&reason))
        {
            state.SkipWithError(reason.c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
// One iteration, because a second start in the same process would not measure a start. Benchmarks
// run in the order they are registered, so this one has to stand before those that call startGtk
// for their dialogs.
BENCHMARK(gtkStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The cascade with the GTK dialog's lists (500 modes, 250 entries).
void adapterCascade500ModesGtk(benchmark::State& state)
{
    auto display = displayWith500Modes();
    std::string reason;
    if (!display || !startGtk(&reason))
    {
        state.SkipWithError("no graphics system or display");
        return;
    }
    ProjectSettings project;
    GtkToolkit toolkit;
    struct Looping : D
    {
        using D::D;
        bool onInitDialog() override
        {
            // The base class must fill the controls first, as the loop measures refilling lists
            // that already exist.
            D::onInitDialog();
            for (auto _ : *state)
                onAdapterChanged();
            // Ends the dialog from within its own initialisation, so no user action is needed.
            end(-1);
            return true;
        }
        // A local class cannot use the parameters of the function around it, so the benchmark
        // state is handed in through this pointer. It must be set before run, because onInitDialog
        // dereferences it.
        benchmark::State* state = nullptr;
    } dialog(display.get(), &toolkit, D::TEMPLATE, &project);
    dialog.state = &state;
    dialog.run(nullptr);
}
BENCHMARK(adapterCascade500ModesGtk)->Unit(benchmark::kMicrosecond);

// Template 123 from running the dialog (template found, built, initialised
// with the cascade, shown) until its window is first drawn, GTK started.
void template123FirstDraw(benchmark::State& state)
{
    auto display = displayWith500Modes();
    std::string reason;
    if (!display || !startGtk(&reason))
    {
        state.SkipWithError("no graphics system or display");
        return;
    }
    display->adapters[0].modes.resize(40);
    ProjectSettings project;
    GtkToolkit toolkit;
    struct FirstDraw : D
    {
        using D::D;
        bool onInitDialog() override
        {
            const bool result = D::onInitDialog();
            auto* host = static_cast<GtkDialogHost*>(window);
            // The handler is attached while the window is still hidden and runs after the window's
            // own drawing, so the time includes the first full draw.
            g_signal_connect_after(host->window(), "draw", G_CALLBACK(drawn), this);
            return result;
        }
        static gboolean drawn(GtkWidget*, cairo_t*, gpointer data)
        {
            auto* self = static_cast<FirstDraw*>(data);
            // Later draws can come before the dialog is gone; they must not move the time.
            if (!self->drawnAt)
                self->drawnAt = Clock::now();
            self->end(-1);
            return FALSE;
        }
        std::optional<Clock::time_point> drawnAt;
    };
    for (auto _ : state)
    {
        // Built before the clock starts and new for each pass, so drawnAt begins empty.
        FirstDraw dialog(display.get(), &toolkit, D::TEMPLATE, &project);
        const auto start = Clock::now();
        dialog.run(nullptr);
        if (!dialog.drawnAt)
        {
            state.SkipWithError("the dialog was not drawn");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(*dialog.drawnAt - start).count());
    }
}
BENCHMARK(template123FirstDraw)->UseManualTime()->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    // Set before SDL, Mesa and GTK start, since they read the environment themselves. The first
    // two give way to values the caller has set; the others are forced.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("NO_AT_BRIDGE", "1", 1);
    // The display settings are saved when the display goes: not into the user's configuration.
    TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    setenv("XDG_CONFIG_DIRS", config.path().c_str(), 1);
    // Declared after the configuration folder and therefore destroyed before it. The GTK
    // benchmarks need this server, so nothing is measured if it cannot start.
    XvfbServer server;
    if (!server.start())
    {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
