#pragma once

#include "player/RunPlayer.h"

namespace dialogs
{
class Prompter;
class Toolkit;
}

// The project front end as a program: the language, the settings and the
// display (those of `runPlayer`), then the project dialog on the command
// line's project or scene; Start or Create video plays (or records) the
// project through the rest of `runPlayer`, which then reads neither its own
// options nor the stored ones. The dialog is shown through `toolkit` and
// `prompter`; null for both means GTK's, and without a display to show them
// on one line goes to stderr and the exit status is non-zero. `run` may
// carry a test's hooks; its setup is replaced. Returns the exit status.
int runProjectFrontEnd(int argc, const char* const* argv, dialogs::Toolkit* toolkit = nullptr,
                       dialogs::Prompter* prompter = nullptr, PlayerRun run = {});
