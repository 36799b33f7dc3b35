#include "GtkTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// The player and the project front end started as a user starts them, on
// the test's X server: SIGTERM, SIGINT or SIGHUP while one of their dialogs
// or message boxes is open ends it as its Exit or Cancel would, the program
// ends at once with status 1, and nothing of the project is written.
namespace
{
// One of the programs running in a folder of its own, with a configuration
// and a log of its own and English texts.
class Program
{
public:
    Program(const TempDir& dir, const std::string& program, const std::vector<std::string>& args)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "LC_ALL=", 7) != 0 && std::strncmp(*e, "XDG_", 4) != 0)
                env.push_back(*e);
        for (const char* name : {"XDG_CONFIG_HOME=", "XDG_CONFIG_DIRS=", "XDG_STATE_HOME="})
            env.push_back(name + (dir / "home"));
        env.push_back("LC_ALL=C");
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp, envp;
        for (std::string& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, (dir / "content").c_str());
        const std::string output = dir / "output.txt";
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        // The quit signals as a freshly started program has them.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&signals, sig);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        if (posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argp.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Waits until the program shows a window titled `title`; false when it
    // ends first or shows none in 20 s (on a machine under load).
    bool waitForWindow(const std::string& title)
    {
        for (int tries = 0; tries < 1000; ++tries)
        {
            for (const ShownWindow& w : shownWindows())
                if (w.title == title)
                    return true;
            if (ended())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The exit status when the program ends within `limit`; none otherwise.
    std::optional<int> exitWithin(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!ended() || !WIFEXITED(m_status))
            return std::nullopt;
        return WEXITSTATUS(m_status);
    }

private:
    bool ended()
    {
        if (m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_pid = -1;
        return m_pid <= 0;
    }

    pid_t m_pid = -1;
    int m_status = 0;
};

struct Case
{
    const char* what;
    const char* program;
    std::vector<std::string> args;
    const char* title;  // of the window open when the signal comes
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

    TempDir dir;
};

const char* signalName(int sig)
{
    return sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
}
}

TEST_P(QuitSignal, EndsTheOpenDialogAndTheProgramWithStatus1)
{
    const int sig = GetParam();
    const std::vector<Case> cases = {
        {"the display setup", GLIM_PLAYER_PROGRAM, {"-s", "demo.sar"}, "Amber Hollows"},
        {"the old-style setup", GLIM_PLAYER_PROGRAM, {"-setup", "-s", "demo.sar"}, "Oqr Duskwheel 3D Setup"},
        {"the project dialog", GLIM_PROJECT_PROGRAM, {"demo.qzp"}, "Glimmerhold - demo.qzp"},
        {"the project dialog's question for a scene file", GLIM_PROJECT_PROGRAM, {"gone.qzp"}, "Error"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(signalName(sig)) + " to " + c.what);
        const auto before = contentFiles();
        Program program(dir, c.program, c.args);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitForWindow(c.title)) << readWholeFile(dir / "output.txt");
        ASSERT_EQ(kill(program.pid(), sig), 0);
        EXPECT_EQ(program.exitWithin(std::chrono::seconds(2)), 1) << readWholeFile(dir / "output.txt");
        EXPECT_EQ(viewableWindowCount(), 0);
        EXPECT_EQ(contentFiles(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(EachQuitSignal, QuitSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(signalName(info.param)); });
