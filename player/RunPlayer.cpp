#include "player/RunPlayer.h"

#include "foundation/Clock.h"
#include "foundation/File.h"
#include "foundation/LoadingProgress.h"
#include "foundation/Log.h"
#include "foundation/Profiler.h"
#include "foundation/Report.h"
#include "lightwave/LightWaveLoader.h"
#include "platform/config/Config.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/window/Window.h"
#include "player/Demo.h"
#include "player/EmbeddedPresentation.h"
#include "player/FrameRateEstimate.h"
#include "player/LocalizedString.h"
#include "player/ProjectFile.h"
#include "player/ProjectSettings.h"
#include "player/SetupOptions.h"
#include "player/export/RecordingProgress.h"
#include "player/input/DIInput.h"
#include "player/input/GDIInput.h"
#include "render/Display.h"
#include "render/DisplaySettings.h"
#include "render/Engine.h"
#include "render/textures/Image.h"
#include "scene/SceneInteraction.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// Profiler counters, registered in this order so their indices are fixed.
const char* const PROFILER_COUNTERS[] = {
    "CompleteRenderTime", "GetCubeMapSurface", "Clear",       "setStates",          "SetSources",
    "DrawIndexedPrimitive", "Present",         "svp switch",  "getMatrix",          "getInvMatrix",
    "renderShadowMap",    "VorbisChannel::Fill", "ObjectSceneCollision", "CameraSceneCollision",
};

constexpr uint16_t STRING_ERROR_CAPTION = 171;
constexpr uint16_t STRING_LOADING_ABORTED = 172;
constexpr uint16_t STRING_START_FAILED = 173;

// What the window events reach while the loop runs: the window layer calls
// a plain function, so the run it belongs to is kept here (one run at a time).
struct LoopState
{
    Input* input = nullptr;
    bool appActive = true;
    window::Cursor cursor = window::Cursor::Crosshair;
};
LoopState* g_loop = nullptr;

void onWindowEvent(window::Window*, window::WindowEvent event)
{
    if (!g_loop)
        return;
    if (event == window::WindowEvent::Activated)
    {
        if (g_loop->input)
            g_loop->input->reset();
        g_loop->appActive = true;
        window::setCursor(g_loop->cursor);
    }
    else
    {
        // Nothing is drawn (and the clock-driven frames wait) until restored.
        g_loop->appActive = false;
    }
}

void showMessageBox(const PlayerRun& run, const std::string& text, const std::string& caption)
{
    if (run.showMessage)
        run.showMessage(text, caption);
    else
        window::showMessageBox(text.c_str(), caption.c_str(), window::MessageIcon::Warning);
}

// The run whose reports the report sink shows (one run at a time).
const PlayerRun* g_reportingRun = nullptr;

void showReport(const char* message, const char* caption)
{
    if (g_reportingRun)
        showMessageBox(*g_reportingRun, message, caption);
}

bool canShowReport()
{
    return g_reportingRun && (!g_reportingRun->canShowMessage || g_reportingRun->canShowMessage());
}

// `unwritten` is the part of `text` that stderr has not had yet.
void showFailureDefault(const PlayerRun& run, const std::string& text, const std::string& unwritten,
                        const std::string& caption)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), unwritten.c_str());
    showMessageBox(run, text, caption);
}

void showFailure(const PlayerRun& run, const std::string& text, const std::string& unwritten)
{
    const std::string caption = loadLocalizedString(STRING_ERROR_CAPTION);
    if (run.showFailure)
        run.showFailure(text, caption);
    else
        showFailureDefault(run, text, unwritten, caption);
}

void showFailure(const PlayerRun& run, const std::string& text)
{
    showFailure(run, text, text);
}

int failBeforeStart(const PlayerRun& run, const std::string& text)
{
    showFailure(run, text);
    return EXIT_RUN_FAILED;
}

std::string ownProgramPath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : "glimmerhold";
}

