/*
 * Runs the player inside the test process and checks what comes of the old-style setup dialog. A
 * test first queues a script on the in-memory toolkit, then calls the fixture's play, which hands
 * the command line to runPlayer; the run's setup callback opens the dialogs on that toolkit, and
 * there the script acts as the user. Afterwards the test looks at the exit status, the frame
 * count, the failure text, the stored configuration and the files written. One test takes the
 * desktop setup instead, to see it fail without a display.
 */
#include "TestSupport.h"
#include "frontend/DuskwheelSetup.h"
#include "frontend/OldStyleSetupDialog.h"
#include "frontend/PlayerSetup.h"
#include "platform/config/Config.h"
#include "platform/dialogs/MemoryPrompter.h"
#include "platform/dialogs/MemoryToolkit.h"
#include "player/Demo.h"
#include "player/ProjectSettings.h"
#include "player/RunPlayer.h"
#include "player/BmpWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace dialogs;
using D = OldStyleSetupDialog;

// The whole player run in-process and headless, its setup made by the front
// end with the dialogs in memory: a content folder of its own as the working
// directory and a configuration of its own.
namespace
{
class OldStyleRunTest : public ::testing::Test
{
protected:
    // Declared first, as the members below build their paths from it; it is also destroyed last,
    // after the working directory and the environment are restored.
    TempDir dir;
    ScopedEnv user{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv machine{"XDG_CONFIG_DIRS", dir / "config"};
    // Has to come before cwd, which enters the folder this file is written to.
    std::string content = dir.write("content/scene.scr", "0:00.000 disablelogos 1\n");
    WorkingDir cwd{dir / "content"};
    MemoryToolkit toolkit;
    MemoryPrompter prompter;
    // Holds the last failure text a run showed. No run clears it, so it stays set for later runs
    // of the same test.
    std::optional<std::string> failure;
    int frames = 0;
    int quitAfterFrames = 3;  // 0: the run ends itself
    std::ostringstream out;

    int play(std::vector<std::string> args)
    {
        PlayerRun run;
        run.setup = [this](Display& display, ProjectSettings& project, SetupChoice choice) {
            return runPlayerSetup(display, project, choice, toolkit, prompter);
        };
        run.showFailure = [this](const std::string& text, const std::string&) { failure = text; };
        run.afterFrame = [this](Demo& demo, Display&) {
            ++frames;
            // With 3, the third frame asks the demo to quit; with 0 the first condition is false
            // and the run goes on to its own end.
            if (quitAfterFrames > 0 && frames >= quitAfterFrames)
                demo.quit = true;
        };
        run.out = &out;
        // The program name goes in before the pointers are taken, since argv points into these
        // strings and a later insert could move them.
        args.insert(args.begin(), "glimmerhold");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        return runPlayer(int(argv.size()), argv.data(), run);
    }

    // The user's script in the old-style dialog: a small window, then `more`, then Start.
    void startOldStyle(std::function<void(MemoryDialogHost&)> more = {})
    {
        // The script runs later, inside play, when startOldStyle has returned, so it keeps its own
        // copy of `more`.
        toolkit.onRun(D::TEMPLATE, [more](MemoryDialogHost& h) {
            // A click toggles the box, and a stored configuration may have it checked already;
            // clicking without a look would then turn windowed mode off.
            if (!h.isItemChecked(D::ID_WINDOWED))
                h.click(D::ID_WINDOWED);
            h.type(D::ID_WIDTH, "64");
            h.type(D::ID_HEIGHT, "48");
            // Calling an empty std::function throws, and the default is empty.
            if (more)
                more(h);
            h.click(D::ID_START);
        });
    }

    // Empty when nothing is stored, which compares unequal to any number, so a missing value fails
    // the checks too.
    static std::optional<uint32_t> stored(const char* name) { return config::readInt(config::USER_SECTION, name); }
};
}

TEST_F(OldStyleRunTest, TheCommandLineChoosesWhichDialogRuns)
{
    struct Case
    {
        std::vector<std::string> args;
        std::vector<TemplateName> built;
    };
    // The later of two opposite options wins: "-setup -nosetup" builds no dialog, "-nosetup
    // -setup" builds "SETUP". Without either, template 120 is built.
    const std::vector<Case> cases = {
        {{"-NOSETUP"}, {}},
        {{"-setup", "-nosetup"}, {}},
        {{"-setup"}, {"SETUP"}},
        {{"-nosetup", "-setup"}, {"SETUP"}},
        {{}, {120}},
    };
    config::writeInt(config::USER_SECTION, "windowed", 1);
    for (const Case& c : cases)
    {
        const std::string line = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        toolkit.built.clear();
        frames = 0;
        // Both dialogs get a script, so whichever one the run opens is started, and `built` tells
        // which it was.
        startOldStyle();
        toolkit.onRun(DuskwheelSetup::TEMPLATE, [](MemoryDialogHost& h) { h.click(DuskwheelSetup::ID_START); });
        EXPECT_EQ(play(c.args), 0) << line;
        // The failure is dereferenced only when the check fails, that is, when there is a text.
        EXPECT_FALSE(failure) << line << ": " << *failure;
        EXPECT_EQ(toolkit.built, c.built) << line;
        EXPECT_EQ(frames, 3) << line << ": every one of them plays";
        // Scripts a run did not take are dropped for the next case.
        toolkit = MemoryToolkit();
    }
}

TEST_F(OldStyleRunTest, ExitAndTheCloseBoxEndTheProgramWell)
{
    for (auto script : std::vector<MemoryDialogHost::Script>{[](MemoryDialogHost& h) { h.click(D::ID_EXIT); },
                                                             [](MemoryDialogHost& h) { h.close(); }})
    {
        frames = 0;
        toolkit.onRun(D::TEMPLATE, script);
        EXPECT_EQ(play({"-setup"}), 0);
        EXPECT_FALSE(failure) << *failure;
        // Leaving the dialog is no failure: status 0, no message, and not one frame played.
        EXPECT_EQ(frames, 0);
    }
}

TEST_F(OldStyleRunTest, TheFirstRunStoresTheSwitchesAndNosetupOnce)
{
    startOldStyle([](MemoryDialogHost& h) { h.click(D::ID_NO_SOUND); });
    ASSERT_EQ(play({"-setup"}), 0);
    EXPECT_EQ(stored("windowed"), 1u);
    EXPECT_EQ(stored("nosound"), 1u);
    EXPECT_EQ(stored("ffp"), 1u);
    EXPECT_EQ(stored("nosetup"), 1u);

    // The user's own value stays, and the dialog opens with what was stored.
    ASSERT_TRUE(config::writeInt(config::USER_SECTION, "nosetup", 0));
    startOldStyle([](MemoryDialogHost& h) {
        EXPECT_TRUE(h.isItemChecked(D::ID_WINDOWED));
        EXPECT_TRUE(h.isItemChecked(D::ID_NO_SOUND));
        h.click(D::ID_NO_SOUND);
        h.click(D::ID_FIXED_FUNCTION);
    });
    ASSERT_EQ(play({"-setup"}), 0);
    // The first run stored 1 where there was no value; this one finds the 0 and leaves it.
    EXPECT_EQ(stored("nosetup"), 0u);
    EXPECT_EQ(stored("nosound"), 0u);
    EXPECT_EQ(stored("ffp"), 0u);
}

TEST_F(OldStyleRunTest, WithoutADisplayTheSetupDialogSaysWhyAndTheRunFails)
{
    ScopedEnv x11("DISPLAY", "");
    ScopedEnv wayland("WAYLAND_DISPLAY", "");
    PlayerRun run;
    run.setup = runDesktopSetup;
    run.out = &out;
    const char* argv[] = {"glimmerhold", "-setup"};
    testing::internal::CaptureStderr();
    const int status = runPlayer(2, argv, run);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0);
    // Only the line of the setup: the run's own reports go to the log.
    const size_t line = said.find("glimmerhold: the setup dialog cannot be shown");
    ASSERT_NE(line, std::string::npos) << said;
    const size_t end = said.find('\n', line);
    // The hint must stand in the same line as the reason, so the search is cut at the line's end.
    EXPECT_NE(said.substr(line, end - line).find("-nosetup"), std::string::npos) << said;
    // One newline from there to the end: the setup's line is complete and the last thing written.
    EXPECT_EQ(std::count(said.begin() + long(line), said.end(), '\n'), 1) << said;
}

