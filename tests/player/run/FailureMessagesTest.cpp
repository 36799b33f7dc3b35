/*
 * Runs runPlayer in-process on a temporary content folder and compares its exit status, its
 * failure text and what it writes to stderr with what the user should be told. A test first writes
 * scripts, archives or projects, then calls play(), which answers the player's hooks in place of a
 * user and leaves the results in the fixture's fields. A status of 0 means the presentation
 * played, 1 that it could not start and 2 that the command line was refused. Some fields carry
 * over from run to run, so tests that play more than once reset those they check.
 */
#include "player/RunPlayer.h"

#include "TestSupport.h"
#include "foundation/Md5.h"
#include "platform/config/Config.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/resources/ElfTestProgram.h"
#include "platform/resources/Payload.h"
#include "player/Demo.h"
#include "player/ProjectFile.h"
#include "player/ProjectSettings.h"
#include "render/Display.h"
#include "render/DisplaySettings.h"
#include "render/Engine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Whole player runs in-process that go wrong in the user's data: each says
// what went wrong and with which file, and leaves nothing damaged behind.
namespace
{
// Everything written to stderr while it lives (reports are written there
// one line each, whatever else happens to them).
class StderrCapture
{
public:
    // Redirects descriptor 2 itself, so output that bypasses the stdio stream is caught too. The
    // flush comes first so that text buffered earlier still goes to the old destination.
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Puts stderr back even when text() was not called.
    ~StderrCapture() { restore(); }

    // Ends the capture and then reads the file; anything written to stderr later goes to the real
    // one again.
    std::string text()
    {
        restore();
        return readWholeFile(m_file);
    }

private:
    // Runs twice when text() was called, once there and once from the destructor; the negative
    // m_saved makes the second call do nothing. The flush has to come before dup2, or text still
    // buffered would land in the real stderr instead of the file.
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }

    // Declared before m_file, whose path is made from it.
    TempDir m_dir;
    std::string m_file = m_dir / "stderr.txt";
    int m_saved = -1;
};

// Counts matches that do not overlap, as the search goes on behind each one: "aa" is found twice
// in "aaaa". The part must not be empty, or the search would not move on.
size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class FailureMessagesTest : public ::testing::Test
{
protected:
    // The order of these members matters. The folder comes first because the others take their
    // paths from it, and the working directory is entered after content exists. Destruction in
    // reverse leaves content before the temporary folder goes.
    TempDir dir;
    // Both configuration paths lead into the temporary folder, so a run neither reads nor changes
    // the settings of whoever runs the tests.
    ScopedEnv user{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv machine{"XDG_CONFIG_DIRS", dir / "machine"};
    // Written just so that the content folder exists.
    std::string content = dir.write("content/.keep", "");
    WorkingDir cwd{dir / "content"};

    // Stays empty unless a run shows a failure. play() does not clear it, so a test that runs
    // again resets it first, or an old message could pass for a new one.
    std::optional<std::string> failure;
    std::string programPath;  // the program whose payload the run reads; empty: this one
    int frames = 0;
    bool fullscreen = false;
    int backBufferWidth = 0, backBufferHeight = 0;
    std::string errors;  // what the run wrote to stderr
    std::vector<std::pair<std::string, std::string>> shown;  // the message boxes' texts and captions

    // Tests do not pass this name on the command line; the player looks for it by itself.
    void script(const std::string& text) { dir.write("content/scene.scr", text); }

    // Plays once with the given arguments behind a made-up program name and returns the exit
    // status. errors is replaced by each run, while frames, failure and shown keep what earlier
    // runs left in them.
    int play(std::vector<std::string> args)
    {
        PlayerRun run;
        // The hook reads fullscreen when it is called, so a test sets it before play(). The
        // formats are searched for the same mode as the one put into the settings.
        run.setup = [this](Display& display, ProjectSettings&, SetupChoice) {
            DisplaySettings& s = *display.settings;
            s.windowed = fullscreen ? 0 : 1;
            s.windowWidth = 64;
            s.windowHeight = 48;
            display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, !fullscreen);
            return SetupOutcome::Play;
        };
        run.showFailure = [this](const std::string& text, const std::string&) { failure = text; };
        run.showMessage = [this](const std::string& text, const std::string& caption) {
            shown.emplace_back(text, caption);
        };
        // The size is copied out here, while the hook has the demo at hand, so that tests can
        // check it after the run.
        run.started = [this](Demo& demo, Display&) {
            backBufferWidth = demo.engine->backBufferWidth;
            backBufferHeight = demo.engine->backBufferHeight;
        };
        run.afterFrame = [this](Demo& demo, Display&) {
            // The comparison has to be >= because frames is not reset here: a second run that
            // begins with frames at 2 counts to 3 and quits after its first frame. With == it
            // would run on.
            if (++frames >= 2)
                demo.quit = true;
        };
        run.programPath = programPath.empty() ? nullptr : programPath.c_str();
        std::ostringstream out;
        run.out = &out;
        args.insert(args.begin(), "glimmerhold");
        // The pointers refer to the strings in args, so args must not change after this; the
        // program name is inserted before for that reason.
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        // The capture covers the run alone, and text() puts stderr back before the test prints
        // anything of its own.
        StderrCapture capture;
        const int status = runPlayer(int(argv.size()), argv.data(), run);
        errors = capture.text();
        return status;
    }
};
}  // namespace

