/*
 * Decides whether playback goes ahead: one of three setups runs, and its yes or no becomes a
 * SetupOutcome. The desktop entry point makes GTK's toolkit and prompter and passes them to the
 * general one, which works through the interfaces alone. Whatever puts something on the screen
 * calls startGtk first and gives up when that fails.
 */
#include "frontend/PlayerSetup.h"

#include "frontend/DuskwheelSetup.h"
#include "frontend/OldStyleSetupDialog.h"
#include "frontend/Setup.h"
#include "platform/dialogs/GtkPrompter.h"
#include "platform/dialogs/GtkToolkit.h"
#include "platform/window/Window.h"
#include "player/LocalizedString.h"

#include <cstdio>
#include <string>

SetupOutcome runPlayerSetup(Display& display, ProjectSettings& project, SetupChoice choice,
                            dialogs::Toolkit& toolkit, dialogs::Prompter& prompter)
{
    // The cases cover the setups listed; any other value of `choice` would leave this true and
    // play.
    bool play = true;
    switch (choice)
    {
    case SetupChoice::NoDialog:
    {
        // The cascade alone settles the display settings.
        Setup setup(&display);
        play = setup.run(nullptr);
        break;
    }
    case SetupChoice::OldStyle:
        play = runOldStyleSetupDialog(&display, &project, &toolkit, &prompter);
        break;
    case SetupChoice::DisplaySetup:
    {
        DuskwheelSetup setup(&display, &toolkit, DuskwheelSetup::TEMPLATE, &project);
        play = setup.run(nullptr);
        break;
    }
    }
    return play ? SetupOutcome::Play : SetupOutcome::Exit;
}

SetupOutcome runDesktopSetup(Display& display, ProjectSettings& project, SetupChoice choice)
{
    std::string reason;
    // With NoDialog the test stops before startGtk, so a missing display cannot turn "-nosetup"
    // into Unavailable.
    if (choice != SetupChoice::NoDialog && !dialogs::startGtk(&reason))
    {
        std::fprintf(stderr, "glimmerhold: the %s cannot be shown: %s; start with -nosetup to play without it\n",
                     choice == SetupChoice::OldStyle ? "setup dialog" : "display setup", reason.c_str());
        return SetupOutcome::Unavailable;
    }
    dialogs::GtkToolkit toolkit;
    dialogs::GtkPrompter prompter(g_language);
    return runPlayerSetup(display, project, choice, toolkit, prompter);
}

// The quit test comes first, so a program already told to quit does not start GTK here.
bool canShowDesktopMessage()
{
    // Told to quit, the message box answers at once, unshown.
    return !window::quitRequested() && dialogs::startGtk(nullptr);
}

void showDesktopMessage(const std::string& text, const std::string& caption)
{
    if (!dialogs::startGtk(nullptr))
        return;
    dialogs::GtkPrompter prompter(g_language);
    prompter.messageBox(nullptr, text.c_str(), caption.c_str(), dialogs::MB_OK | dialogs::MB_ICONEXCLAMATION);
}
