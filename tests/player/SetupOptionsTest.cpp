/*
 * Runs command lines and stored options through the setup code and compares the settings, the
 * printed text and the recorded reports with what is expected. The fixture owns the settings
 * objects and hands the setup code pointers to them, so results are read straight from those
 * objects. They live for one whole test, and the loops over cases therefore clear what they look
 * at before a row is parsed. A refused line leaves the project as it was and gives one report and
 * a failing exit status, while help and version also return false but with status 0 and text on
 * the stream.
 */
#include "ReportCapture.h"
#include "TestSupport.h"
#include "platform/config/Config.h"
#include "player/LocalizedString.h"
#include "player/ProjectFile.h"
#include "player/ProjectSettings.h"
#include "player/SetupOptions.h"
#include "player/export/VideoExporter.h"
#include "render/DisplaySettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Must match the parser's text letter for letter, because whole messages are compared. The
// rejected option follows it on a line of its own.
const char* const INVALID = "invald commandline parameter specified!";

// Settings, options over them and a configuration of their own; reports are
// recorded instead of shown.
struct SetupOptionsTest : ::testing::Test
{
    // Declared before the two variables that take its path. Members are destroyed in reverse
    // order, so the directory also outlives them.
    TempDir config;
    // The user's and the system-wide configuration directories are both redirected, so entries
    // from the machine running the tests can't supply a value.
    ScopedEnv user{"XDG_CONFIG_HOME", config.path()};
    ScopedEnv machine{"XDG_CONFIG_DIRS", config.path()};
    ReportCapture reports;
    DisplaySettings display;
    ProjectSettings project;
    // Holds the addresses of the two objects above: what a parse or a load changes shows up in
    // `display` and `project` themselves.
    SetupOptions setup{&display, &project};
    std::ostringstream out;

    // Takes the list by value so that the program name can be put in front without changing the
    // caller's row. An empty list thus becomes an argument count of 1. The strings are only
    // pointed to and must live until the call returns.
    bool parse(std::vector<const char*> args)
    {
        args.insert(args.begin(), "glimmerhold");
        return parseSetupCommandLine(int(args.size()), args.data(), setup, out);
    }

    // The message of the latest report. With no report it is empty, so a comparison fails with
    // readable output instead of reading past an empty list.
    static std::string shown()
    {
        const auto& list = ReportCapture::shown();
        return list.empty() ? std::string() : list.back().message;
    }

    // Reads the entry directly rather than through loadSetupRegistry, so the tests see what saving
    // wrote. An absent entry is an empty optional and does not compare equal to a stored 0.
    static std::optional<uint32_t> stored(const char* name) { return config::readInt(config::USER_SECTION, name); }
};
}

