#pragma once

#include "player/RunPlayer.h"
#include "player/SetupOptions.h"

#include <string>

namespace dialogs
{
class Prompter;
class Toolkit;
}
class Display;
class ProjectSettings;

// The setup the player runs before playback, as its command line chose:
// the display setup (no option), the old-style setup dialog ("-setup"), or
// the cascade alone ("-nosetup"). The dialogs are made by `toolkit`;
// `prompter` asks for the old-style dialog's video output name. Play for
// Start (and always without a dialog), Exit for Exit and the close box.
SetupOutcome runPlayerSetup(Display& display, ProjectSettings& project, SetupChoice choice,
                            dialogs::Toolkit& toolkit, dialogs::Prompter& prompter);

// The same on the desktop through GTK. Without a display to show a dialog
// on, it writes one line to stderr that says why and names "-nosetup", and
// answers Unavailable.
SetupOutcome runDesktopSetup(Display& display, ProjectSettings& project, SetupChoice choice);

// A message box of both programs on the desktop through GTK (`PlayerRun::showMessage`),
// which a quit signal ends as its close box would. Without a display it
// shows nothing: the text is on stderr already.
void showDesktopMessage(const std::string& text, const std::string& caption);
// Whether `showDesktopMessage` can show one: whether GTK has a display
// and the program is not told to quit (`PlayerRun::canShowMessage`).
bool canShowDesktopMessage();
