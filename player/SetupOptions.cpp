/*
 * Settles the options of a run from the stored user values and the command line, and writes the
 * stored ones back. The command line is scanned completely first, with recording values collected
 * apart from the project settings; then a named project file is loaded, the resulting time span is
 * checked, and the collected values are laid over the project. That order lets options win over
 * the project file wherever they stand. The stored options have to be loaded before the command
 * line is parsed, because loading clears the dialog flags that "-setup" and "-nosetup" set.
 */
#include "player/SetupOptions.h"

#include "foundation/Log.h"
#include "foundation/Report.h"
#include "platform/config/Config.h"
#include "player/LocalizedString.h"
#include "player/ProjectFile.h"
#include "player/ProjectSettings.h"
#include "player/export/VideoExporter.h"
#include "render/DisplaySettings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace
{
const char* const HELP_TEXT =
    "Valid commandline arguments are:\n-setup         show setup dialog\n-nosetup     suppress setup dialog\n"
    "-help           show this helpscreen\n-version        show version information";
// The options of this port, in the same manner.
const char* const MORE_HELP_TEXT =
    "-s ARCHIVE      play the content archive ARCHIVE\n"
    "FILE.qzp        take the settings of the project file FILE.qzp\n"
    "-video NAME     record the presentation: a prefix of BMP images, or an AVI file\n"
    "-codec N        0 BMP images (default), N > 0 the N-th video compressor\n"
    "-fps N          frames per second of the recording\n"
    "-start S        the recording starts at second S\n"
    "-end S          the recording ends at second S\n"
    "-size WxH       frames of W x H pixels for this run (16 to 16384)";
const char* const VERSION_TEXT =
    "$LastChangedRevision: 201 $\n$LastChangedDate: 2005-01-09 07:58:30 +0100 (Sun, 09 Jan 2005) $";
const char* const INVALID_TEXT = "invald commandline parameter specified!";
// More frames a second than any display shows; beyond it a recording of a
// few seconds would write frames without end.
constexpr int32_t MAX_FPS = 240;

// Key names in the user section of the configuration, shared by loading and saving; changing one
// would orphan the value a user has already stored.
const char* const WINDOWED = "windowed";
const char* const NO_SOUND = "nosound";
const char* const FFP = "ffp";
const char* const NO_SETUP = "nosetup";

// Folds only the letters A to Z, so the result does not depend on the locale. The lengths must
// agree, which keeps "s" from matching "setup", "start" or "size".
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool isProjectFileName(std::string_view argument)
{
    // More than four characters are required, so a bare ".qzp" without a name does not count.
    return argument.size() > 4 && equalsIgnoringCase(argument.substr(argument.size() - 4), ".qzp");
}

// A whole decimal number that fits 32 bits, nothing else around it.
std::optional<int32_t> wholeNumber(std::string_view text)
{
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "25fps", and a number beyond 32 bits comes back
    // as an error. from_chars takes a minus sign but no plus sign or leading blank, so "-5" passes
    // here and is left to the caller's range check.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// "WxH" with whole numbers of 16 to 16384, nothing else around them.
std::optional<std::pair<int32_t, int32_t>> frameSizeOf(std::string_view text)
{
    // Splits at the first x of either case. "640x480" gives 640 and 480; in "640x480x2" the second
    // part is "480x2", which is no whole number, so the size is refused.
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    const std::optional<int32_t> w = wholeNumber(text.substr(0, x));
    const std::optional<int32_t> h = wholeNumber(text.substr(x + 1));
    const auto fits = [](const std::optional<int32_t>& n) { return n && *n >= 16 && *n <= 16384; };
    if (!fits(w) || !fits(h))
        return std::nullopt;
    return std::make_pair(*w, *h);
}

// The message names what was refused on a line of its own.
void refuseArgument(SetupOptions& setup, const std::string& what)
{
    showMessage((std::string(INVALID_TEXT) + "\n" + what).c_str(), "error");
    setup.exitStatus = EXIT_BAD_COMMAND_LINE;
}

// The values the command line gives; they go over the project file's.
struct Overrides
{
    std::optional<std::string> sceneFile;
    std::optional<std::string> videoFile;
    // Optional, so that an option not given differs from one given as 0: "-start 0" must replace a
    // project's start of 10.
    std::optional<int32_t> compressor, fps, startTime, endTime;
};

// One option with its value, when it has one; false after a message when
// the value is missing or bad.
class OptionReader
{
public:
    OptionReader(int argc, const char* const* argv, SetupOptions& setup, Overrides& overrides, std::ostream& out)
        : m_argc(argc), m_argv(argv), m_setup(setup), m_overrides(overrides), m_out(out)
    {
    }

    bool run()
    {
        // m_index is a member because value() moves it past an option's value; the loop's own
        // increment then goes on to the argument after that.
        for (m_index = 1; m_index < m_argc; ++m_index)
        {
            // A null entry counts as an empty argument and is skipped.
            const std::string_view argument = m_argv[m_index] ? m_argv[m_index] : "";
            if (argument.empty() || argument[0] != '-')
            {
                // Only the name is noted here, and a later project file replaces an earlier one;
                // the file is read after the scan.
                if (isProjectFileName(argument))
                    m_setup.projectFile = std::string(argument);
                continue;
            }
            if (!option(argument.substr(1)))
                return false;
        }
        return true;
    }

private:
    bool option(std::string_view name)
    {
        if (equalsIgnoringCase(name, "setup"))
        {
            // Both flags are set in either branch, so the later of the two options fully undoes
            // the earlier one.
            m_setup.skipDialog = false;
            m_setup.oldStyleDialog = true;
        }
        else if (equalsIgnoringCase(name, "nosetup"))
        {
            m_setup.skipDialog = true;
            m_setup.oldStyleDialog = false;
        }
        else if (equalsIgnoringCase(name, "s"))
            return text(m_overrides.sceneFile);
        else if (equalsIgnoringCase(name, "video"))
            return text(m_overrides.videoFile);
        else if (equalsIgnoringCase(name, "codec"))
            return number(m_overrides.compressor, 0);
        else if (equalsIgnoringCase(name, "fps"))
            return number(m_overrides.fps, 1, MAX_FPS);
        else if (equalsIgnoringCase(name, "start"))
            return number(m_overrides.startTime, 0);
        else if (equalsIgnoringCase(name, "end"))
            return number(m_overrides.endTime, 0);
        else if (equalsIgnoringCase(name, "size"))
            return size();
        else if (equalsIgnoringCase(name, "help"))
            return print(std::string(HELP_TEXT) + "\n" + MORE_HELP_TEXT + "\n\n" + compressors());
        else if (equalsIgnoringCase(name, "version"))
            return print(VERSION_TEXT);
        else
            return refuse(m_argv[m_index]);
        return true;
    }

    // The next argument, which the option takes: it is not read as an option itself.
    const char* value()
    {
        // A missing or empty value leaves the index on the option. A value may itself begin with
        // "-": after "-video", "-fps" is taken as the name.
        if (m_index + 1 >= m_argc || !m_argv[m_index + 1] || !*m_argv[m_index + 1])
            return nullptr;
        return m_argv[++m_index];
    }

    bool text(std::optional<std::string>& target)
    {
        // Fetched before value() moves the index, so that a refusal names the option.
        const char* option = m_argv[m_index];
        const char* v = value();
        if (!v)
            return refuse(option);
        target = v;
        return true;
    }

    bool number(std::optional<int32_t>& target, int32_t minimum, int32_t maximum = INT32_MAX)
    {
        // Copied before value() moves the index, as the messages below join the option and its
        // value.
        const std::string option = m_argv[m_index];
        const char* v = value();
        const std::optional<int32_t> n = v ? wholeNumber(v) : std::nullopt;
        if (!n)
            return refuse((v ? option + " " + v : option).c_str());
        // The frame rate divides: it has a message of its own.
        if (*n < minimum && minimum > 0)
            return fail(loadLocalizedString(STR_FPS_NOT_POSITIVE), loadLocalizedString(STR_ERROR_CAPTION));
        // Reached with a value below the minimum only where that minimum is 0. "-codec -1" is
        // refused here by name, as is "-fps 241"; "-fps 0" has already ended with the message
        // above.
        if (*n < minimum || *n > maximum)
            return refuse((option + " " + v).c_str());
        target = *n;
        return true;
    }

    bool size()
    {
        const std::string option = m_argv[m_index];
        const char* v = value();
        const auto parsed = v ? frameSizeOf(v) : std::nullopt;
        if (!parsed)
            return refuse((v ? option + " " + v : option).c_str());
        m_setup.frameSize = parsed;
        return true;
    }

    // The compressors at the size this run would record: "-size" given
    // before, else the stored display settings' (in a window its size).
    std::string compressors() const
    {
        int32_t w = 0, h = 0;
        // Arguments are handled in order, so a "-size" that follows "-help" has no effect on the
        // list. With neither a size nor display settings the list is asked for 0x0.
        if (m_setup.frameSize)
            std::tie(w, h) = *m_setup.frameSize;
        else if (const DisplaySettings* d = m_setup.displaySettings)
            std::tie(w, h) = d->windowed ? std::pair(d->windowWidth, d->windowHeight)
                                         : std::pair(d->fullscreenWidth, d->fullscreenHeight);
        return compressorListText(w, h);
    }

    bool print(const std::string& text)
    {
        m_out << text << std::endl;
        m_setup.exitStatus = 0;
        // False ends the scan although nothing failed; exit status 0 is what tells this case from
        // a refusal. Arguments after "-help" or "-version" are not looked at.
        return false;
    }

    bool refuse(const char* what)
    {
        // Returns false in every case, so an option handler can report and stop the scan in one
        // return statement.
        refuseArgument(m_setup, what);
        return false;
    }

    bool fail(const char* message, const char* caption)
    {
        // Like refuse(), but with a text and caption of its own in place of the general one.
        showMessage(message, caption);
        m_setup.exitStatus = EXIT_BAD_COMMAND_LINE;
        return false;
    }

    int m_argc;
    const char* const* m_argv;
    // These refer to the caller's objects, which must outlive the reader. The scan writes dialog
    // flags, project name, frame size and exit status straight into the setup, while values meant
    // for the project wait in the overrides.
    SetupOptions& m_setup;
    Overrides& m_overrides;
    std::ostream& m_out;
    int m_index = 1;
};

// Touches only the fields whose option was given; the others keep what the project settings hold.
void apply(const Overrides& o, ProjectSettings& p)
{
    if (o.sceneFile)
        p.SceneFile = o.sceneFile;
    if (o.videoFile)
        p.VideoFile = o.videoFile;
    if (o.compressor)
        p.VideoCompressor = *o.compressor;
    if (o.fps)
        p.VideoFps = *o.fps;
    if (o.startTime)
        p.VideoStartTime = *o.startTime;
    if (o.endTime)
        p.VideoEndTime = *o.endTime;
}

// A stored value of one byte; a number that does not fit counts as absent.
void readByte(const char* name, uint8_t& target)
{
    const std::optional<uint32_t> v = config::readInt(config::USER_SECTION, name);
    // A stored 256 would wrap to 0 in a byte, so it leaves the target unchanged instead.
    if (v && *v <= 0xFF)
        target = uint8_t(*v);
}

bool stored(const char* name)
{
    // Tests for presence, not for the value: a stored number 0 counts, and so does an entry that
    // can only be read as a string.
    return config::readInt(config::USER_SECTION, name) || config::readString(config::USER_SECTION, name);
}
}

bool parseSetupCommandLine(int argc, const char* const* argv, SetupOptions& setup, std::ostream& out)
{
    setup.exitStatus = 0;
    Overrides overrides;
    // When the scan stops early, the project settings have not been touched yet.
    if (!OptionReader(argc, argv, setup, overrides, out).run())
        return false;
    if (setup.projectFile && !loadProject(setup.projectFile->c_str(), *setup.projectSettings))
    {
        // The reader has told the user why.
        setup.exitStatus = 1;
        return false;
    }
    // The recording's span as the project file and the command line give it
    // together: a start at or after the end would record nothing. The
    // settings stay as they were when it is refused.
    const ProjectSettings& project = *setup.projectSettings;
    // Each bound comes from the command line if given there, else from the project. With a project
    // span of 0 to 60, "-start 60" alone is refused, while "-start 60 -end 90" passes.
    if (overrides.startTime.value_or(project.VideoStartTime) >= overrides.endTime.value_or(project.VideoEndTime))
    {
        std::string what;
        if (overrides.startTime)
            what = "-start " + std::to_string(*overrides.startTime);
        // Names only the options that were given, for example "-start 10 -end 5", or "-end 5"
        // without a leading blank.
        if (overrides.endTime)
            what += (what.empty() ? "-end " : " -end ") + std::to_string(*overrides.endTime);
        refuseArgument(setup, what);
        return false;
    }
    // Applied only after the checks have passed, so a refused span never reaches the project
    // settings.
    apply(overrides, *setup.projectSettings);
    setup.sceneFileGiven = overrides.sceneFile.has_value();
    return true;
}

bool parseSetupCommandLine(int argc, const char* const* argv, SetupOptions& setup)
{
    return parseSetupCommandLine(argc, argv, setup, std::cout);
}

std::string compressorListText(int width, int height)
{
    std::map<std::string, int> codecs;
    // The map is keyed by name and so ordered by name; the list is to follow the numbers a user
    // types after "-codec".
    listVideoCodecs(width, height, codecs);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (codecs.empty())
        return "No video compressor records " + size + " on this machine (-codec 0 records BMP images).";
    std::vector<std::pair<int, std::string>> numbered;
    for (const auto& [name, number] : codecs)
        numbered.emplace_back(number, name);
    // Pairs compare by their first member, so the number decides: {"a", 2} and {"b", 1} come out
    // as 1 b, 2 a.
    std::sort(numbered.begin(), numbered.end());
    std::string text = "Video compressors for -codec N at " + size + ":";
    for (const auto& [number, name] : numbered)
    {
        char line[128];
        // snprintf cuts a line that does not fit and still ends it with a null. With numbers of up
        // to three digits, 121 characters of the name remain.
        std::snprintf(line, sizeof line, "\n%3d  %s", number, name.c_str());
        text += line;
    }
    return text;
}

void loadSetupRegistry(SetupOptions& setup)
{
    // Stays 0 when no usable value is stored, which means that sound is on.
    uint8_t noSound = 0;
    readByte(WINDOWED, setup.displaySettings->windowed);
    readByte(NO_SOUND, noSound);
    readByte(FFP, setup.displaySettings->fixedFunction);
    setup.noSound = noSound != 0;
    // Set before a project file is read, so the file's own setting can replace it; `noSound` keeps
    // the user's choice for saving.
    setup.projectSettings->AudioActivated = !setup.noSound;
    setup.skipDialog = false;
    setup.oldStyleDialog = false;
}

bool saveSetupRegistry(const SetupOptions& setup)
{
    // With a project file, the user's switch goes back as it was read: a stored 1 stays 1 even if
    // the project plays sound. Without one, the project settings hold the user's current choice,
    // which is stored.
    const bool noSound = setup.projectFile ? setup.noSound : !setup.projectSettings->AudioActivated;
    const char* section = config::USER_SECTION;
    bool ok = config::writeInt(section, WINDOWED, setup.displaySettings->windowed);
    // The write stands before "&& ok" so that it is attempted even when an earlier one failed; the
    // other way round, the first failure would skip the rest.
    ok = config::writeInt(section, NO_SOUND, noSound ? 1 : 0) && ok;
    ok = config::writeInt(section, FFP, setup.displaySettings->fixedFunction) && ok;
    // Written only when absent, so an existing value is left alone.
    if (!stored(NO_SETUP))
        ok = config::writeInt(section, NO_SETUP, 1) && ok;
    if (!ok)
        logStream << "the setup options could not be saved to " << config::userFilePath() << std::endl;
    return ok;
}
