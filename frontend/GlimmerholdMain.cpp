// The player program: the display setup (or, for "-setup", the old-style
// setup dialog) from the front end, then the player library's run.

#include "frontend/DuskwheelSetup.h"
#include "frontend/OldStyleSetupDialog.h"
#include "frontend/Setup.h"
#include "platform/dialogs/GtkPrompter.h"
#include "platform/dialogs/GtkToolkit.h"
#include "player/LocalizedString.h"
#include "player/ProjectSettings.h"
#include "player/RunPlayer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
SetupOutcome runSetup(Display& display, ProjectSettings& project, SetupChoice choice)
{
    if (choice == SetupChoice::NoDialog)
    {
        // The cascade alone settles the display settings.
        Setup setup(&display);
        setup.run(nullptr);
        return SetupOutcome::Play;
    }
    const char* const what = choice == SetupChoice::OldStyle ? "setup dialog" : "display setup";
    std::string reason;
    if (!dialogs::startGtk(&reason))
    {
        std::fprintf(stderr, "glimmerhold: the %s cannot be shown: %s; start with -nosetup to play without it\n",
                     what, reason.c_str());
        return SetupOutcome::Unavailable;
    }
    if (choice == SetupChoice::OldStyle)
    {
        dialogs::GtkToolkit toolkit;
        dialogs::GtkPrompter prompter(g_language);
        return runOldStyleSetupDialog(&display, &project, &toolkit, &prompter) ? SetupOutcome::Play
                                                                               : SetupOutcome::Exit;
    }
    return runDisplaySetup(&display, &project) ? SetupOutcome::Play : SetupOutcome::Exit;
}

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
    run.setup = runSetup;
    run.logFile = logFilePath();
    return runPlayer(argc, argv, run);
}
