// The project front end: the project dialog, then the player's run with
// the project it leaves (playing, or recording a video).

#include "frontend/GlimmerholdSetup.h"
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
    // The command line is the project dialog's; the player's own options do not apply.
    run.readOptions = false;
    run.logFile = logFilePath();
    run.setup = [argc, argv](Display& display, ProjectSettings& project, bool) {
        std::string reason;
        if (!dialogs::startGtk(&reason))
        {
            std::fprintf(stderr, "glimmerhold-project: the project dialog cannot be shown: %s\n", reason.c_str());
            return SetupOutcome::Unavailable;
        }
        dialogs::GtkToolkit toolkit;
        dialogs::GtkPrompter prompter(g_language);
        GlimmerholdSetupDialog dialog(&project, &display, &toolkit, &prompter, GlimmerholdSetupDialog::TEMPLATE, argc,
                                      argv);
        return dialog.run(nullptr) ? SetupOutcome::Play : SetupOutcome::Exit;
    };
    return runPlayer(argc, argv, run);
}
