// The project front end: the project dialog, then the player's run with
// the project it leaves (playing, or recording a video).

#include "frontend/ProjectFrontEnd.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
// The log goes with the user's other state: $XDG_STATE_HOME (default
// ~/.local/state)/glimmerhold/glimmerhold-project.log.
std::string logFilePath()
{
    std::filesystem::path dir;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        dir = state;
    else if (const char* home = std::getenv("HOME"); home && *home)
        dir = std::filesystem::path(home) / ".local" / "state";
    else
        return {};
    dir /= "glimmerhold";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return error ? std::string() : (dir / "glimmerhold-project.log").string();
}
}  // namespace

int main(int argc, char** argv)
{
    PlayerRun run;
    run.logFile = logFilePath();
    return runProjectFrontEnd(argc, argv, nullptr, nullptr, run);
}
