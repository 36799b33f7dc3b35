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
    if (!toolkit || !prompter)
    {
        std::string reason;
        if (!dialogs::startGtk(&reason))
        {
            std::fprintf(stderr, "glimmerhold-project: the project dialog cannot be shown: %s\n", reason.c_str());
            return EXIT_RUN_FAILED;
        }
        gtkToolkit = std::make_shared<dialogs::GtkToolkit>();
        toolkit = toolkit ? toolkit : gtkToolkit.get();
    }
    // The command line is the project dialog's; the player's own options do not apply.
    run.readOptions = false;
    run.setup = [=](Display& display, ProjectSettings& project, SetupChoice) {
        // GTK's prompter is made here, in the language the run has chosen:
        // reading the configuration for it any sooner would tell of a
        // damaged file before the run can show it in its message box.
        dialogs::GtkPrompter gtkPrompter(g_language);
        GlimmerholdSetupDialog dialog(&project, &display, toolkit, prompter ? prompter : &gtkPrompter,
                                      GlimmerholdSetupDialog::TEMPLATE, argc, argv);
        return dialog.run(nullptr) ? SetupOutcome::Play : SetupOutcome::Exit;
    };
    return runPlayer(argc, argv, run);
}
