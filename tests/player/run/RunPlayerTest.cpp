/*
 * Runs the player from its command line to its exit status and checks what comes back: the status,
 * the failure text, the log, the stored configuration and the number of frames. A test writes a
 * script, sets the fixture's fields and calls play(), which builds an argv and gives runPlayer the
 * hooks from makeRun(). The hooks write back into the fixture, so setupCalls, frames and failure
 * tell how far a run came. Fields must therefore be set before play(), and they keep their values
 * from one run to the next until a test resets them.
 */
#include "player/RunPlayer.h"

#include "TestSupport.h"
#include "platform/config/Config.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/window/Window.h"
#include "player/Demo.h"
#include "render/Display.h"
#include "render/DisplaySettings.h"
#include "render/Engine.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The whole player run in-process, headless: a content folder of its own
// as the working directory, a configuration of its own, a 64 × 48 window
// settled without a dialog, and the failure text caught instead of shown.
namespace
{
// Member order matters: dir comes first because the environment, the content folder and cwd are
// built from its path, and the folder gets its file before cwd names it. Destruction goes the
// other way, so dir goes last.
class PlayerRunTest : public ::testing::Test
{
protected:
    TempDir dir;
    ScopedEnv user{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv machine{"XDG_CONFIG_DIRS", dir / "config"};
    std::string content = dir.write("content/.keep", "");
    WorkingDir cwd{dir / "content"};

    // Stays empty until the run shows a failure, so a test can tell no message from an empty one.
    std::optional<std::string> failure;
    std::vector<SetupChoice> setupCalls;  // the choice of each setup call
    int frames = 0;
    int quitAfterFrames = 3;
    // Optional hook of a test. It runs after frames has gone up, so its first call sees frames ==
    // 1.
    std::function<void(Demo&, Display&)> afterFrame;
    std::ostringstream out;
    SetupOutcome setupOutcome = SetupOutcome::Play;
    std::string logFile;

    void script(const std::string& text) { dir.write("content/scene.scr", text); }

    // The hooks capture this and the run keeps a pointer to out, so the returned value must not
    // outlive the fixture. The log file name is copied here, which is why a test sets it before
    // play().
    PlayerRun makeRun()
    {
        PlayerRun run;
        run.setup = [this](Display& display, ProjectSettings&, SetupChoice choice) {
            // Recorded before the outcome is returned, so a setup that ends in Exit or Unavailable
            // is counted as well.
            setupCalls.push_back(choice);
            DisplaySettings& s = *display.settings;
            s.windowed = 1;
            s.windowWidth = 64;
            s.windowHeight = 48;
            display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, true);
            return setupOutcome;
        };
        run.showFailure = [this](const std::string& text, const std::string&) { failure = text; };
        run.afterFrame = [this](Demo& demo, Display& display) {
            // Counting comes before the quit check: with quitAfterFrames at 3, frames 1 and 2 go
            // on and frame 3 sets quit. An exception from the test's own hook skips that check.
            ++frames;
            if (afterFrame)
                afterFrame(demo, display);
            // The script executor ends runs by "stopdemo"; these runs end themselves.
            if (frames >= quitAfterFrames)
                demo.quit = true;
        };
        run.out = &out;
        run.logFile = logFile;
        return run;
    }