// A stored full-screen size the display cannot give: the default size with
// one message naming both, and the stored value stays for the setup to change.
TEST_F(FailureMessagesTest, AStoredSizeOutOfRangeFallsBackToTheDefaultUnsaved)
{
    struct Case
    {
        uint32_t width, height;
    };
    // One size above the upper limit of 16384 and one below the lower limit of 16.
    for (const Case c : {Case{100000, 100000}, Case{0, 0}})
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ASSERT_TRUE(config::writeInt(config::MACHINE_SECTION, "ResolutionWidth", c.width));
        ASSERT_TRUE(config::writeInt(config::MACHINE_SECTION, "ResolutionHeight", c.height));
        script("0:00.000 disablelogos 1\n");
        // A windowed run would take the 64 x 48 of the setup hook and not the stored size.
        fullscreen = true;
        frames = 0;
        EXPECT_EQ(play({"-nosetup"}), 0) << errors;
        EXPECT_EQ(backBufferWidth, 1024);
        EXPECT_EQ(backBufferHeight, 768);
        const std::string message = "The stored display size " + std::to_string(c.width) + " x " +
                                    std::to_string(c.height) +
                                    " cannot be used (it is outside 16 to 16384); 1024 x 768 is used instead.";
        // Width and height are both out of range, yet a single message covers them.
        EXPECT_EQ(count(errors, message), 1u) << errors;
        EXPECT_EQ(config::readInt(config::MACHINE_SECTION, "ResolutionWidth"), c.width) << "never saved";
        EXPECT_EQ(config::readInt(config::MACHINE_SECTION, "ResolutionHeight"), c.height);
    }
}

// The recording's span and rate are refused before anything starts.
TEST_F(FailureMessagesTest, BadRecordingRangesRecordNothing)
{
    script("0:00.000 disablelogos 1\n");
    // An end before the start, a span of no length and a rate that is too high.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-start", "10", "-end", "5"}, {"-start", "3", "-end", "3"}, {"-fps", "1000000"}})
    {
        std::vector<std::string> full{"-nosetup", "-video", dir / "out/frame"};
        full.insert(full.end(), args.begin(), args.end());
        // Joins just the arguments under test, such as "-start 10 -end 5", because the message
        // quotes those and not the options in front of them. This local hides the fixture's field
        // of the same name.
        std::string shown;
        for (const std::string& a : args)
            shown += (shown.empty() ? "" : " ") + a;
        SCOPED_TRACE(shown);
        // The folder has to exist for the check that it is empty. It is kept between the cases, so
        // a frame written by an earlier one would still be noticed.
        std::filesystem::create_directories(dir / "out");
        frames = 0;
        EXPECT_EQ(play(full), 2);
        // Zero shows that the run was refused before a first frame, not stopped after it.
        EXPECT_EQ(frames, 0);
        EXPECT_EQ(count(errors, "invald commandline parameter specified! " + shown), 1u) << errors;
        EXPECT_TRUE(std::filesystem::is_empty(dir / "out")) << "nothing recorded";
    }
}

