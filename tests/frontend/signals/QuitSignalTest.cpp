#include "ChildProgram.h"
#include "GtkTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The player and the project front end started as a user starts them, on
// the test's X server: SIGTERM, SIGINT or SIGHUP while one of their dialogs
// or message boxes is open ends it as its Exit or Cancel would, the program
// ends at once with status 1, and nothing of the project is written.
namespace
{
// One of the programs running in the test's folder, with a configuration
// and a log of its own and English texts.
class Program : public ChildProgram
{
public:
    Program(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env = {}, QuitSignals quitSignals = QuitSignals::Unblocked)
        : ChildProgram(program, args, dir / "content", environment(dir, env), dir / "output.txt", false,
                       quitSignals)
    {
    }

    static std::vector<std::string> environment(const TempDir& dir, const std::vector<std::string>& more)
    {
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "home"), "XDG_CONFIG_DIRS=" + (dir / "home"),
                                        "XDG_STATE_HOME=" + (dir / "home"), "LC_ALL=C", leakSuppressions(dir)};
        env.insert(env.end(), more.begin(), more.end());
        return env;
    }

    // The sanitizer build's leak check of the program leaves what GTK keeps
    // to GTK, as it does in the test program: the suppressions the test
    // runs with, and GTK's.
    static std::string leakSuppressions(const TempDir& dir)
    {
        std::string list;
        const char* options = std::getenv("LSAN_OPTIONS");
        const std::string given = options ? options : "";
        if (const size_t at = given.find("suppressions="); at != std::string::npos)
        {
            const size_t start = at + std::strlen("suppressions=");
            list = readWholeFile(given.substr(start, given.find(':', start) - start));
        }
        return "LSAN_OPTIONS=suppressions=" + dir.write("leaks.supp", list + "\n" + gtkLeakSuppressions()) +
               ":print_suppressions=0";
    }

    // Waits until the program shows a window titled `title`; false when it
    // ends first or shows none in 20 s (on a machine under load).
    bool waitForWindow(const std::string& title)
    {
        return waitFor([&title](const ShownWindow& w) { return w.title == title; });
    }

    // Waits until the program shows a window that `is` picks, as `waitForWindow`.
    bool waitFor(const std::function<bool(const ShownWindow&)>& is)
    {
        return waitUntil([&is] {
            const std::vector<ShownWindow> shown = shownWindows();
            return std::any_of(shown.begin(), shown.end(), is);
        });
    }

    // Waits until `done` holds; false when the program ends first or it
    // does not hold in 20 s (on a machine under load).
    bool waitUntil(const std::function<bool()>& done)
    {
        for (int tries = 0; tries < 1000; ++tries)
        {
            if (done())
                return true;
            if (!running())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

// How long the test waits for the program to end. A dialog that the signal
// did not end stays open for good, so the limit only bounds how long such a
// failure takes to show; it is no measure of speed (a loaded two-core
// machine running the sanitizer build, which checks the whole heap for
// leaks on the way out, takes seconds).
constexpr std::chrono::seconds kEndsWithin{30};

struct Case
{
    const char* what;
    const char* program;
    std::vector<std::string> args;
    const char* title;  // of the window open when the signal comes
    const char* said;   // a line the program writes, or null
    // The user's configuration file, or empty for none; one that is not
    // text is reported in a message box before the setup shows.
    std::string configuration = {};
    // More of the program's environment.
    std::vector<std::string> env = {};
};

class QuitSignal : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir / "content");
        std::filesystem::copy_file(GLIM_SAMPLE_ARCHIVE, dir / "content/demo.sar");
        std::filesystem::copy_file(GLIM_SAMPLE_PROJECT, dir / "content/demo.qzp");
        // A project whose scene file is gone: the project dialog asks for another before it shows.
        std::string project = readWholeFile(GLIM_SAMPLE_PROJECT);
        const std::string scene = "SceneFile \"demo.sar\"";
        ASSERT_NE(project.find(scene), std::string::npos);
        project.replace(project.find(scene), scene.size(), "SceneFile \"gone.sar\"");
        dir.write("content/gone.qzp", project);
        dir.write("content/bad.qzp", "no project\n");
        dir.write("content/bad2.qzp", "no project either\n");
    }

    // The files of the program's folder, with their contents.
    std::vector<std::pair<std::string, std::string>> contentFiles() const
    {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "content"))
            files.emplace_back(entry.path().filename().string(), readWholeFile(entry.path().string()));
        std::sort(files.begin(), files.end());
        return files;
    }

    // The names of the files in the program's folder.
    std::vector<std::string> contentNames() const
    {
        std::vector<std::string> names;
        for (const auto& [name, content] : contentFiles())
            names.push_back(name);
        return names;
    }

    TempDir dir;
};