    // Takes the arguments without the program name, by value, because the name is put in front of
    // them here.
    int play(std::vector<std::string> args)
    {
        args.insert(args.begin(), "glimmerhold");
        // These pointers look into the strings of args, so they are collected after the insertion,
        // which moves the strings, and args must stay unchanged until runPlayer returns.
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        return runPlayer(int(argv.size()), argv.data(), makeRun());
    }
};

// No archive of the given name is written to the content folder, so the three frames must come
// from the loose scene.scr there.
TEST_F(PlayerRunTest, LooseFilesPlayWithoutTheArchive)
{
    script("0:00.000 disablelogos 1\n");
    EXPECT_EQ(play({"-nosetup", "-s", "nosuch.sar"}), 0);
    // The text after << is evaluated when the check fails, which is just when failure holds a
    // value to dereference.
    EXPECT_FALSE(failure) << *failure;
    EXPECT_EQ(frames, 3);
}

TEST_F(PlayerRunTest, TheLogHoldsTheMainLoopAndTheProfilerReportAndTheDisplaySettingsAreSaved)
{
    script("0:00.000 disablelogos 1\n");
    logFile = dir / "player.log";
    EXPECT_EQ(play({"-nosetup"}), 0);
    const std::string log = readWholeFile(logFile);
    const size_t loop = log.find("entering main loop...");
    EXPECT_NE(loop, std::string::npos) << log;
    // Searching from loop demands that the profiler's line comes after the main loop's. If the
    // first text is missing, loop is npos and this search finds nothing either.
    EXPECT_NE(log.find("CameraSceneCollision", loop), std::string::npos) << log;
    EXPECT_TRUE(config::readInt(config::MACHINE_SECTION, "ResolutionWidth"));
}

TEST_F(PlayerRunTest, AnAbortedLoadSaysSoInTheLog)
{
    script("0:00.000 disablelogos 1\n");
    logFile = dir / "player.log";
    // SDL's event queue must be up before an event can be pushed. The quit then waits in the queue
    // and is met while the run is still loading.
    ASSERT_TRUE(window::init());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL returns 1 for a queued event, 0 for a filtered one and a negative value for an error.
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_EQ(play({"-nosetup"}), 0);
    EXPECT_NE(readWholeFile(logFile).find("loading aborted"), std::string::npos);
    EXPECT_EQ(frames, 0);
}

// script() is not called, so neither a loose scene.scr nor the named archive exists. The message
// must name the script and close with the abort line after whatever was collected.
TEST_F(PlayerRunTest, AMissingScriptFailsWithTheCollectedText)
{
    const int status = play({"-nosetup", "-s", "nosuch.sar"});
    EXPECT_NE(status, 0);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("scene.scr"), std::string::npos) << *failure;
    EXPECT_TRUE(failure->ends_with("\nLoading aborted.")) << *failure;
    EXPECT_EQ(frames, 0);
}

// Whatever escapes the frame (an allocation a corrupt size made
// impossible, say) fails the run with a message instead of ending the
// program, and the player still shuts down in order.
TEST_F(PlayerRunTest, AnExceptionFromTheFrameFailsTheRunWithAMessage)
{
    struct Case
    {
        std::function<void()> raise;
        const char* text;
    };
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, "Out of memory."},
        {[] { throw std::runtime_error("broken frame"); }, "broken frame"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The fixture is shared by both cases, so the first one's message and count would
        // otherwise leak into the second.
        failure.reset();
        frames = 0;
        script("0:00.000 disablelogos 1\n");
        afterFrame = [&](Demo&, Display&) { c.raise(); };
        EXPECT_NE(play({"-nosetup"}), 0);
        ASSERT_TRUE(failure);
        EXPECT_NE(failure->find(c.text), std::string::npos) << *failure;
        // The count rises before the hook throws, so 1 means the run ended at the throwing frame
        // and drew no other.
        EXPECT_EQ(frames, 1);
    }
}

// The bad keyword stands on the second line of the script, hence the 2 in brackets after the file
// name.
TEST_F(PlayerRunTest, AnUnknownKeywordIsAParseErrorWithItsLine)
{
    script("0:00.000 disablelogos 1\n0:01.000 nosuchkeyword x\n");
    EXPECT_NE(play({"-nosetup"}), 0);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("scene.scr(2)"), std::string::npos) << *failure;
    EXPECT_NE(failure->find("nosuchkeyword"), std::string::npos) << *failure;
    EXPECT_EQ(frames, 0);
}

// Queues the quit as the aborted load does, but checks the user's side: status 0 and no failure
// text.
TEST_F(PlayerRunTest, QuitBeforeLoadingEndsIsNoFailure)
{
    script("0:00.000 disablelogos 1\n");
    ASSERT_TRUE(window::init());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_EQ(play({"-nosetup"}), 0);
    EXPECT_FALSE(failure) << *failure;
    EXPECT_EQ(frames, 0);
}