// An archive that cannot be opened: after the missing script, the archive
// and the reason.
TEST_F(FailureMessagesTest, AnArchiveThatCannotBeOpenedIsNamedWithItsReason)
{
    // `make` puts the archive's path into the state that `what` describes, and `reason` is the
    // part of the failure text that differs from case to case.
    struct Case
    {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const std::string archive = dir / "content/show.sar";
    // The length is given because the bytes contain NULs; without it the string would end after
    // "SARC". The two 0xff bytes make the count of 65535 that the reason names, far more than 12
    // bytes can hold.
    std::string badCount("SARC\x00\x00\x00\x00\xff\xff\x00\x00", 12);
    const std::vector<Case> cases{
        {"missing", [] {}, "not found"},
        {"a folder", [&] { std::filesystem::create_directory(archive); }, "it is a folder, not an archive"},
        {"truncated", [&] { dir.write("content/show.sar", "SAR"); }, "the archive header is truncated"},
        {"not an archive", [&] { dir.write("content/show.sar", "just some text here"); }, "not a SARC archive"},
        {"a damaged table", [&] { dir.write("content/show.sar", badCount); },
         "the entry count 65535 does not fit the archive"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The case before may have left a file or a folder at this path. remove_all takes either
        // and accepts that nothing is there.
        std::filesystem::remove_all(archive);
        c.make();
        failure.reset();
        // This test writes no scene.scr, so the script is missing in each case and the archive's
        // reason follows that message.
        EXPECT_EQ(play({"-nosetup", "-s", "show.sar"}), 1);
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, "error: \"scene.scr\" not found !!!\ncontent archive \"show.sar\": " +
                                std::string(c.reason) + "\n\nLoading aborted.");
    }
}

TEST_F(FailureMessagesTest, AFailedMetaScriptNamesItselfAndTheFileThatFailed)
{
    dir.write("content/meta.scr", "scenes/missing.lws\n");
    script("0:00.000 disablelogos 1\n0:00.000 loadmetascript meta.scr\n");
    EXPECT_EQ(play({"-nosetup"}), 1);
    ASSERT_TRUE(failure);
    // The meta script writes the path with a forward slash; the message shows it with a backslash.
    EXPECT_EQ(*failure, "Failed loading metascript!\n\"meta.scr\"\nerror: \"scenes\\missing.lws\" not found !!!\n"
                        "Loading aborted.");

    failure.reset();
    script("0:00.000 disablelogos 1\n0:00.000 loadmetascript nometa.scr\n");
    EXPECT_EQ(play({"-nosetup"}), 1);
    ASSERT_TRUE(failure);
    // Position 0 means the message begins with this text. What follows is left open, and a message
    // without it gives npos and fails.
    EXPECT_EQ(failure->find("Failed loading metascript!\n\"nometa.scr\"\n"), 0u) << *failure;
}

// Sound and picture files a presentation names that are empty or missing:
// one report each naming the file; the presentation still plays.
TEST_F(FailureMessagesTest, EmptyAndMissingFilesAreReportedByName)
{
    dir.write("content/empty.ogg", "");
    script("0:00.000 disablelogos 1\n0:00.000 playogg empty.ogg\n");
    // A sound started by the script is not needed for the start, so the run reports it and still
    // ends with 0.
    EXPECT_EQ(play({"-nosetup"}), 0) << errors;
    EXPECT_EQ(count(errors, "Sound file \"empty.ogg\" cannot be played: it is empty"), 1u) << errors;

    ProjectSettings project;
    // No show.sar is written in this test; the run plays the loose scene.scr in the content
    // folder.
    project.SceneFile = "show.sar";
    project.LoadingImageActivated = true;
    project.LoadingImage = "pictures/missing.jpg";
    // Sound is turned off so that the loading image is the one thing wrong with this project.
    project.AudioActivated = false;
    const std::string projectFile = dir.write("content/show.qzp", projectFileText(project));
    script("0:00.000 disablelogos 1\n");
    EXPECT_EQ(play({"-nosetup", projectFile}), 0) << errors;
    EXPECT_EQ(count(errors, "Missing loading image \"pictures/missing.jpg\" !!!"), 1u) << errors;

    // The project's music is needed to start: the run fails naming it.
    project.AudioActivated = true;
    dir.write("content/music/empty.ogg", "");
    for (const char* name : {"music/empty.ogg", "music/missing.ogg"})
    {
        SCOPED_TRACE(name);
        // The project file is written again for each name, as the player reads the settings from
        // there and not from this object.
        project.AudioFile = name;
        dir.write("content/show.qzp", projectFileText(project));
        failure.reset();
        EXPECT_EQ(play({"-nosetup", projectFile}), 1) << errors;
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, "Audio-Datei kann nicht geladen bzw. wiedergegeben werden.\n\"" + std::string(name) +
                                "\": " + (name == std::string("music/empty.ogg") ? "it is empty" : "not found") +
                                "\nLoading aborted.");
    }
}