// A Wayland display at `path` that takes a client's connection and never
// answers: GTK's start waits on it until the display hangs up.
class SilentDisplay
{
public:
    explicit SilentDisplay(const std::string& path) : m_listener(socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        m_listening = m_listener >= 0 && bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      listen(m_listener, 1) == 0;
    }
    ~SilentDisplay()
    {
        hangUp();
        if (m_listener >= 0)
            close(m_listener);
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;

    // Waits up to 20 s (on a machine under load) for a client to connect.
    bool accepted()
    {
        pollfd waiting{m_listener, POLLIN, 0};
        if (!m_listening || poll(&waiting, 1, 20000) != 1)
            return false;
        m_client = accept(m_listener, nullptr, nullptr);
        return m_client >= 0;
    }

    void hangUp()
    {
        if (m_client >= 0)
            close(m_client);
        m_client = -1;
    }

private:
    int m_listener;
    int m_client = -1;
    bool m_listening = false;
};

const char* signalName(int sig)
{
    return sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
}
}

TEST_P(QuitSignal, EndsTheOpenDialogAndTheProgramWithStatus1)
{
    using namespace std::string_literals;
    const int sig = GetParam();
    // The configuration as a player run writes it, with a full-screen size
    // that the test's X screen (1280 x 1024 alone, where the programs draw
    // on it rather than offscreen) lacks: the setups show another in its place.
    const std::string playerConfiguration = "[Software\\Corvane Studio\\Duskwheel 3D]\n"
                                            "windowed = i:0\nnosound = i:0\nffp = i:1\nnosetup = i:1\n\n"
                                            "[Software\\Corvane Studio\\Glimmerhold]\n"
                                            "ResolutionWidth = i:1024\nResolutionHeight = i:768\n"
                                            "MultisampleType = i:0\nMultisampleQuality = i:0\n";
    const std::vector<Case> cases = {
        {"the display setup", GLIM_PLAYER_PROGRAM, {"-s", "demo.sar"}, "Amber Hollows", nullptr},
        {"the display setup before a recording", GLIM_PLAYER_PROGRAM, {"-s", "demo.sar", "-video", "f"},
         "Amber Hollows", "Recording stopped before its first frame: no file written.\n"},
        {"the old-style setup", GLIM_PLAYER_PROGRAM, {"-setup", "-s", "demo.sar"}, "Oqr Duskwheel 3D Setup", nullptr},
        {"the project dialog", GLIM_PROJECT_PROGRAM, {"demo.qzp"}, "Glimmerhold - demo.qzp", nullptr},
        {"the project dialog's question for a scene file", GLIM_PROJECT_PROGRAM, {"gone.qzp"}, "Error", nullptr},
        {"the display setup over a stored size the screen lacks", GLIM_PLAYER_PROGRAM, {"-s", "demo.sar"},
         "Amber Hollows", nullptr, playerConfiguration, {"SDL_VIDEODRIVER=x11"}},
        {"the project dialog over a stored size the screen lacks", GLIM_PROJECT_PROGRAM, {"demo.qzp"},
         "Glimmerhold - demo.qzp", nullptr, playerConfiguration, {"SDL_VIDEODRIVER=x11"}},
        {"the message box that reports a damaged configuration file", GLIM_PLAYER_PROGRAM, {"-s", "demo.sar"},
         "Error", nullptr, "[Options]\nnot text\0\n"s},
        {"the same message box before a recording without the display setup", GLIM_PLAYER_PROGRAM,
         {"-nosetup", "-s", "demo.sar", "-video", "f"}, "Error",
         "Recording stopped before its first frame: no file written.\n", "\0"s},
        // Reports before the run are shown as the run's are, and stderr says so.
        {"the message box that refuses an option", GLIM_PLAYER_PROGRAM, {"-bogus"}, "error",
         "[error, shown] invald commandline parameter specified! -bogus\n"},
        {"the message box that refuses a damaged project file", GLIM_PLAYER_PROGRAM, {"bad.qzp"}, "Error",
         "[Error, shown] This is no valid Glimmerhold projectfile."},
        // The box was never shown for a second damaged project: stderr says so.
        {"the project front end's message box that refuses the first of two damaged project files",
         GLIM_PROJECT_PROGRAM, {"bad.qzp", "bad2.qzp"}, "Error",
         "[Error, not shown] This is no valid Glimmerhold projectfile. Loading aborted. \"bad2.qzp\"\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(signalName(sig)) + " to " + c.what);
        const std::string configFile = dir / "home/glimmerhold.conf";
        std::filesystem::remove(configFile);
        if (!c.configuration.empty())
            dir.write("home/glimmerhold.conf", c.configuration);
        const std::string configBefore = c.configuration.empty() ? "" : readWholeFile(configFile);
        const auto before = contentFiles();
        Program program(dir, c.program, c.args, c.env);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitForWindow(c.title)) << readWholeFile(dir / "output.txt");
        ASSERT_EQ(kill(program.pid(), sig), 0);
        EXPECT_EQ(program.exitWithin(kEndsWithin), 1) << readWholeFile(dir / "output.txt");
        if (c.said)
        {
            EXPECT_NE(readWholeFile(dir / "output.txt").find(c.said), std::string::npos)
                << readWholeFile(dir / "output.txt");
        }
        EXPECT_EQ(viewableWindowCount(), 0);
        EXPECT_EQ(contentFiles(), before);
        if (!c.configuration.empty())
        {
            EXPECT_EQ(readWholeFile(configFile), configBefore);
        }
        else
        {
            EXPECT_FALSE(std::filesystem::exists(configFile)) << readWholeFile(configFile);
        }
    }
}