// The later of the two options decides. After "-NoSetup -SETUP" the choice is OldStyle and
// skipDialog is false, so "-setup" has to undo the earlier option as well as set its own flag.
TEST_F(SetupOptionsTest, OptionsAreMatchedWithoutRegardToCase)
{
    struct Case
    {
        std::vector<const char*> args;
        SetupChoice choice;
    } cases[] = {
        {{}, SetupChoice::DisplaySetup},
        {{"-NOSETUP"}, SetupChoice::NoDialog},
        {{"-nosetup"}, SetupChoice::NoDialog},
        {{"-setup"}, SetupChoice::OldStyle},
        {{"-NoSetup", "-SETUP"}, SetupChoice::OldStyle},
        {{"-setup", "-nosetup"}, SetupChoice::NoDialog},
        {{"demo.sar", "-nosetup", "anything"}, SetupChoice::NoDialog},  // words without "-" are passed over
    };
    for (const Case& c : cases)
    {
        // One `setup` serves the whole table; without this a row would begin with the flags left
        // by the row before it.
        setup.skipDialog = setup.oldStyleDialog = false;
        EXPECT_TRUE(parse(c.args)) << shown();
        EXPECT_EQ(setup.choice(), c.choice) << (c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(setup.skipDialog, c.choice == SetupChoice::NoDialog);
    }
    EXPECT_TRUE(ReportCapture::shown().empty());
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(project, ProjectSettings()) << "flags change no project setting";
}

TEST_F(SetupOptionsTest, ArchiveAndRecordingOptionsSetTheProject)
{
    ASSERT_TRUE(parse({"-s", "x.sar", "-VIDEO", "out/vid", "-codec", "2", "-Fps", "30", "-start", "5", "-end", "65"}))
        << shown();
    EXPECT_EQ(project.SceneFile, "x.sar");
    EXPECT_EQ(project.VideoFile, "out/vid");
    EXPECT_EQ(project.VideoCompressor, 2);
    EXPECT_EQ(project.VideoFps, 30);
    EXPECT_EQ(project.VideoStartTime, 5);
    EXPECT_EQ(project.VideoEndTime, 65);

    // A value is taken as it stands, never read as an option of its own.
    ASSERT_TRUE(parse({"-S", "-nosetup", "-video", "-vid.avi"}));
    EXPECT_EQ(project.SceneFile, "-nosetup");
    EXPECT_EQ(project.VideoFile, "-vid.avi");
    // Would be true if the archive name "-nosetup" had also been read as an option.
    EXPECT_FALSE(setup.skipDialog);
}

// A missing or empty value is reported with the option alone, a bad value with both, and the
// option is quoted as typed, so "-S" keeps its capital. The end must be greater than the start: 10
// to 5 and 3 to 3 are refused. A refused span is quoted start first, even when "-end" came first
// on the line.
TEST_F(SetupOptionsTest, RefusedCommandLinesSayWhy)
{
    // In the table this text belongs to rates of zero or below. Rates that are too high, such as
    // 241, get the general message that quotes the option.
    const std::string fpsMessage = localizedString(STR_FPS_NOT_POSITIVE, g_language);
    struct Case
    {
        std::vector<const char*> args;
        std::string message;
    } cases[] = {
        {{"-s"}, std::string(INVALID) + "\n-s"},
        {{"-nosetup", "-S"}, std::string(INVALID) + "\n-S"},
        {{"-s", ""}, std::string(INVALID) + "\n-s"},
        {{"-unknown"}, std::string(INVALID) + "\n-unknown"},
        {{"-"}, std::string(INVALID) + "\n-"},
        {{"--nosetup"}, std::string(INVALID) + "\n--nosetup"},
        {{"-video"}, std::string(INVALID) + "\n-video"},
        {{"-codec", "two"}, std::string(INVALID) + "\n-codec two"},
        {{"-codec", "-1"}, std::string(INVALID) + "\n-codec -1"},
        {{"-start", "1x"}, std::string(INVALID) + "\n-start 1x"},
        {{"-end", "99999999999"}, std::string(INVALID) + "\n-end 99999999999"},
        {{"-end"}, std::string(INVALID) + "\n-end"},
        {{"-fps", "1000000"}, std::string(INVALID) + "\n-fps 1000000"},
        {{"-fps", "241"}, std::string(INVALID) + "\n-fps 241"},
        {{"-start", "10", "-end", "5"}, std::string(INVALID) + "\n-start 10 -end 5"},
        {{"-end", "3", "-start", "3"}, std::string(INVALID) + "\n-start 3 -end 3"},
        {{"-start", "300"}, std::string(INVALID) + "\n-start 300"},
        {{"-end", "0"}, std::string(INVALID) + "\n-end 0"},
        {{"-fps", "0"}, fpsMessage},
        {{"-fps", "-25"}, fpsMessage},
    };
    // One snapshot serves all rows, since no refused line may change the project.
    const ProjectSettings before = project;
    for (const Case& c : cases)
    {
        // Cleared for each row so that the size check below counts the reports of this row alone.
        ReportCapture::shown().clear();
        EXPECT_FALSE(parse(c.args)) << c.args[0];
        EXPECT_EQ(project, before) << c.args[0];
        EXPECT_EQ(setup.exitStatus, EXIT_BAD_COMMAND_LINE) << c.args[0];
        ASSERT_EQ(ReportCapture::shown().size(), 1u) << c.args[0];
        EXPECT_EQ(shown(), c.message);
    }
    // What is left in the list is the report of the last row, "-fps -25", whose message and
    // caption both come from the localised strings. The general refusal tried next has a fixed
    // caption instead.
    EXPECT_EQ(ReportCapture::shown()[0].caption, localizedString(STR_ERROR_CAPTION, g_language));
    ReportCapture::shown().clear();
    parse({"-bad"});
    EXPECT_EQ(ReportCapture::shown()[0].caption, "error");
    EXPECT_TRUE(out.str().empty());
}

// The "-unknown" after each request would be refused and reported if it were reached, so an empty
// report list shows that parsing ends at the request.
TEST_F(SetupOptionsTest, HelpAndVersionPrintAndDoNotStart)
{
    struct Case
    {
        const char* option;
        std::string text;
    } cases[] = {
        {"-help", "Valid commandline arguments are:\n-setup         show setup dialog\n-nosetup     suppress setup "
                  "dialog\n-help           show this helpscreen\n-version        show version information\n"},
        {"-HELP", "-video NAME"},
        {"-version", "$LastChangedRevision: 201 $\n$LastChangedDate: 2005-01-09 07:58:30 +0100 (Sun, 09 Jan 2005) $\n"},
    };
    for (const Case& c : cases)
    {
        // Otherwise the "-HELP" row could find its text in what "-help" printed before it.
        out.str("");
        // Starts from a failing value, so the 0 expected below has to be written by the parser.
        setup.exitStatus = 1;
        EXPECT_FALSE(parse({"-nosetup", c.option, "-unknown"})) << c.option;
        EXPECT_EQ(setup.exitStatus, 0) << "a request, not a failure";
        EXPECT_NE(out.str().find(c.text), std::string::npos) << out.str();
    }
    EXPECT_TRUE(ReportCapture::shown().empty()) << "nothing after them is read";
}

// Settings come from three sources, each overriding the one before: stored options, the project
// file, then the command line, wherever the file stands among the arguments.
TEST_F(SetupOptionsTest, AProjectFileGivesTheSettingsAndTheOtherOptionsWin)
{
    ProjectSettings file;
    file.SceneFile = "project.sar";
    file.AudioActivated = false;
    file.VideoFps = 10;
    file.VideoEndTime = 40;
    // The ending is in capitals here and in small letters further down; both have to be recognised
    // as a project file.
    const std::string path = config.write("show/Talk.QZP", projectFileText(file));

    ASSERT_TRUE(config::writeInt(config::USER_SECTION, "nosound", 0));
    loadSetupRegistry(setup);
    EXPECT_TRUE(project.AudioActivated);

    // The archive named first still wins over the project file named after it.
    ASSERT_TRUE(parse({"-s", "cmd.sar", path.c_str(), "-fps", "50", "-nosetup"})) << shown();
    EXPECT_EQ(setup.projectFile, path);
    EXPECT_EQ(project.ProjectFile, path);
    EXPECT_EQ(project.SceneFile, "cmd.sar");
    EXPECT_EQ(project.VideoFps, 50);
    EXPECT_EQ(project.VideoEndTime, 40);
    EXPECT_FALSE(project.AudioActivated) << "the project file wins over \"nosound\"";

    // The user's own choice is what is stored again.
    ASSERT_TRUE(saveSetupRegistry(setup));
    // AudioActivated is false by now, which would be stored as 1 if it were the user's choice. The
    // entry stays 0 because the value came from the project file.
    EXPECT_EQ(stored("nosound"), 0u);

    // The span is checked after the project file: its end of 40 with a
    // start of 40 from the command line records nothing.
    ReportCapture::shown().clear();
    EXPECT_FALSE(parse({path.c_str(), "-start", "40"}));
    EXPECT_EQ(setup.exitStatus, EXIT_BAD_COMMAND_LINE);
    EXPECT_EQ(shown(), std::string(INVALID) + "\n-start 40");
    // The closest accepted neighbours of refused values: 39 is one below the file's end of 40, and
    // 240 is one below the refused rate of 241.
    ASSERT_TRUE(parse({path.c_str(), "-start", "39", "-fps", "240"})) << shown();
    EXPECT_EQ(project.VideoStartTime, 39);

    const ProjectSettings before = project;
    // The temporary path lives until parse has returned, so the pointer stays valid for the call.
    EXPECT_FALSE(parse({(config / "missing.qzp").c_str()}));
    EXPECT_NE(setup.exitStatus, 0);
    EXPECT_NE(shown().find("missing.qzp"), std::string::npos) << shown();
    EXPECT_EQ(project, before);
}

TEST_F(SetupOptionsTest, StoredOptionsAreReadAndWrittenInTheUserSection)
{
    // Nothing stored: the defaults stay, and sound is on.
    setup.skipDialog = true;
    // Loading clears skipDialog even with nothing stored, so it has to run before the command line
    // is parsed or "-nosetup" would be lost.
    loadSetupRegistry(setup);
    EXPECT_EQ(display.windowed, 0);
    EXPECT_EQ(display.fixedFunction, 1);
    EXPECT_TRUE(project.AudioActivated);
    EXPECT_FALSE(setup.skipDialog);

    display.windowed = 1;
    display.fixedFunction = 0;
    project.AudioActivated = false;
    ASSERT_TRUE(saveSetupRegistry(setup));
    EXPECT_EQ(stored("windowed"), 1u);
    EXPECT_EQ(stored("nosound"), 1u);
    EXPECT_EQ(stored("ffp"), 0u);
    // Written as 1 although skipDialog is false here: the entry is not a copy of the flag.
    EXPECT_EQ(stored("nosetup"), 1u);

    // The next run reads them back, but never "nosetup": the dialog still shows.
    DisplaySettings display2;
    ProjectSettings project2;
    SetupOptions next{&display2, &project2};
    loadSetupRegistry(next);
    EXPECT_EQ(display2.windowed, 1);
    EXPECT_EQ(display2.fixedFunction, 0);
    EXPECT_FALSE(project2.AudioActivated);
    EXPECT_FALSE(next.skipDialog);

    // "nosetup" is written only when it is not there yet.
    ASSERT_TRUE(config::writeInt(config::USER_SECTION, "nosetup", 0));
    ASSERT_TRUE(saveSetupRegistry(next));
    EXPECT_EQ(stored("nosetup"), 0u);

    // Values of another type, or too large for their byte, are passed over.
    ASSERT_TRUE(config::writeString(config::USER_SECTION, "windowed", "1"));
    // One more than a byte holds. Cut to eight bits it would become 0 and switch fixedFunction
    // off, whereas the check below expects the default of 1.
    ASSERT_TRUE(config::writeInt(config::USER_SECTION, "ffp", 256));
    DisplaySettings display3;
    SetupOptions third{&display3, &project2};
    loadSetupRegistry(third);
    EXPECT_EQ(display3.windowed, 0);
    EXPECT_EQ(display3.fixedFunction, 1);
    EXPECT_TRUE(ReportCapture::shown().empty());
}

// Each side may be 16 to 16384, both included, as 16x15 and 16385x16 show by missing by one.
// Signs, spaces, fractions and a third number are refused.
TEST_F(SetupOptionsTest, SizeGivesThisRunsFramesWithinBounds)
{
    const struct
    {
        const char* value;
        std::optional<std::pair<int32_t, int32_t>> size;
    } cases[] = {
        {"320x240", std::pair(320, 240)}, {"16X16", std::pair(16, 16)},  {"16384x16384", std::pair(16384, 16384)},
        {"10x10", std::nullopt},          {"20000x100", std::nullopt},   {"x", std::nullopt},
        {"320", std::nullopt},            {"320x", std::nullopt},        {"x240", std::nullopt},
        {"320x240x1", std::nullopt},      {"-320x240", std::nullopt},    {"320.5x240", std::nullopt},
        {" 320x240", std::nullopt},       {"16x15", std::nullopt},       {"16385x16", std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        ReportCapture::shown().clear();
        // Emptied first, so that a refused row must leave it empty and one comparison serves both
        // outcomes.
        setup.frameSize.reset();
        EXPECT_EQ(parse({"-size", c.value}), c.size.has_value());
        EXPECT_EQ(setup.frameSize, c.size);
        if (!c.size)
        {
            EXPECT_EQ(setup.exitStatus, EXIT_BAD_COMMAND_LINE);
            EXPECT_EQ(shown(), std::string(INVALID) + "\n-size " + c.value);
        }
    }
    ReportCapture::shown().clear();
    EXPECT_FALSE(parse({"-size"}));
    EXPECT_EQ(shown(), std::string(INVALID) + "\n-size");
    // The size is this run's only: the stored display settings stay.
    ASSERT_TRUE(parse({"-size", "320x240"}));
    EXPECT_EQ(display.fullscreenWidth, 1024);
    EXPECT_EQ(display.windowWidth, 960);
}

// "-size" stands before "-help" in the first row because help ends the parsing.
TEST_F(SetupOptionsTest, HelpEndsWithTheCompressorsAtTheSizeOfThisRun)
{
    const struct
    {
        std::vector<const char*> args;
        int width, height;
    } cases[] = {
        {{"-size", "16x16", "-help"}, 16, 16},
        // Without "-size" the stored settings' size: the full-screen mode, or a window's.
        {{"-help"}, 1024, 768},
    };
    for (const auto& c : cases)
    {
        out.str("");
        // Otherwise the second row would still list compressors for the 16x16 of the first.
        setup.frameSize.reset();
        EXPECT_FALSE(parse(c.args));
        EXPECT_EQ(setup.exitStatus, 0);
        std::map<std::string, int> codecs;
        // The expected list is asked for at run time, so the test does not depend on which
        // compressors are installed.
        ASSERT_TRUE(listVideoCodecs(c.width, c.height, codecs));
        const std::string heading =
            "\nVideo compressors for -codec N at " + std::to_string(c.width) + "x" + std::to_string(c.height) + ":\n";
        const std::string text = out.str();
        ASSERT_NE(text.find(heading), std::string::npos) << text;
        // Every one, numbered as "-codec" counts them, one a line in number order.
        std::string list;
        std::map<int, std::string> byNumber;
        for (const auto& [name, number] : codecs)
            byNumber.emplace(number, name);
        // emplace drops a number that is already there, so equal sizes prove that no two names
        // share one.
        EXPECT_EQ(byNumber.size(), codecs.size());
        for (const auto& [number, name] : byNumber)
        {
            // Number 7, for example, gives two spaces, the 7, two more spaces and the name.
            char line[64];
            std::snprintf(line, sizeof line, "%3d  %s\n", number, name.c_str());
            list += line;
        }
        // Compares everything from the heading to the end, so nothing may follow the list.
        EXPECT_EQ(text.substr(text.find(heading) + heading.size()), list);
        EXPECT_NE(list.find("  ffv1\n"), std::string::npos);
    }
    // With none at a size the text says so.
    EXPECT_NE(compressorListText(0, 0).find("No video compressor records 0x0"), std::string::npos);
}