// What a run remembers of the files that failed belongs to the run: the
// next run in the process reports each failure again, once.
TEST_F(FailureMessagesTest, TheNextRunReportsTheSameFailuresAgain)
{
    // The end shared by both scenes: a camera without motion channels.
    const std::string camera = "AddCamera\nCameraMotion\nNumChannels 0\n";
    dir.write("content/empty.ogg", "");
    dir.write("content/bad.jpg", "XX");
    // 20 bytes: a 12-byte FORM header, then at offset 12 the PNTS name and a length of 0x64 = 100
    // with no data behind it. The explicit length keeps the NUL bytes in the string.
    dir.write("content/letters.lwo", std::string("FORM\0\0\0\x14LWO2PNTS\0\0\0\x64", 20));
    // The first scene brings the damaged object, the empty sound and a missing picture, the second
    // a picture that is no JPEG.
    dir.write("content/one.lws", "LWSC\n3\n\nLoadObjectLayer 1 letters.lwo\nAddNullObject Speaker\n"
                                 "// sound empty.ogg\n\n" +
                                     camera + "BGImage\n{ Clip\n  { Still missing.jpg\n  }\n}\n");
    dir.write("content/two.lws", "LWSC\n3\n\n" + camera + "BGImage\n{ Clip\n  { Still bad.jpg\n  }\n}\n");
    dir.write("content/show.mts", "one.lws\ntwo.lws\n");
    // empty.ogg is named in one.lws and again by playogg, yet a run has to report it once.
    script("0:00.000 disablelogos 1\n0:00.000 loadmetascript show.mts\n0:00.000 activemeta show.mts\n"
           "0:00.000 start one\n0:00.000 start two\n0:00.000 playogg empty.ogg\n");
    for (const char* run : {"first", "second"})
    {
        SCOPED_TRACE(run);
        // errors holds the output of this run alone. If the first run's memory of failed files
        // survived, the second would count 0 for a message.
        EXPECT_EQ(play({"-nosetup"}), 0) << errors;
        // 0x58 is the letter X, so the JPEG message quotes the two bytes written to bad.jpg.
        for (const char* message : {"Sound file \"empty.ogg\" cannot be played: it is empty",
                                    "letters.lwo: the PNTS chunk at offset 12 runs past the end of the file!",
                                    "0 is not a valid layer number for letters.lwo!", "Missing texture \"missing.jpg\"",
                                    "JPEG: Not a JPEG file: starts with 0x58 0x58 \"bad.jpg\""})
            EXPECT_EQ(count(errors, message), 1u) << message << '\n' << errors;
    }
}

// A configuration file that is not text is left alone, and the run says
// so once, in a message box in the user's language.
TEST_F(FailureMessagesTest, AConfigurationFileThatIsNotTextIsLeftAloneWithOneMessage)
{
    // The length carries the string past its NUL: 39 characters of the section line, 15 of the
    // setting, and the NUL as byte 55. Without the length the file would be plain text and nothing
    // would be reported.
    const std::string binary = std::string("[Software\\Corvane Studio\\Duskwheel 3D]\nwindowed = i:1\n\0\x01\x02", 55);
    script("0:00.000 disablelogos 1\n");
    struct Case
    {
        const char* locale;
        const char* caption;
        const char* before;  // the text before the file's name
        const char* after;   // and after it
    } cases[] = {
        {"C", "Error", "The configuration file \"",
         "\" was left alone and the default settings are used: it is not a text file (it holds a NUL byte)."},
        {"de_DE.UTF-8", "Fehler", "Die Konfigurationsdatei \"",
         "\" wurde nicht verändert, es gelten die Standardeinstellungen: sie ist keine Textdatei (sie enthält ein "
         "NUL-Byte)."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.locale);
        // LC_ALL takes precedence over the other locale variables, so the language does not depend
        // on the machine's own settings.
        ScopedEnv locale("LC_ALL", c.locale);
        // A file of its own for each case: the store tells of each file once.
        const std::string file = dir.write(std::string(c.locale) + "/glimmerhold.conf", binary);
        // Hides the fixture's variable of the same name for one round; when the round ends, the
        // fixture's folder applies again.
        ScopedEnv user("XDG_CONFIG_HOME", dir / c.locale);
        // Each run appends to this list, so it is emptied before the comparison with exactly one
        // box.
        shown.clear();
        frames = 0;
        EXPECT_EQ(play({"-nosetup"}), 0) << errors;
        // Compared byte for byte: a run that saved its settings over the file would fail here.
        EXPECT_EQ(readWholeFile(file), binary);
        const std::string text = c.before + file + c.after;
        // The whole list is compared, so a second box fails the test just as a wrong text or
        // caption does.
        EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{text, c.caption}}));
        EXPECT_EQ(count(errors, text), 1u) << errors;
    }
}

