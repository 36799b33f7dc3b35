#pragma once

#include "player/SetupOptions.h"

#include <cstdio>
#include <functional>
#include <iosfwd>
#include <string>

class Demo;
class Display;
class ProjectSettings;

// What the display setup before playback decided.
enum class SetupOutcome
{
    Play,         // settled: play with the display settings as they are now
    Exit,         // the user left the setup: the program ends well
    Unavailable,  // the setup could not be shown (it said why): the program fails
};

// How one run of the player is put together. The display setup (its dialog
// lives in the front end above this library) is handed in; the rest has
// defaults for the program, which tests replace.
struct PlayerRun
{
    // Settles the display settings with the setup the command line chose.
    // Null plays with the settings as loaded.
    std::function<SetupOutcome(Display& display, ProjectSettings& project, SetupChoice choice)> setup;
    // Shows the text of a failed run. Null: written to stderr, and shown
    // with `showMessage`.
    std::function<void(const std::string& text, const std::string& caption)> showFailure;
    // Shows a message to the user and waits until it is closed: the reports
    // while the run lasts, from the command line's on (their text is on
    // stderr already) and, unless `showFailure` is set, the text of a failed
    // run. It must end at once when the program is told to quit. Null: a
    // message box of the window layer.
    std::function<void(const std::string& text, const std::string& caption)> showMessage;
    // Whether `showMessage` can show a message now (whether there is a
    // display to show it on), so that stderr says "shown" only of a report
    // that was. Null: it can.
    std::function<bool()> canShowMessage;
    // Called once the player is made, before it starts.
    std::function<void(Demo& demo)> created;
    // Called once the player has started, before the first frame.
    std::function<void(Demo& demo, Display& display)> started;
    // Called after every frame (tests force device losses and the like).
    std::function<void(Demo& demo, Display& display)> afterFrame;
    // Where "-help" and "-version" print; null for stdout.
    std::ostream* out = nullptr;
    // Where a recording's progress (on a terminal only) and closing line go;
    // null for stderr.
    std::FILE* err = nullptr;
    // The log file; empty leaves the log where it is.
    std::string logFile;
    // The program whose appended presentation is played; null for the
    // running program itself.
    const char* programPath = nullptr;
    // Whether the run reads its own command line and the stored setup
    // options, and stores them again at its end. A program with a command
    // line and a setup of its own (the project front end) turns it off.
    bool readOptions = true;
};

// Exit status of a failed run.
inline constexpr int EXIT_RUN_FAILED = 1;

// The whole program, from its arguments (argv[0] the program name): stored options and the command
// line, the display setup, the windows and the renderer, the player's start,
// the main loop and the shut-down in order. Returns the exit status: 0 for a
// presentation that ended well, for "-help" and "-version", for leaving the
// setup and for a load that the user aborted; non-zero for a refused command
// line (1 when a quit signal ended the message box that said why), a setup
// that could not be shown or was ended by a quit signal (SIGINT, SIGTERM,
// SIGHUP), an interrupted recording (also one stopped before its first
// frame) and a failed run, whose collected error text is shown
// (`PlayerRun::showFailure`). A quit request made before the run began (a
// signal the program caught from its start) ends it before the display is
// made; the request is cleared when the run ends.
int runPlayer(int argc, const char* const* argv, const PlayerRun& run);
