/*
 * Measures how long the old-style setup dialog takes to fill its lists in memory, how long GTK
 * takes to start, and how long the dialog needs until its first draw in a real window. The dialog
 * runs on a display with very long lists or, for one window case, on the machine's own adapter.
 * main starts a virtual X server and redirects the configuration before any benchmark runs.
 */
#include "../AnsweringDisplay.h"
#include "GtkTestSupport.h"
#include "TestSupport.h"
#include "frontend/OldStyleSetupDialog.h"
#include "platform/dialogs/GtkDialogHost.h"
#include "platform/dialogs/GtkToolkit.h"
#include "platform/dialogs/MemoryPrompter.h"
#include "platform/dialogs/MemoryToolkit.h"
#include "player/ProjectSettings.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <optional>

using namespace dialogs;
using Clock = std::chrono::steady_clock;

namespace
{
using D = OldStyleSetupDialog;

// A display whose first adapter has 500 modes (250 sizes at two refresh
// rates) and offers every format of the table in every list, with 2 to 16
// samples and 8 quality levels.
std::unique_ptr<AnsweringDisplay> fullDisplay()
{
    auto display = std::make_unique<AnsweringDisplay>();
    if (!display->createDirect3D())
        return nullptr;
    AdapterInfo& a = display->adapters[0];
    a.modes.clear();
    // The sizes run from 640 x 480 to 2632 x 1974, each at 60 and 75 Hz.
    for (uint32_t i = 0; i < 250; ++i)
        for (uint32_t rate : {60u, 75u})
            a.modes.push_back({640 + 8 * i, 480 + 6 * i, rate, gfx::FMT_X8R8G8B8});
    a.modeCount = uint32_t(a.modes.size());
    std::vector<const FormatDescription*> all, depth;
    for (size_t i = 0; i < formatTableSize(); ++i)
    {
        all.push_back(&formatTable()[i]);
        if (formatTable()[i].flags & FORMAT_DEPTH)
            depth.push_back(&formatTable()[i]);
    }
    // The lists are captured by value, because the display keeps these functions after this one
    // has returned. They take the place of the answers of the machine's graphics system, so the
    // load is the same everywhere.
    display->formats = [all](AdapterInfo& info) {
        info.textureFormats = all;
        info.renderTargetTextureFormats = all;
    };
    display->depthStencil = [depth](AdapterInfo& info) { info.depthStencilFormats = depth; };
    display->multisampling = [](AdapterInfo& info) {
        info.multisampleTypes.clear();
        for (uint32_t t = 2; t <= 16; ++t)
            info.multisampleTypes.push_back(t);
        info.qualityLevels = 8;
    };
    return display;
}

// Opening the dialog in memory: every list filled through the whole cascade.
void oldStyleInitInMemory(benchmark::State& state)
{
    auto display = fullDisplay();
    if (!display)
    {
        state.SkipWithError("no graphics system");
        return;
    }
    ProjectSettings project;
    MemoryToolkit toolkit;
    MemoryPrompter prompter;
    D dialog(display.get(), &toolkit, D::TEMPLATE, &project, &prompter);
    // The measuring loop runs inside the script because the controls it fills exist only while the
    // dialog is open. The dialog has filled its lists once by then, so the counters can be read
    // first, and each round measures a refill.
    toolkit.onRun(D::TEMPLATE, [&](MemoryDialogHost& h) {
        state.counters["resolutions"] = h.comboCount(D::ID_RESOLUTION);
        state.counters["textures"] = h.comboCount(D::ID_TEXTURE);
        for (auto _ : state)
            dialog.onInitDialog();
        h.click(D::ID_EXIT);
    });
    dialog.run(nullptr);
}
BENCHMARK(oldStyleInitInMemory)->Unit(benchmark::kMicrosecond);

// Starting GTK on the X server, once per process.
void gtkStart(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Timed by hand, and a failed start ends the benchmark without a time.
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
BENCHMARK(gtkStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// "SETUP" from running the dialog (template found, built, initialised with
// the cascade, shown) until its window is first drawn, GTK started: on the
// machine's own adapter (argument 0), or on the full one above (1). The
// counters: "build" until the window is built, "init" until its controls
// are filled.
void setupFirstDraw(benchmark::State& state)
{
    auto display = state.range(0) ? fullDisplay() : std::make_unique<AnsweringDisplay>();
    std::string reason;
    // fullDisplay has already called createDirect3D, so only the plain display still needs it. GTK
    // is started here, outside the measured time.
    if (!display || (!state.range(0) && !display->createDirect3D()) || !startGtk(&reason))
    {
        state.SkipWithError("no graphics system or display");
        return;
    }
    ProjectSettings project;
    GtkToolkit toolkit;
    MemoryPrompter prompter;
    // The real dialog with time stamps around its initialisation and at its first draw. It ends
    // itself once drawn, so no user is needed.
    struct FirstDraw : D
    {
        using D::D;
        bool onInitDialog() override
        {
            // On entry the window and its controls exist but are not filled yet, which makes this
            // the end of building.
            builtAt = Clock::now();
            const bool result = D::onInitDialog();
            initialisedAt = Clock::now();
            // The cast holds because this dialog is run with a GtkToolkit only.
            auto* host = static_cast<GtkDialogHost*>(window);
            // Connected to run after the window's default draw handler, so the time is taken when
            // that has done its work.
            g_signal_connect_after(host->window(), "draw", G_CALLBACK(drawn), this);
            return result;
        }
        static gboolean drawn(GtkWidget*, cairo_t*, gpointer data)
        {
            auto* self = static_cast<FirstDraw*>(data);
            // Only the first draw counts; a later one must not move the time.
            if (!self->drawnAt)
                self->drawnAt = Clock::now();
            self->end(-1);
            return FALSE;
        }
        Clock::time_point builtAt, initialisedAt;
        std::optional<Clock::time_point> drawnAt;
    };
    double init = 0, build = 0;
    for (auto _ : state)
    {
        // A new dialog for each round, since drawnAt has to start out empty.
        FirstDraw dialog(display.get(), &toolkit, D::TEMPLATE, &project, &prompter);
        const auto start = Clock::now();
        dialog.run(nullptr);
        // run() also returns when the dialog could not be opened, and drawnAt is then empty and
        // must not be dereferenced below.
        if (!dialog.drawnAt)
        {
            state.SkipWithError("the dialog was not drawn");
            return;
        }
        build += std::chrono::duration<double, std::milli>(dialog.builtAt - start).count();
        // Counted from the start, so it includes the building: init_ms less build_ms is the time
        // spent on filling the controls.
        init += std::chrono::duration<double, std::milli>(dialog.initialisedAt - start).count();
        state.SetIterationTime(std::chrono::duration<double>(*dialog.drawnAt - start).count());
    }
    // The sums are divided by the number of rounds. They are in milliseconds, whereas
    // SetIterationTime takes seconds.
    state.counters["build_ms"] = benchmark::Counter(build, benchmark::Counter::kAvgIterations);
    state.counters["init_ms"] = benchmark::Counter(init, benchmark::Counter::kAvgIterations);
    state.counters["resolutions"] = double(display->adapters[0].modes.size());
}
BENCHMARK(setupFirstDraw)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    // A last argument of 0 keeps a value the caller has set, so another video driver can be tried
    // from outside; 1 replaces it.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("NO_AT_BRIDGE", "1", 1);
    // The display settings are saved when the display goes: not into the user's configuration.
    TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    setenv("XDG_CONFIG_DIRS", config.path().c_str(), 1);
    // Must be running before the benchmarks, as GTK needs a display to start on. It lives until
    // main returns.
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