// An exported player whose presentation cannot be played: the run names the
// program once and says why, all in the user's language, and nothing plays.
TEST_F(FailureMessagesTest, ADamagedEmbeddedPresentationIsNamedInTheUsersLanguage)
{
    const std::string program = elfTestProgram(100);
    // Appends a payload directly behind the program; makePayload is given the program's size, the
    // offset at which the payload starts.
    const auto player = [&](const std::vector<resources::PayloadBlob>& blobs) {
        return program + resources::makePayload(program.size(), blobs);
    };
    // Bytes that are no archive, under their right key.
    const std::string notAnArchive = "SARC and no more";
    uint8_t key[Md5::KEY_SIZE];
    // With a key that matches its bytes this blob passes the checksum, so the run gets as far as
    // reading the archive and fails there.
    Md5().hash8(notAnArchive.data(), notAnArchive.size(), key);
    const std::string rightKey(reinterpret_cast<const char*>(key), sizeof key);
    const std::string cut = player({{"SARFILE", 130, "SARC"}});
    // Each row gets one step further than the row before: the payload's end is missing, then the
    // archive, then the match between archive and key, and at last just the archive's content is
    // wrong.
    struct Case
    {
        const char* what;
        std::string file;
        const char* english;
        const char* german;
    } cases[] = {
        {"cut", cut.substr(0, cut.size() - 4), "its data cannot be read", "ihre Daten können nicht gelesen werden"},
        {"a key without its archive", player({{"SARKEY", 130, std::string(Md5::KEY_SIZE, 'k')}}), "it is incomplete",
         "sie ist unvollständig"},
        {"an archive that does not match its key",
         player({{"SARFILE", 130, "SARC"}, {"SARKEY", 130, std::string(Md5::KEY_SIZE, 'k')}}),
         "it does not match its checksum", "sie stimmt nicht mit ihrer Prüfsumme überein"},
        {"bytes that are no archive", player({{"SARFILE", 130, notAnArchive}, {"SARKEY", 130, rightKey}}),
         "its archive cannot be read", "ihr Archiv kann nicht gelesen werden"},
    };
    // A script that would play lies in the folder, so a run that passed over the damage would show
    // frames and return 0.
    script("0:00.000 disablelogos 1\n");
    for (const Case& c : cases)
    {
        // The same path is overwritten for each case; both expected texts are made from it, as the
        // message names the full path.
        programPath = dir.write("show", c.file);
        const std::string english = "The presentation embedded in \"" + programPath + "\" is damaged (" + c.english + ").";
        const std::string german =
            "Die in \"" + programPath + "\" eingebettete Präsentation ist beschädigt (" + c.german + ").";
        for (const auto& [locale, text] : {std::pair{"C", english}, std::pair{"de_DE.UTF-8", german}})
        {
            SCOPED_TRACE(std::string(c.what) + ", " + locale);
            ScopedEnv language("LC_ALL", locale);
            failure.reset();
            frames = 0;
            EXPECT_EQ(play({"-nosetup"}), 1) << errors;
            // Compares the optional with the text directly: a run that showed no failure is
            // unequal and fails without being dereferenced.
            EXPECT_EQ(failure, text);
            EXPECT_EQ(frames, 0);
        }
    }
}

// A program file that is no ELF file at all and does not end as a payload
// does carries no presentation: the run plays what its folder holds.
TEST_F(FailureMessagesTest, AProgramThatIsNoElfFileAndCarriesNothingPlays)
{
    // A shell script has neither the start of an ELF file nor the end of a payload.
    programPath = dir.write("show", "#!/bin/sh\nexec true\n");
    script("0:00.000 disablelogos 1\n");
    EXPECT_EQ(play({"-nosetup"}), 0) << errors;
    EXPECT_FALSE(failure) << *failure;
    // Both frames ran before the afterFrame hook asked to quit, so the folder's script really
    // played.
    EXPECT_EQ(frames, 2);
}