TEST_F(OldStyleRunTest, TheSampleIsRecordedThroughTheDialog)
{
    ASSERT_TRUE(std::filesystem::exists(GLIM_SAMPLE_ARCHIVE)) << GLIM_SAMPLE_ARCHIVE;
    const std::string prefix = dir / "rec/f";
    std::filesystem::create_directories(dir / "rec");
    // The memory prompter's answer to the picker that asks for the prefix.
    prompter.pickerAnswers = {prefix};
    toolkit.onRun(D::TEMPLATE, [](MemoryDialogHost& h) {
        h.click(D::ID_WINDOWED);
        h.type(D::ID_WIDTH, "160");
        h.type(D::ID_HEIGHT, "120");
        // A failed ASSERT leaves just this script, before Start is clicked.
        ASSERT_TRUE(h.select(D::ID_VIDEO_OUTPUT, 1));
        h.click(D::ID_START);
    });
    quitAfterFrames = 0;
    EXPECT_EQ(play({"-setup", "-s", GLIM_SAMPLE_ARCHIVE, "-fps", "5", "-end", "2"}), 0);
    EXPECT_FALSE(failure) << *failure;
    ASSERT_EQ(prompter.fileRequests.size(), 1u);
    EXPECT_EQ(prompter.fileRequests[0].title, "Enter prefix for BMP image sequence");

    // Frames at 0, 0.2, ... 1.8 s: the one at 2 s ends the recording.
    std::vector<std::string> names, expected;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "rec"))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; the zero-padded numbers make name order frame order.
    std::sort(names.begin(), names.end());
    // 5 frames a second for 2 seconds give 10 images, k = 0 to 9. The whole lists are compared, so
    // a leftover file fails as well.
    for (int k = 0; k < 10; ++k)
        expected.push_back(bmp::frameName("f", k));
    EXPECT_EQ(names, expected);
    const std::string first = readWholeFile(prefix + "0000.bmp");
    ASSERT_GT(first.size(), 54u);
    EXPECT_EQ(first.substr(0, 2), "BM");
    EXPECT_EQ(stored("windowed"), 1u);
}
