// The player program: the display setup (or, for "-setup", the old-style
// setup dialog) from the front end, then the player library's run.

#include "frontend/PlayerSetup.h"
#include "player/RunPlayer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
// The log goes with the user's other state: $XDG_STATE_HOME (default
// ~/.local/state)/glimmerhold/glimmerhold.log.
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
    return error ? std::string() : (dir / "glimmerhold.log").string();
}
}  // namespace

int main(int argc, char** argv)
{
    PlayerRun run;
    run.setup = runDesktopSetup;
    run.logFile = logFilePath();
    return runPlayer(argc, argv, run);
}