// GTK's own box over a picker, "The folder contents could not be
// displayed" after a name in a folder that does not exist and Return, runs
// a loop of its own inside the picker's: the signal ends the box, the
// picker, the project dialog and the program with status 1, and nothing is
// written.
TEST_P(QuitSignal, EndsTheBoxThatGtkShowsOverAPicker)
{
    const int sig = GetParam();
    struct Picker
    {
        const char* title;
        const char* menuKey;  // in the File menu
        const char* typed;
    };
    for (const Picker& p : {Picker{"Create Video", "v", "/no/such/folder/film.avi"},
                            Picker{"Open Project", "o", "/no/such/folder/show.qzp"}})
    {
        SCOPED_TRACE(std::string(signalName(sig)) + " to the box over \"" + p.title + "\"");
        const auto before = contentFiles();
        // GTK's location entry warns of its own (a critical) about a folder
        // that does not exist: not fatal here, as it is not for a user.
        Program program(dir, GLIM_PROJECT_PROGRAM, {"demo.qzp"}, {"G_DEBUG="});
        ASSERT_TRUE(program.started());
        const char* const dialog = "Glimmerhold - demo.qzp";
        ASSERT_TRUE(program.waitForWindow(dialog)) << readWholeFile(dir / "output.txt");
        ASSERT_TRUE(pointAt(dialog));
        // File, then the picker's item once the menu is shown.
        const size_t windows = shownWindows().size();
        pressKeys({"Alt_L", "f"});
        ASSERT_TRUE(program.waitUntil([windows] { return shownWindows().size() > windows; }))
            << readWholeFile(dir / "output.txt");
        pressKeys({p.menuKey});
        ASSERT_TRUE(program.waitForWindow(p.title)) << readWholeFile(dir / "output.txt");
        ASSERT_TRUE(pointAt(p.title));
        typeText(p.typed);
        pressKeys({"Return"});
        // GTK's box: a window of the picker's without a title.
        ASSERT_TRUE(program.waitFor([](const ShownWindow& w) { return w.transient && w.title.empty(); }))
            << readWholeFile(dir / "output.txt");
        ASSERT_EQ(kill(program.pid(), sig), 0);
        EXPECT_EQ(program.exitWithin(kEndsWithin), 1) << readWholeFile(dir / "output.txt");
        EXPECT_EQ(viewableWindowCount(), 0);
        EXPECT_EQ(contentFiles(), before);
        EXPECT_FALSE(std::filesystem::exists(dir / "home/glimmerhold.conf"));
    }
}

