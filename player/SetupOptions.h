#pragma once

#include <iosfwd>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class DisplaySettings;
class ProjectSettings;

// Which setup runs before playback; of "-setup" and "-nosetup" the last counts.
enum class SetupChoice
{
    DisplaySetup,  // neither option: the display setup dialog
    OldStyle,      // "-setup": the old-style setup dialog
    NoDialog,      // "-nosetup": the cascade alone
};

// What the player's start decides before the display setup runs, from the
// stored user options and the command line: changes to the display and
// project settings, whether the setup dialog is skipped, and the project
// file named. The setup itself (with or without its dialog) belongs to the
// front end; these parts live here because the player's executable reads
// its command line before any dialog exists.
struct SetupOptions
{
    SetupOptions(DisplaySettings* display, ProjectSettings* project) : displaySettings(display), projectSettings(project)
    {
    }

    DisplaySettings* displaySettings;
    ProjectSettings* projectSettings;
    // "-nosetup": the setup runs its cascade without showing the dialog.
    bool skipDialog = false;
    // "-setup": the old-style setup dialog instead of the display setup.
    bool oldStyleDialog = false;
    // The user's stored sound switch as read. A project file named on the
    // command line decides the sound of its run, and this is what is stored
    // again at the end of such a run.
    bool noSound = false;
    // The ".qzp" file named on the command line, once it has been read.
    std::optional<std::string> projectFile;
    // "-s ARCHIVE" was given: it names the content archive of this run.
    bool sceneFileGiven = false;
    // "-size WxH": the frame size of this run (never stored).
    std::optional<std::pair<int32_t, int32_t>> frameSize;
    // When `parseSetupCommandLine` says not to start: 0 after "-help" or
    // "-version", non-zero for a command line that was refused.
    int exitStatus = 0;

    SetupChoice choice() const
    {
        return skipDialog ? SetupChoice::NoDialog : oldStyleDialog ? SetupChoice::OldStyle : SetupChoice::DisplaySetup;
    }
};

// Exit status of a refused command line.
inline constexpr int EXIT_BAD_COMMAND_LINE = 2;

// Reads the arguments after the program name; options begin with "-" and
// are matched without regard to case:
//   -setup, -nosetup     the old-style setup dialog, or no dialog (the last one counts)
//   -s ARCHIVE           the content archive ("SceneFile")
//   -video NAME          record: a BMP prefix, or an AVI file
//   -codec N             0 a BMP sequence, n > 0 the n-th compressor
//   -fps N, -start S, -end S   frames per second, first and last second
//   -size WxH            this run's frame size, 16 to 16384 each way
//   -help, -version      print their text to `out` (-help ends with the
//                        compressors of `-codec` at the size this run would
//                        record); the program does not start
// An argument ending in ".qzp" names a project file whose settings the run
// takes; the other options override it whatever their order. Other
// arguments without "-" are ignored. False when the program is not to start:
// after "-help" and "-version", and when an option is unknown, lacks its
// value or has a bad one, or the project file cannot be read (each with a
// message to the user).
bool parseSetupCommandLine(int argc, const char* const* argv, SetupOptions& setup, std::ostream& out);
bool parseSetupCommandLine(int argc, const char* const* argv, SetupOptions& setup);

// The numbered list of the compressors that can record frames of
// width × height, as "-help" ends.
std::string compressorListText(int width, int height);

// Reads "windowed", "nosound" and "ffp" of the user configuration into the
// display settings and `noSound`, sets the project's "AudioActivated" to
// the opposite of "nosound" and clears `skipDialog` and `oldStyleDialog`. A missing value leaves
// its target as it was.
void loadSetupRegistry(SetupOptions& setup);

// Writes "windowed", "nosound" and "ffp" back, and "nosetup" = 1 when there
// is no such value yet (it is never read). False when a value could not be
// written.
bool saveSetupRegistry(const SetupOptions& setup);