// A quit request ends the run it comes in; the next run in the process
// plays, also after a run that ended before its display was made.
TEST_F(PlayerRunTest, AnotherRunAfterAQuitPlays)
{
    script("0:00.000 disablelogos 1\n");
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        // Null means the quit is requested before the run starts instead of during a frame.
        std::function<void(Demo&, Display&)> afterFrame;
    };
    const Case cases[] = {
        {"a quit while playing", {"-nosetup"}, [](Demo&, Display&) { window::requestQuit(); }},
        {"a quit before a refused command line", {"-nosuchoption"}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (!c.afterFrame)
            window::requestQuit();
        afterFrame = c.afterFrame;
        // The status is not checked here because the two cases differ: the refused command line
        // gives a non-zero one.
        play(c.args);
        // Without this the second run would request a quit again. The count must restart too, or
        // frames left from the first run would make the second stop before its third.
        afterFrame = nullptr;
        frames = 0;
        EXPECT_EQ(play({"-nosetup"}), 0);
        EXPECT_EQ(frames, 3);
    }
}

TEST_F(PlayerRunTest, ADeviceLossIsResetAndRenderingResumes)
{
    script("0:00.000 disablelogos 1\n");
    // Leaves frames 3 to 6 to be drawn after the loss at frame 2, so rendering is seen to go on
    // and not just to restart once.
    quitAfterFrames = 6;
    int lostAt = -1;
    afterFrame = [&](Demo& demo, Display& display) {
        Engine& engine = *demo.engine;
        if (frames == 2)
        {
            engine.d3ddevice->forceDeviceLoss();
            lostAt = frames;
        }
        if (frames == 3)
        {
            // The frame after the loss comes after a reset.
            EXPECT_EQ(engine.d3ddevice->testCooperativeLevel(), gfx::OK);
            // After the reset the back buffer must still have the size of the window's client
            // area.
            int w = 0, h = 0;
            window::clientSize(display.heads[0].windows[0], &w, &h);
            EXPECT_EQ(w, engine.backBufferWidth);
            EXPECT_EQ(h, engine.backBufferHeight);
        }
    };
    EXPECT_EQ(play({"-nosetup"}), 0);
    // Proves that the loss was really forced, since the checks inside the hook would pass
    // unnoticed if it never ran.
    EXPECT_EQ(lostAt, 2);
    EXPECT_EQ(frames, 6);
}

TEST_F(PlayerRunTest, LeavingTheSetupEndsWell)
{
    script("0:00.000 disablelogos 1\n");
    setupOutcome = SetupOutcome::Exit;
    EXPECT_EQ(play({}), 0);
    EXPECT_EQ(frames, 0);
    EXPECT_FALSE(failure);
}

// Unlike leaving the setup, which gives 0, this outcome must give a non-zero status.
TEST_F(PlayerRunTest, ASetupThatCannotBeShownFails)
{
    script("0:00.000 disablelogos 1\n");
    setupOutcome = SetupOutcome::Unavailable;
    EXPECT_NE(play({}), 0);
    EXPECT_EQ(frames, 0);
}

TEST_F(PlayerRunTest, ANonPositiveFrameRateIsRefused)
{
    script("0:00.000 disablelogos 1\n");
    EXPECT_NE(play({"-nosetup", "-video", "f", "-fps", "0"}), 0);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(frames, 0);
}