// Names the program whose embedded presentation cannot be played, and why
// (a reason from the string table, which does not name the program again).
std::string damagedPresentationText(const char* programPath, const std::string& why)
{
    const std::string program = programPath ? programPath : ownProgramPath();
    return loadLocalizedString(STR_PRESENTATION_EMBEDDED_IN) + program + loadLocalizedString(STR_IS_DAMAGED) + why +
           ").";
}

// Shows what is reported from the run's first moment on (the command
// line's and the project file's reports too) as the run's messages; undoes
// it at the run's end.
class ReportScope
{
public:
    explicit ReportScope(const PlayerRun& run) : m_sink(setReportSink({showReport, canShowReport}))
    {
        g_reportingRun = &run;
    }
    ~ReportScope()
    {
        setReportSink(m_sink);
        g_reportingRun = nullptr;
    }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;

private:
    ReportSink m_sink;
};

// Sets the quit flags back and installs itself as the window event handler
// and the content loader for one run; undoes it all.
class RunScope
{
public:
    explicit RunScope(LoopState& state)
    {
        g_loop = &state;
        window::setWindowEventHandler(onWindowEvent);
        m_loader = installContentLoader(&m_lightWave);
        m_level = reportLevel;
        m_collect = collectErrors;
    }
    ~RunScope()
    {
        // The loader forgets the object files that failed with it; the
        // pictures that failed are forgotten with them.
        forgetFailedImages();
        installContentLoader(m_loader);
        window::setWindowEventHandler(nullptr);
        g_loop = nullptr;
        reportLevel = m_level;
        collectErrors = m_collect;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    LightWaveLoader m_lightWave;
    ContentLoader* m_loader = nullptr;
    int m_level = 0;
    bool m_collect = false;
};

// A quit request counts for the run it came in (or before): it is gone when
// the run ends, on every way out, and the next run in the process plays.
class QuitRequestScope
{
public:
    QuitRequestScope() = default;
    ~QuitRequestScope() { window::clearQuitRequest(); }
    QuitRequestScope(const QuitRequestScope&) = delete;
    QuitRequestScope& operator=(const QuitRequestScope&) = delete;
};

// What the configuration store tells of a user file it leaves alone: kept
// until the run's report sink is in place and the language chosen, then
// shown once.
std::vector<config::Problem> g_configProblems;

void keepConfigProblem(const config::Problem& problem)
{
    g_configProblems.push_back(problem);
}

// The problem in the user's language.
std::string configProblemText(const config::Problem& problem)
{
    std::string why;
    switch (problem.reason)
    {
    case config::ProblemReason::CannotBeRead:
        why = loadLocalizedString(STR_CONFIG_CANNOT_BE_READ) + problem.detail + ")";
        break;
    case config::ProblemReason::IsAFolder:
        why = loadLocalizedString(STR_CONFIG_IS_A_FOLDER);
        break;
    case config::ProblemReason::NotText:
        why = loadLocalizedString(STR_CONFIG_NOT_TEXT);
        break;
    }
    return loadLocalizedString(STR_CONFIG_FILE) + problem.path + loadLocalizedString(STR_CONFIG_LEFT_ALONE) + why +
           ".";
}

class ConfigProblems
{
public:
    ConfigProblems() : m_previous(config::setProblemHandler(keepConfigProblem)) { g_configProblems.clear(); }
    ~ConfigProblems()
    {
        show();
        config::setProblemHandler(m_previous);
    }
    ConfigProblems(const ConfigProblems&) = delete;
    ConfigProblems& operator=(const ConfigProblems&) = delete;

