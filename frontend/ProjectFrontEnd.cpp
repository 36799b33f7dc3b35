#include "frontend/ProjectFrontEnd.h"

#include "frontend/GlimmerholdSetup.h"
#include "platform/dialogs/GtkPrompter.h"
#include "platform/dialogs/GtkToolkit.h"
#include "player/LocalizedString.h"

#include <cstdio>
#include <memory>
#include <string>

int runProjectFrontEnd(int argc, const char* const* argv, dialogs::Toolkit* toolkit, dialogs::Prompter* prompter,
                       PlayerRun run)
{
    // Without a display the dialog cannot be shown: say so once, before the
    // graphics system is asked for one.
    std::shared_ptr<dialogs::GtkToolkit> gtkToolkit;
    std::shared_ptr<dialogs::GtkPrompter> gtkPrompter;
    if (!toolkit || !prompter)
    {
        std::string reason;
        if (!dialogs::startGtk(&reason))
        {
            std::fprintf(stderr, "glimmerhold-project: the project dialog cannot be shown: %s\n", reason.c_str());
            return EXIT_RUN_FAILED;
        }
        gtkToolkit = std::make_shared<dialogs::GtkToolkit>();
        gtkPrompter = std::make_shared<dialogs::GtkPrompter>(chooseLanguage());
        toolkit = toolkit ? toolkit : gtkToolkit.get();
        prompter = prompter ? prompter : gtkPrompter.get();
    }
    // The command line is the project dialog's; the player's own options do not apply.
    run.readOptions = false;
    run.setup = [=](Display& display, ProjectSettings& project, SetupChoice) {
        GlimmerholdSetupDialog dialog(&project, &display, toolkit, prompter, GlimmerholdSetupDialog::TEMPLATE, argc,
                                      argv);
        return dialog.run(nullptr) ? SetupOutcome::Play : SetupOutcome::Exit;
    };
    return runPlayer(argc, argv, run);
}
