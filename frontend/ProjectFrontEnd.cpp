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
    // The command line is the project dialog's; the player's own options do not apply.
    run.readOptions = false;
    run.setup = [=](Display& display, ProjectSettings& project, bool) {
        std::unique_ptr<dialogs::GtkToolkit> gtkToolkit;
        std::unique_ptr<dialogs::GtkPrompter> gtkPrompter;
        dialogs::Toolkit* shownBy = toolkit;
        dialogs::Prompter* askedBy = prompter;
        if (!shownBy || !askedBy)
        {
            std::string reason;
            if (!dialogs::startGtk(&reason))
            {
                std::fprintf(stderr, "glimmerhold-project: the project dialog cannot be shown: %s\n", reason.c_str());
                return SetupOutcome::Unavailable;
            }
            gtkToolkit = std::make_unique<dialogs::GtkToolkit>();
            gtkPrompter = std::make_unique<dialogs::GtkPrompter>(g_language);
            shownBy = shownBy ? shownBy : gtkToolkit.get();
            askedBy = askedBy ? askedBy : gtkPrompter.get();
        }
        GlimmerholdSetupDialog dialog(&project, &display, shownBy, askedBy, GlimmerholdSetupDialog::TEMPLATE, argc,
                                      argv);
        return dialog.run(nullptr) ? SetupOutcome::Play : SetupOutcome::Exit;
    };
    return runPlayer(argc, argv, run);
}