    // Shows what has been told so far, each once.
    void show()
    {
        for (const config::Problem& problem : g_configProblems)
            showMessage(configProblemText(problem).c_str(), loadLocalizedString(STR_ERROR_CAPTION));
        g_configProblems.clear();
    }

private:
    config::ProblemHandler m_previous;
};

// A recording the user stopped before the display was set up says so,
// though nothing was written.
void reportRecordingStopped(const PlayerRun& run, const ProjectSettings& project)
{
    if (project.VideoFile && !project.VideoFile->empty())
        RecordingProgress(run.err, 0).finish(RecordingProgress::stoppedBeforeFirstFrame());
}

enum class RunEnd
{
    Ended,    // the presentation ended well (or the user quit)
    Failed,   // start or frame failed: show the collected text
    Aborted,  // the user quit while content loaded
};

// The main loop: frames while the device is ready and a window active, a
// blocking wait while it is lost or minimised, a reset when it can be reset.
bool runLoop(Demo& demo, Display& display, Engine& engine, Input& input, ProjectSettings& project,
             LoopState& state, const PlayerRun& run, RecordingProgress* progress)
{
    bool success = true;
    bool endOfMessages = false;
    FrameRateEstimate fps;
    // Frames are paced by vertical sync while playing; a recording runs as
    // fast as it can render.
    const bool recording = demo.isRecording();
    for (gfx::Device* device : engine.devices)
        if (device)
            device->setVerticalSync(!recording);

    while (!demo.quit && !endOfMessages)
    {
        const gfx::Result level = engine.d3ddevice ? engine.d3ddevice->testCooperativeLevel() : gfx::OK;
        if (level == gfx::DEVICELOST || !state.appActive)
        {
            window::waitEvents(100);
            endOfMessages = window::quitRequested();
        }
        else if (level == gfx::OK)
        {
            if (!demo.frame(project))
                success = false;
            if (run.afterFrame)
                run.afterFrame(demo, display);
            if (progress && recording)
                progress->update(demo.frameCount, demo.time, clockNanoseconds());
            fps.tick(clockNanoseconds(), engine.frameCounter);
            demo.fps = fps.fps;
            input.poll();
            window::pumpEvents();
            endOfMessages = window::quitRequested();
            // Also when the quit has just come: the player sees the input once more.
            demo.handleInput(input, project);
        }
        else if (level == gfx::DEVICENOTRESET)
        {
            demo.onDeviceLost();
            if (display.resetDevices() == gfx::OK)
            {
                demo.onDeviceReset(display);
                input.reset();
            }
            else
            {
                // The device cannot be reset yet: try again later, and let
                // the user end the program meanwhile.
                window::waitEvents(100);
                endOfMessages = window::quitRequested();
            }
        }
    }
    return success;
}

// Whether the first head's back buffer has the size "-size" asked for;
// says which size it could not make when not.
bool sizeMade(const Display& display, const SetupOptions& options)
{
    if (!options.frameSize)
        return true;
    const auto [width, height] = *options.frameSize;
    const HeadInfo* head = display.heads.empty() ? nullptr : &display.heads[0];
    const bool made = head && !head->presentParameters.empty() &&
                      head->presentParameters[0].backBufferWidth == uint32_t(width) &&
                      head->presentParameters[0].backBufferHeight == uint32_t(height);
    if (!made)
        showMessage(("The display cannot make frames of " + std::to_string(width) + "x" + std::to_string(height) +
                     " pixels.")
                        .c_str(),
                    "Error");
    return made;
}

// The status of a run that ends before it begins, its command line or its
// project refused: told to quit (a signal) at the message box that said
// why, it fails and writes nothing, the display settings neither.
int endBeforeRun(Display& display, int status)
{
    if (!window::quitRequested())
        return status;
    display.saveSettings = false;
    return EXIT_RUN_FAILED;
}

std::unique_ptr<Input> makeInput(bool windowed, window::Window* first)
{
    std::unique_ptr<Input> input;
    if (windowed)
        input = std::make_unique<GDIInput>();
    else
        input = std::make_unique<DIInput>();
    input->init(first);
    return input;
}
}  // namespace

