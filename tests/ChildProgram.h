#pragma once

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// A program a test starts as a user would: in a folder of its own, with the
// test's environment changed by `env` ("NAME=value" replaces NAME), the quit
// signals as a fresh process has them, standard error (and standard output,
// unless the test reads it) into `outputFile`. Killed if still running when
// the object goes.
class ChildProgram
{
public:
    // How the program starts with the quit signals (SIGINT, SIGTERM, SIGHUP):
    // unblocked, or blocked, so that one sent at once waits for the program
    // to unblock it: it comes at the program's first moment, not before.
    enum class QuitSignals
    {
        Unblocked,
        Blocked,
    };

    ChildProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                 const std::vector<std::string>& env, const std::string& outputFile, bool readOutput = false,
                 QuitSignals quitSignals = QuitSignals::Unblocked)
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
        {
            bool replaced = false;
            for (const std::string& set : env)
                replaced = replaced || std::strncmp(*e, set.c_str(), set.find('=') + 1) == 0;
            if (!replaced)
                environment.push_back(*e);
        }
        environment.insert(environment.end(), env.begin(), env.end());
        std::vector<std::string> arguments{program};
        arguments.insert(arguments.end(), args.begin(), args.end());
        std::vector<char*> argp, envp;
        for (std::string& a : arguments)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        int outputPipe[2] = {-1, -1};
        if (readOutput && pipe2(outputPipe, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (readOutput)
            posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
        else
            posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&signals, sig);
        sigset_t blocked;
        sigemptyset(&blocked);
        if (quitSignals == QuitSignals::Blocked)
            blocked = signals;
        posix_spawnattr_setsigmask(&attributes, &blocked);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        if (posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argp.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (readOutput)
        {
            close(outputPipe[1]);
            m_output = outputPipe[0];
        }
    }
    ~ChildProgram()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            close(m_output);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return m_pid > 0 || m_ended; }
    pid_t pid() const { return m_pid; }

    // The next line of standard output (read ones only), without its line
    // break; none when the program closes it first or says nothing for 20 s.
    std::optional<std::string> readLine()
    {
        std::string line;
        pollfd p{m_output, POLLIN, 0};
        while (m_output >= 0 && poll(&p, 1, 20000) == 1)
        {
            char c;
            if (read(m_output, &c, 1) != 1)
                break;
            if (c == '\n')
                return line;
            line += c;
        }
        return std::nullopt;
    }

    bool running()
    {
        if (m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
        {
            m_pid = -1;
            m_ended = true;
        }
        return m_pid > 0;
    }

    // The exit status when the program ends within `limit`; none when it
    // runs on, or ends by a signal.
    std::optional<int> exitWithin(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!m_ended || !WIFEXITED(m_status))
            return std::nullopt;
        return WEXITSTATUS(m_status);
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    int m_status = 0;
    bool m_ended = false;
};