// The boxes a run shows at its end: where a recording that cannot be put in
// place is kept, and why a run failed. The signal at such a box ends the
// program with status 1 and writes nothing more, the configuration neither:
// the recording kept stays, and the configuration stays byte for byte.
TEST_P(QuitSignal, AtABoxOfTheRunsEndWritesNothingMore)
{
    const int sig = GetParam();
    struct EndCase
    {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* said;                // a line the program writes
        std::vector<std::string> added;  // the files the run leaves in its folder
    };
    const std::vector<EndCase> cases = {
        // The file system refuses to rename anything onto the first image.
        {"the box that says where a recording is kept",
         {"-nosetup", "-s", "demo.sar", "-size", "64x48", "-video", "f", "-fps", "5", "-end", "1"},
         {std::string("LD_PRELOAD=") + GLIM_RENAME_FAULTS, "GLIM_FAULT_RENAME_TO=f0000.bmp"},
         "Recorded 5 frames; cannot be put in place, kept as \"f0000.bmp.part\" … \"f0004.bmp.part\"",
         {"f0000.bmp.part", "f0001.bmp.part", "f0002.bmp.part", "f0003.bmp.part", "f0004.bmp.part", "f.wav.part"}},
        // No archive, and no scene script beside it.
        {"the box that says why a run failed", {"-nosetup", "-s", "gone.sar", "-size", "64x48"}, {},
         "\"scene.scr\" not found", {}},
    };
    for (const EndCase& c : cases)
    {
        SCOPED_TRACE(std::string(signalName(sig)) + " to " + c.what);
        // Less than a run stores: one that stored its settings would add to it.
        const std::string configuration = "[Software\\Corvane Studio\\Glimmerhold]\nLanguage = i:1033\n";
        dir.write("home/glimmerhold.conf", configuration);
        std::vector<std::string> expected = contentNames();
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        std::sort(expected.begin(), expected.end());
        Program program(dir, GLIM_PLAYER_PROGRAM, c.args, c.env);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitForWindow("Error")) << readWholeFile(dir / "output.txt");
        ASSERT_EQ(kill(program.pid(), sig), 0);
        EXPECT_EQ(program.exitWithin(kEndsWithin), 1) << readWholeFile(dir / "output.txt");
        EXPECT_NE(readWholeFile(dir / "output.txt").find(c.said), std::string::npos)
            << readWholeFile(dir / "output.txt");
        EXPECT_EQ(viewableWindowCount(), 0);
        EXPECT_EQ(contentNames(), expected);
        EXPECT_EQ(readWholeFile(dir / "home/glimmerhold.conf"), configuration);
        for (const std::string& name : c.added)
            std::filesystem::remove(dir / ("content/" + name));
    }
}

// A signal that comes at the program's first moment, before anything is
// loaded or shown (it waits, blocked, from the start until the program
// unblocks it): the run ends before it shows or plays anything, with status 1,
// and nothing is written.
TEST_P(QuitSignal, AtTheFirstMomentEndsTheProgramBeforeItShowsAnything)
{
    const int sig = GetParam();
    const std::vector<Case> cases = {
        {"the player before its display setup", GLIM_PLAYER_PROGRAM, {"-s", "demo.sar"}, nullptr, nullptr},
        {"the player before a recording", GLIM_PLAYER_PROGRAM,
         {"-nosetup", "-s", "demo.sar", "-video", "f", "-fps", "5", "-end", "1"}, nullptr,
         "Recording stopped before its first frame: no file written.\n"},
        {"the project front end before its dialog", GLIM_PROJECT_PROGRAM, {"demo.qzp"}, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(signalName(sig)) + " to " + c.what);
        const auto before = contentNames();
        Program program(dir, c.program, c.args, {}, Program::QuitSignals::Blocked);
        ASSERT_TRUE(program.started());
        ASSERT_EQ(kill(program.pid(), sig), 0);
        EXPECT_EQ(program.exitWithin(kEndsWithin), 1) << readWholeFile(dir / "output.txt");
        if (c.said)
        {
            EXPECT_NE(readWholeFile(dir / "output.txt").find(c.said), std::string::npos)
                << readWholeFile(dir / "output.txt");
        }
        EXPECT_EQ(viewableWindowCount(), 0);
        EXPECT_EQ(contentNames(), before);
        EXPECT_EQ(readWholeFile(dir / "content/demo.qzp"), readWholeFile(GLIM_SAMPLE_PROJECT));
        EXPECT_FALSE(std::filesystem::exists(dir / "home/glimmerhold.conf"));
    }
}

// A signal while the project front end still connects to its display,
// before its run begins: it ends in order, as it does when the display
// cannot be opened, not by the signal, and nothing is written.
TEST_P(QuitSignal, WhileTheProjectFrontEndConnectsToItsDisplayEndsItInOrder)
{
    const int sig = GetParam();
    SCOPED_TRACE(signalName(sig));
    const std::string socketPath = dir / "wayland-0";
    SilentDisplay display(socketPath);
    const auto before = contentNames();
    Program program(dir, GLIM_PROJECT_PROGRAM, {"demo.qzp"},
                    {"DISPLAY=", "XDG_RUNTIME_DIR=" + dir.path(), "WAYLAND_DISPLAY=wayland-0", "GDK_BACKEND=wayland"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(display.accepted()) << readWholeFile(dir / "output.txt");
    ASSERT_EQ(kill(program.pid(), sig), 0);
    display.hangUp();
    EXPECT_EQ(program.exitWithin(kEndsWithin), 1) << readWholeFile(dir / "output.txt");
    EXPECT_NE(readWholeFile(dir / "output.txt").find("the project dialog cannot be shown"), std::string::npos)
        << readWholeFile(dir / "output.txt");
    EXPECT_EQ(contentNames(), before);
    EXPECT_EQ(readWholeFile(dir / "content/demo.qzp"), readWholeFile(GLIM_SAMPLE_PROJECT));
}

INSTANTIATE_TEST_SUITE_P(EachQuitSignal, QuitSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(signalName(info.param)); });
