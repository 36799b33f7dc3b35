/*
 * Measures what the project front end spends on a big scene and on bringing up its dialog. One
 * generated text feeds three benchmarks: scanning it in memory, unpacking it from an archive, and
 * previewing the file as a whole, so the last can be set against the first two. Text and archive
 * are built on first use and kept for the process, so any of the three can run alone. The dialog
 * benchmark needs graphics and GTK, for which main prepares the environment and a virtual X server
 * before anything runs.
 */
#include "GtkTestSupport.h"
#include "TestSupport.h"
#include "foundation/ArchiveFile.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/ByteBuffer.h"
#include "foundation/DiskFile.h"
#include "frontend/GlimmerholdSetup.h"
#include "frontend/ScenePreview.h"
#include "platform/dialogs/GtkDialogHost.h"
#include "platform/dialogs/GtkToolkit.h"
#include "platform/dialogs/MemoryPrompter.h"
#include "player/LocalizedString.h"
#include "player/ProjectSettings.h"
#include "render/Display.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

using namespace dialogs;
using Clock = std::chrono::steady_clock;

namespace
{
// A scene text of about 20 MB: the preview keys, then cameras and objects
// with long envelopes of key lines, as big scenes are.
const std::string& bigScene()
{
    // The initializer of a static local runs once, at the first call; later calls return the same
    // text by reference, without copying 20 MB.
    static const std::string text = [] {
        std::string s = "LWSC\n3\n\nFirstFrame 0\nLastFrame 1080\nPreviewFirstFrame 0\nPreviewLastFrame 1080\n"
                        "PreviewFrameStep 1\nFramesPerSecond 30\n\n";
        char line[128];
        // The size is checked only between items, so the text ends a little above 20,971,520 bytes
        // but never inside an object. Each item adds 9 channels of 200 keys, which is 1800 key
        // lines.
        for (int item = 0; s.size() < 20u * 1024 * 1024; ++item)
        {
            std::snprintf(line, sizeof line, "AddNullObject \"Item %d\"\nShowObject 6 2\nObjectMotion\nNumChannels 9\n",
                          item);
            s += line;
            for (int channel = 0; channel < 9; ++channel)
            {
                s += "Channel " + std::to_string(channel) + "\n{ Envelope\n  200\n";
                for (int key = 0; key < 200; ++key)
                {
                    // For item 2 and key 30 this gives "  Key 13.1 1 0 0 0 0 0 0 0": 30 * 0.37 + 2
                    // is the value and 30 / 30 the time in seconds.
                    std::snprintf(line, sizeof line, "  Key %.6g %.6g 0 0 0 0 0 0 0\n", key * 0.37 + item,
                                  key / 30.0);
                    s += line;
                }
                s += "  Behaviors 1 1\n}\n";
            }
            // Items 0, 50, 100 and so on are followed by a camera, named Cam0, Cam50, Cam100, so
            // cameras lie scattered through the whole text.
            if (item % 50 == 0)
                s += "AddCamera 3000000" + std::to_string(item % 10) + "\nCameraName Cam" + std::to_string(item) + "\n";
        }
        return s;
    }();
    return text;
}

void scanPreview20MB(benchmark::State& state)
{
    // Fetched before the loop, so generating the text is not timed. DoNotOptimize keeps the
    // compiler from dropping a scan whose result nobody reads.
    const std::string& text = bigScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(scanScenePreview(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(scanPreview20MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The scene file packed once, in the benchmark's folder.
const std::string& bigSceneFile()
{
    static const std::string path = [] {
        const std::string name = std::filesystem::temp_directory_path() / "glim-bench-big.qzs";
        // A file left by an earlier run would otherwise be there when the archive is opened.
        std::filesystem::remove(name);
        DiskFile disk("");
        ArchiveWriter writer(&disk);
        const std::string& text = bigScene();
        // The steps run left to right and stop at the first failure. The empty string returned
        // then is kept like a path would be, so writing is not tried again.
        if (!writer.openArchive(name.c_str(), SCENE_FILE_ID, 1) || !writer.create(SCENE_FILE_SCENE) ||
            writer.write(text.data(), uint32_t(text.size())) != text.size() || !writer.close() || !writer.finish())
            return std::string();
        return name;
    }();
    return path;
}

// Unpacking the scene out of the archive alone.
void unpack20MB(benchmark::State& state)
{
    const std::string& path = bigSceneFile();
    if (path.empty())
    {
        state.SkipWithError("the scene file cannot be written");
        return;
    }
    for (auto _ : state)
    {
        // File, archive and buffer are new in each pass, so opening the archive is part of the
        // time and no pass profits from memory grown by the one before.
        DiskFile base("");
        ArchiveFile archive(&base);
        ByteBuffer out;
        if (!archive.openArchive(path.c_str()) || archive.entries.empty() || !archive.unpack(archive.entries[0], out))
        {
            state.SkipWithError("the scene file cannot be read");
            return;
        }
    }
}
BENCHMARK(unpack20MB)->Unit(benchmark::kMillisecond);

// The whole preview of the file: finding, opening, unpacking and scanning.
void readPreview20MB(benchmark::State& state)
{
    const std::string& path = bigSceneFile();
    for (auto _ : state)
    {
        ScenePreview preview;
        if (readScenePreviewFile(path.c_str(), preview) != ScenePreviewError::None)
        {
            state.SkipWithError("the scene file cannot be read");
            return;
        }
    }
}
BENCHMARK(readPreview20MB)->Unit(benchmark::kMillisecond);

// The project dialog on the sample's scene file, from running it (template
// found, built, initialised with the preview and the cascade, shown) until
// its window is first drawn, GTK started.
void projectDialogFirstDraw(benchmark::State& state)
{
    std::string reason;
    // Graphics and GTK are started once, ahead of the loop, and so stay out of the measured time.
    auto display = std::make_unique<Display>();
    if (!display->createDirect3D() || !startGtk(&reason))
    {
        state.SkipWithError("no graphics system or display");
        return;
    }
    g_language = LANGUAGE_ENGLISH;
    ProjectSettings project;
    project.SceneFile = GLIM_SAMPLE_ARCHIVE;
    GtkToolkit toolkit;
    MemoryPrompter prompter;
    struct FirstDraw : GlimmerholdSetupDialog
    {
        using GlimmerholdSetupDialog::GlimmerholdSetupDialog;
        bool onInitDialog() override
        {
            const bool result = GlimmerholdSetupDialog::onInitDialog();
            auto* host = static_cast<GtkDialogHost*>(window);
            // Connected after the base class has initialised the dialog and while the window is
            // not yet shown, so the first draw is not missed. The "after" form runs the handler
            // once the window's own drawing is done.
            g_signal_connect_after(host->window(), "draw", G_CALLBACK(drawn), this);
            return result;
        }
        static gboolean drawn(GtkWidget*, cairo_t*, gpointer data)
        {
            auto* self = static_cast<FirstDraw*>(data);
            // More draws may arrive before the dialog has closed; only the first sets the time.
            if (!self->drawnAt)
                self->drawnAt = Clock::now();
            self->end(-1);
            return FALSE;
        }
        std::optional<Clock::time_point> drawnAt;
    };
    for (auto _ : state)
    {
        // Each pass needs a new dialog, because drawnAt would still hold the time of the previous
        // one.
        FirstDraw dialog(&project, display.get(), &toolkit, &prompter);
        const auto start = Clock::now();
        dialog.run(nullptr);
        // A message sent to the prompter means the dialog did not come up normally, so its time
        // would not be comparable.
        if (!dialog.drawnAt || !prompter.shown.empty())
        {
            state.SkipWithError("the dialog was not drawn, or it complained");
            return;
        }
        // With manual time only this span counts; constructing, closing and destroying the dialog
        // are left out.
        state.SetIterationTime(std::chrono::duration<double>(*dialog.drawnAt - start).count());
    }
}
BENCHMARK(projectDialogFirstDraw)->UseManualTime()->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    // The last argument 0 keeps a value the caller has set, while 1 replaces it. All of this must
    // be in place before SDL, Mesa or GTK read it.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("NO_AT_BRIDGE", "1", 1);
    TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    setenv("XDG_CONFIG_DIRS", config.path().c_str(), 1);
    XvfbServer server;
    if (!server.start())
    {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The archive lies in the system's temporary folder, not in the TempDir above, so it has to be
    // removed by hand.
    std::filesystem::remove(bigSceneFile());
    return 0;
}