int runPlayer(int argc, const char* const* argv, const PlayerRun& run)
{
    // From the start: a quit signal ends whatever the program shows, in
    // order, instead of the process at once (the programs catch them from
    // their first moment on; one that came before the run counts).
    window::catchQuitSignals();
    const QuitRequestScope quitRequest;
    if (!run.logFile.empty())
        openLog(run.logFile.c_str());
    Profiler::clear();
    for (const char* name : PROFILER_COUNTERS)
        Profiler::addCounter(name);
    const ReportScope reports(run);
    ConfigProblems configProblems;
    g_language = chooseLanguage();
    configProblems.show();

    // An exported player carries its presentation; a damaged one is never
    // replaced by whatever lies on the disk.
    const embedded::Presentation presentation = embedded::findPresentation(run.programPath);
    if (presentation.state == embedded::State::Damaged)
        return failBeforeStart(run, damagedPresentationText(run.programPath, presentation.error));

    auto project = std::make_unique<ProjectSettings>();
    auto display = std::make_unique<Display>();
    SetupOptions options(display->settings.get(), project.get());
    std::unique_ptr<File> embeddedArchive;
    if (run.readOptions)
    {
        loadSetupRegistry(options);
        if (presentation.state == embedded::State::Present)
        {
            // Its project is read as a project file named on the command
            // line would be; the options then apply over it.
            embeddedArchive = embedded::openArchive(presentation);
            if (!embeddedArchive)
                return failBeforeStart(
                    run, damagedPresentationText(run.programPath,
                                                 loadLocalizedString(STR_PRESENTATION_ARCHIVE_UNREADABLE)));
            if (!loadProjectFile(*project, embeddedArchive.get(), embedded::PROJECT_ENTRY))
                return endBeforeRun(*display, EXIT_RUN_FAILED);
        }
        if (!parseSetupCommandLine(argc, argv, options, run.out ? *run.out : std::cout))
            return endBeforeRun(*display, options.exitStatus);
        if (options.sceneFileGiven)
            embeddedArchive.reset();
    }

    LoopState state;
    RunScope scope(state);

    int status = 0;
    RunEnd end = RunEnd::Ended;
    // Told to quit (a signal) while the presentation played: the run ends
    // as the quit key ends it. Any other quit (before anything played, or
    // at a message box of the run's end) stores nothing.
    bool quitWhilePlaying = false;
    if (window::quitRequested())
    {
        // Told to quit while a message box before the setup was open: the
        // display is not made only to be let go.
        status = EXIT_RUN_FAILED;
        reportRecordingStopped(run, *project);
    }
    else if (!display->createDirect3D())
    {
        status = EXIT_RUN_FAILED;
    }
    else
    {
        const SetupOutcome outcome =
            run.setup ? run.setup(*display, *project, options.choice()) : SetupOutcome::Play;
        // Told to quit (a signal) while the setup ran: its dialogs ended as
        // their Exit or Cancel would; nothing plays, and the program fails.
        const bool quitInSetup = window::quitRequested();
        if (outcome == SetupOutcome::Unavailable || quitInSetup)
            status = EXIT_RUN_FAILED;
        if (quitInSetup)
            reportRecordingStopped(run, *project);
        if (outcome == SetupOutcome::Play && !quitInSetup)
        {
            // From here on reports are collected and shown once at the end.
            reportLevel = REPORT_ASSERT;
            collectErrors = true;
            lastError = "";
            const bool recording = project->VideoFile && !project->VideoFile->empty();
            display->setStereoMode(recording ? 1 : 0, project->StereoModeEnable, project->StereoMode);
            // "-size": this run's frames, in a window and full screen; the
            // stored size goes back before the settings are saved.
            DisplaySettings& shown = *display->settings;
            const std::pair<int32_t, int32_t> storedSize(shown.fullscreenWidth, shown.fullscreenHeight);
            if (options.frameSize)
            {
                std::tie(shown.windowWidth, shown.windowHeight) = *options.frameSize;
                std::tie(shown.fullscreenWidth, shown.fullscreenHeight) = *options.frameSize;
            }
            if (!display->createWindows() || !sizeMade(*display, options))
            {
                // The display has said why; nothing more is shown.
                status = EXIT_RUN_FAILED;
            }
            else
            {
                auto engine = std::make_unique<Engine>(display.get());
                // The user camera: the interactive rig the player's keys drive.
                installSceneInteraction(*engine);
                auto demo = std::make_unique<Demo>(engine.get());
                demo->embeddedArchive = std::move(embeddedArchive);
                window::Window* first = nullptr;
                for (HeadInfo& head : display->heads)
                    for (window::Window* w : head.windows)
                    {
                        window::showWindow(w);
                        if (!first)
                            first = w;
                    }
                const bool windowed = display->settings->windowed != 0;
                state.cursor = windowed ? window::Cursor::Crosshair : window::Cursor::Hidden;
                window::setCursor(state.cursor);
                auto input = makeInput(windowed, first);
                state.input = input.get();

                bool success = false;
                std::unique_ptr<RecordingProgress> progress;
                if (run.created)
                    run.created(*demo);
                try
                {
                    success = demo->init(first, *project);
                    if (success)
                    {
                        logStream << "entering main loop..." << std::endl;
                        if (run.started)
                            run.started(*demo, *display);
                        if (demo->isRecording())
                            progress = std::make_unique<RecordingProgress>(run.err, demo->recordingFrameLimit());
                        success = runLoop(*demo, *display, *engine, *input, *project, state, run, progress.get());
                    }
                }
                catch (const LoadingAbortedException&)
                {
                    end = RunEnd::Aborted;
                }
                catch (const std::bad_alloc&)
                {
                    // A corrupt size in some file can ask for more memory
                    // than there is: the run fails with a message, and the
                    // shut-down below still saves what it saves.
                    reportError(1, "Out of memory.");
                    success = false;
                }
                catch (const std::exception& e)
                {
                    reportError(1, e.what());
                    success = false;
                }
                display->hideWindows();
                demo->shutdown();
                quitWhilePlaying = window::quitRequested();
                if (demo->recordingFailed)
                    success = false;
                // What the recording wrote, always; an interrupted one fails the run.
                if (!demo->recordingSummary.empty())
                {
                    if (!progress)
                        progress = std::make_unique<RecordingProgress>(run.err, demo->recordingFrameLimit());
                    progress->finish(demo->recordingSummary);
                    logStream << demo->recordingSummary << std::endl;
                    // Where a recording that could not be put in place is
                    // kept: on the desktop the line is seen in a box.
                    if (demo->recordingNotInPlace && canShowReport())
                        showMessageBox(run, demo->recordingSummary, loadLocalizedString(STRING_ERROR_CAPTION));
                }
                else if (progress)
                {
                    progress->finish("");
                }
                // Also one the user stopped while its first frame still
                // loaded, and one kept where it could not be put in place.
                if (demo->recordingInterrupted || demo->recordingNotInPlace)
                    status = EXIT_RUN_FAILED;
                if (end != RunEnd::Aborted && !success)
                    end = RunEnd::Failed;
                engine.reset();
                state.input = nullptr;
                input.reset();
                demo.reset();
            }
            display->release();
            if (options.frameSize)
                std::tie(shown.fullscreenWidth, shown.fullscreenHeight) = storedSize;
        }
    }

    if (end == RunEnd::Aborted)
    {
        logStream << "loading aborted" << std::endl;
    }
    else if (end == RunEnd::Failed)
    {
        status = EXIT_RUN_FAILED;
        std::string text, unwritten;
        if (!lastError.empty())
        {
            // The collected text went to stderr with its report.
            text = lastError.c_str();
            logStream << text << std::endl;
            unwritten = loadLocalizedString(STRING_LOADING_ABORTED);
            text += "\n" + unwritten;
        }
        else
        {
            logStream << "loading aborted..." << std::endl;
            text = unwritten = loadLocalizedString(STRING_START_FAILED);
        }
        showFailure(run, text, unwritten);
    }
    // The stored options read the display settings, which are saved as
    // the display goes.
    if (window::quitRequested() && !quitWhilePlaying)
        display->saveSettings = false;
    else if (run.readOptions)
        saveSetupRegistry(options);
    display.reset();
    project.reset();
    Profiler::report();
    logStream.flush();
    return status;
}