// The command line as the run sees it.
struct CommandLineCase
{
    // Becomes the test's name suffix, so it must be unique and made of characters GoogleTest
    // accepts there, such as letters and digits.
    const char* name;
    std::vector<std::string> args;
    int status;          // 0, or any non-zero (-1)
    bool starts;         // the setup runs
    // Compared when starts is true; in the other rows the value has no effect.
    SetupChoice choice;  // what the setup is told
    const char* output;  // part of what is printed, or null
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface is added to the existing fixture because TestWithParam would bring in a
// second Test base.
class PlayerCommandLineTest : public PlayerRunTest, public ::testing::WithParamInterface<CommandLineCase>
{
};

TEST_P(PlayerCommandLineTest, Table)
{
    const CommandLineCase& c = GetParam();
    script("0:00.000 disablelogos 1\n");
    const int status = play(c.args);
    if (c.status == 0)
    {
        EXPECT_EQ(status, 0);
    }
    else
    {
        EXPECT_NE(status, 0);
    }
    // Fatal on a mismatch, because the first element is read next and may not exist.
    ASSERT_EQ(setupCalls.size(), c.starts ? 1u : 0u);
    if (c.starts)
    {
        EXPECT_EQ(setupCalls[0], c.choice);
    }
    if (c.output)
    {
        EXPECT_NE(out.str().find(c.output), std::string::npos) << out.str();
    }
}

// The rows fix three rules: case does not matter, the last of -setup and -nosetup wins, and -s
// without a name after it is refused before the setup runs.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerCommandLineTest,
    ::testing::Values(
        CommandLineCase{"UpperCaseNosetup", {"-NOSETUP"}, 0, true, SetupChoice::NoDialog, nullptr},
        CommandLineCase{"ArchiveOptionLast", {"-nosetup", "-s"}, -1, false, SetupChoice::NoDialog, nullptr},
        CommandLineCase{"ArchiveOption", {"-nosetup", "-s", "x.sar"}, 0, true, SetupChoice::NoDialog, nullptr},
        CommandLineCase{"Setup", {"-setup"}, 0, true, SetupChoice::OldStyle, nullptr},
        CommandLineCase{"SetupThenNosetup", {"-setup", "-nosetup"}, 0, true, SetupChoice::NoDialog, nullptr},
        CommandLineCase{"NosetupThenSetup", {"-nosetup", "-SETUP"}, 0, true, SetupChoice::OldStyle, nullptr},
        CommandLineCase{"Help", {"-help"}, 0, false, SetupChoice::DisplaySetup, "-nosetup"},
        CommandLineCase{"Version", {"-version"}, 0, false, SetupChoice::DisplaySetup, nullptr},
        CommandLineCase{"UnknownOption", {"-nosuchoption"}, -1, false, SetupChoice::DisplaySetup, nullptr},
        CommandLineCase{"NoArguments", {}, 0, true, SetupChoice::DisplaySetup, nullptr}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// The stored value does not suppress the dialog: a second run without the option is still told
// DisplaySetup.
TEST_F(PlayerRunTest, TheFirstRunStoresNosetupAndTheDialogStillShowsNextTime)
{
    script("0:00.000 disablelogos 1\n");
    EXPECT_EQ(play({"-nosetup"}), 0);
    EXPECT_EQ(config::readInt(config::USER_SECTION, "nosetup"), 1u);
    frames = 0;
    EXPECT_EQ(play({}), 0);
    ASSERT_EQ(setupCalls.size(), 2u);
    EXPECT_EQ(setupCalls[0], SetupChoice::NoDialog);
    EXPECT_EQ(setupCalls[1], SetupChoice::DisplaySetup);
}
}  // namespace

TEST_F(PlayerRunTest, ADeviceThatCannotBeResetStillLetsTheUserQuit)
{
    script("0:00.000 disablelogos 1\n");
    quitAfterFrames = 6;
    // Lives outside the hook so that it can be joined after the run; destroying a thread that is
    // still joinable would end the program.
    std::thread closer;
    afterFrame = [&](Demo& demo, Display& display) {
        if (frames != 2)
            return;
        // Every reset from now on is refused; then, while the loop waits for
        // the device, the user closes the program.
        display.heads[0].presentParameters[0].backBufferFormat = 12345u;  // no format a back buffer can have
        demo.engine->d3ddevice->forceDeviceLoss();
        closer = std::thread([] {
            // The delay lets the hook return and the loop start waiting, so the request comes in
            // during the wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            window::requestQuit();
        });
    };
    EXPECT_EQ(play({"-nosetup"}), 0);
    closer.join();
    // No frame follows the loss, and leaving by the user's request counts as a good end.
    EXPECT_EQ(frames, 2);
    EXPECT_FALSE(failure) << *failure;
}
