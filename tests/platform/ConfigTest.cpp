/*
 * Checks the settings store through its public calls, with the user and machine folders replaced
 * by temporary ones. A test writes a configuration file by hand or through the store, calls the
 * store again, then compares the values read or the bytes left on disk. The first tests cover the
 * values themselves: types, precedence, damaged lines and blanks. Those built on ConfigEditFixture
 * cover what a write does to the rest of the file, to its mode and to a link, and what happens
 * when the file cannot be used. The fixture sets the environment before a test body runs, so the
 * calls resolve to the temporary folders.
 */
#include "TestSupport.h"
#include "platform/config/Config.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace
{
// The folders are declared before the variables because members are initialized in order of
// declaration and both variables take their paths from them.
struct ConfigFixture : ::testing::Test
{
    TempDir home, machine;
    ScopedEnv userEnv{"XDG_CONFIG_HOME", home.path()};
    ScopedEnv machineEnv{"XDG_CONFIG_DIRS", machine.path()};
};
}

TEST_F(ConfigFixture, TypedValuesRoundTrip)
{
    EXPECT_FALSE(config::readInt("S", "Width"));
    ASSERT_TRUE(config::writeInt("S", "Width", 1024));
    // The text holds a backslash and a real line break, which a file of one value per line has to
    // escape. Unescaped, the break would cut the value in two, and the backslash could be taken
    // for the start of an escape when read.
    ASSERT_TRUE(config::writeString("S", "Path", "/opt/glim\\dir\nline2"));
    EXPECT_EQ(config::readInt("S", "Width"), 1024u);
    EXPECT_EQ(config::readString("S", "Path"), "/opt/glim\\dir\nline2");
    EXPECT_FALSE(config::readString("S", "Width")) << "a number is not a text";
    EXPECT_FALSE(config::readInt("S", "Path")) << "a text is not a number";
    EXPECT_FALSE(config::readInt("Other", "Width"));
    ASSERT_TRUE(config::remove("S", "Width"));
    EXPECT_FALSE(config::readInt("S", "Width"));
    EXPECT_TRUE(config::readString("S", "Path"));
}

TEST_F(ConfigFixture, UserFileOverridesMachineFile)
{
    // The machine file supplies both values at first. Writing Language puts 1033 into the user
    // file, which then wins, while InstallPath, absent there, is still found here: precedence goes
    // by value, not by file.
    machine.write("glimmerhold.conf",
                  "[Software\\Corvane Studio\\Glimmerhold]\nLanguage = i:1031\nInstallPath = s:/usr/share/glim\n");
    EXPECT_EQ(config::readInt(config::MACHINE_SECTION, "Language"), 1031u);
    ASSERT_TRUE(config::writeInt(config::MACHINE_SECTION, "Language", 1033));
    EXPECT_EQ(config::readInt(config::MACHINE_SECTION, "Language"), 1033u);
    EXPECT_EQ(config::readString(config::MACHINE_SECTION, "InstallPath"), "/usr/share/glim");
    EXPECT_EQ(readWholeFile(machine / "glimmerhold.conf").find("1033"), std::string::npos)
        << "the machine file is never written";
}

TEST_F(ConfigFixture, DamagedLinesAreIgnored)
{
    // B has an unknown type letter, C has no digits, and D exceeds 4294967295, the largest 32-bit
    // value, so it reads as absent rather than cut down. The line without a name and the unclosed
    // section header must not spoil the later write either.
    home.write("glimmerhold.conf", "garbage\n[S]\nA = i:12\nB = x:3\nC = i:notanumber\nD = i:99999999999\n= i:4\n[broken\n");
    EXPECT_EQ(config::readInt("S", "A"), 12u);
    EXPECT_FALSE(config::readInt("S", "B"));
    EXPECT_FALSE(config::readInt("S", "C"));
    EXPECT_FALSE(config::readInt("S", "D"));
    ASSERT_TRUE(config::writeInt("S", "E", 5));
    EXPECT_EQ(config::readInt("S", "A"), 12u) << "a write keeps the other values";
}

TEST_F(ConfigFixture, TextsKeepTheirOuterBlanks)
{
    // Each text replaces the last under the same name, so trimming at either end, on writing or on
    // reading, shows as a mismatch.
    for (const std::string text : {"/opt/glim ", "  lead", "tab\t", " \t "})
    {
        ASSERT_TRUE(config::writeString("S", "T", text));
        EXPECT_EQ(config::readString("S", "T"), text) << '"' << text << '"';
    }
    home.write("glimmerhold.conf", "[S]\r\nN = i:12  \r\nT = s:dos\r\n");
    EXPECT_EQ(config::readInt("S", "N"), 12u) << "blanks after a number do not matter";
    EXPECT_EQ(config::readString("S", "T"), "dos") << "a DOS line end is not part of the text";
}

namespace
{
// Uses lstat, so a symbolic link is described itself and not its target; the link test depends on
// that. If the call fails, the test is marked as failed and a zeroed result is returned.
struct stat statOf(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Global because the handler is a plain function with no object to store into. ProblemRecorder
// empties it before use.
std::vector<std::string> toldProblems;
void recordProblem(const config::Problem& problem)
{
    toldProblems.push_back(problem.message());
}

// Records what the store tells of a user file it leaves alone.
struct ProblemRecorder
{
    // The handler that setProblemHandler returns is kept and put back by the destructor, so
    // recording ends with the scope. Clearing the list keeps the messages of one case out of the
    // count of the next.
    ProblemRecorder() : previous(config::setProblemHandler(recordProblem)) { toldProblems.clear(); }
    ~ProblemRecorder() { config::setProblemHandler(previous); }
    config::ProblemHandler previous;
};

struct ConfigEditFixture : ConfigFixture
{
    std::string user() const { return home / "glimmerhold.conf"; }
};

// Mixes uneven blanks, both comment signs, a line that is no value and a second section. The name
// ffp stands only in that second section, so an edit that ignored sections would change the wrong
// line.
const char* const HAND_WRITTEN =
    "# settings of my own\n"
    "\n"
    "[Software\\Corvane Studio\\Duskwheel 3D]\n"
    "; an old comment\n"
    "windowed=i:1\n"
    "  nosound   =   i:0   \n"
    "something odd here\n"
    "Unknown = s:kept as it is\n"
    "\n"
    "[Another Program]\n"
    "Colour = s:blue\n"
    "ffp = i:7\n"
    "# the end\n";
}

TEST_F(ConfigEditFixture, AWriteChangesOnlyTheLineOfItsValue)
{
    struct Case
    {
        const char* what;
        std::string name;
        bool number;
        std::string value;
        std::string expected;  // the file afterwards
    };
    const std::string section = config::USER_SECTION;
    const std::string text = HAND_WRITTEN;
    // Builds the expected file by changing the first match in the text. The searched part must
    // occur there: otherwise find gives npos and replace throws std::out_of_range.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = text;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Blanks before a number stay, those after it go. A new value lands below Unknown, the last
    // one of its section, and above the blank line that parts the sections.
    const std::vector<Case> cases{
        {"a number, its blanks kept", "nosound", true, "1", replaced("  nosound   =   i:0   ", "  nosound   =   i:1")},
        {"no blank around =", "windowed", true, "0", replaced("windowed=i:1", "windowed=i:0")},
        {"a text replaced by a number", "Unknown", true, "5", replaced("Unknown = s:kept as it is", "Unknown = i:5")},
        {"a new value after its section's last", "ffp", true, "1",
         replaced("Unknown = s:kept as it is\n", "Unknown = s:kept as it is\nffp = i:1\n")},
        {"a new text with a line break", "Path", false, "a\nb",
         replaced("Unknown = s:kept as it is\n", "Unknown = s:kept as it is\nPath = s:a\\nb\n")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Puts the file back, so a case does not start from the edits of the one before.
        home.write("glimmerhold.conf", text);
        ASSERT_TRUE(c.number ? config::writeInt(section, c.name, uint32_t(std::stoul(c.value)))
                             : config::writeString(section, c.name, c.value));
        EXPECT_EQ(readWholeFile(user()), c.expected);
        if (c.number)
        {
            EXPECT_EQ(config::readInt(section, c.name), uint32_t(std::stoul(c.value)));
        }
        else
        {
            EXPECT_EQ(config::readString(section, c.name), c.value);
        }
        EXPECT_EQ(config::readString("Another Program", "Colour"), "blue") << "other sections are kept";
        EXPECT_EQ(config::readInt("Another Program", "ffp"), 7u);
    }
}

TEST_F(ConfigEditFixture, NewSectionsAndRemovalsKeepTheRest)
{
    // The last line has no line end. The store must finish it before adding the blank line and the
    // header, or the header would run into y = i:2.
    home.write("glimmerhold.conf", "# mine\n[A]\nx = i:1\ny = i:2");
    ASSERT_TRUE(config::writeInt("B", "z", 3));
    EXPECT_EQ(readWholeFile(user()), "# mine\n[A]\nx = i:1\ny = i:2\n\n[B]\nz = i:3\n");
    ASSERT_TRUE(config::remove("A", "x"));
    EXPECT_EQ(readWholeFile(user()), "# mine\n[A]\ny = i:2\n\n[B]\nz = i:3\n");
    // A file written on Windows keeps its line ends.
    home.write("glimmerhold.conf", "[A]\r\nx = i:1\r\n");
    // One write adds a line and the next changes one, so both paths must produce CR LF.
    ASSERT_TRUE(config::writeInt("A", "y", 2));
    ASSERT_TRUE(config::writeInt("A", "x", 4));
    EXPECT_EQ(readWholeFile(user()), "[A]\r\nx = i:4\r\ny = i:2\r\n");
    // A value given twice: the last counts when read, so the last is changed.
    home.write("glimmerhold.conf", "[A]\nx = i:1\nx = i:2\n");
    ASSERT_TRUE(config::writeInt("A", "x", 9));
    EXPECT_EQ(readWholeFile(user()), "[A]\nx = i:1\nx = i:9\n");
    EXPECT_EQ(config::readInt("A", "x"), 9u);
}

TEST_F(ConfigEditFixture, AnUnchangedValueIsNotWritten)
{
    home.write("glimmerhold.conf", "[A]\nx = i:0x10\ns = s:text \n");
    // An hour in the past, so that any rewrite would show.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, user().c_str(), past, 0), 0);
    // A rewrite in place would move the time; one through a temporary file and a rename would give
    // a new inode. Both are compared to catch either.
    const struct stat before = statOf(user());
    ASSERT_TRUE(config::writeInt("A", "x", 16)) << "0x10 is 16 already";
    ASSERT_TRUE(config::writeString("A", "s", "text "));
    ASSERT_TRUE(config::remove("A", "absent"));
    const struct stat after = statOf(user());
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(readWholeFile(user()), "[A]\nx = i:0x10\ns = s:text \n");
}

TEST_F(ConfigEditFixture, ModesAreKeptAndNewFilesArePrivate)
{
    ASSERT_TRUE(config::writeInt("A", "x", 1));
    EXPECT_EQ(statOf(user()).st_mode & 07777, 0600u) << "a new file";
    for (mode_t mode : {0600u, 0640u, 0644u})
    {
        ASSERT_EQ(::chmod(user().c_str(), mode), 0);
        // The mode doubles as the value so that each write has something to change: 0600 is 384,
        // 0640 is 416, 0644 is 420. With an equal value nothing would be written and the mode
        // would stay without being tested.
        ASSERT_TRUE(config::writeInt("A", "x", mode));
        EXPECT_EQ(statOf(user()).st_mode & 07777, mode);
    }
}

TEST_F(ConfigEditFixture, ASymbolicLinkIsWrittenThrough)
{
    // ~/.config/glimmerhold.conf -> dotfiles/glim.conf, kept elsewhere
    // (a relative link, as dotfile managers make them).
    TempDir dotfiles;
    const std::string target = dotfiles.write("glim.conf", "# in my dotfiles\n[A]\nx = i:1\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // A relative link is resolved from the folder that holds it, so the path is computed from home
    // and not from the working directory.
    const std::string relative = std::filesystem::relative(target, home.path()).string();
    ASSERT_EQ(::symlink(relative.c_str(), user().c_str()), 0);
    ASSERT_TRUE(config::writeInt("A", "x", 2));
    EXPECT_TRUE(S_ISLNK(statOf(user()).st_mode)) << "the link stays a link";
    EXPECT_EQ(readWholeFile(target), "# in my dotfiles\n[A]\nx = i:2\n");
    EXPECT_EQ(statOf(target).st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dotfiles.path()), {}), 1)
        << "no temporary file is left beside the target";
}

TEST_F(ConfigEditFixture, AFileThatIsNotTextIsLeftAloneWithOneReport)
{
    struct Case
    {
        const char* what;
        std::function<void()> make;
        std::string why;
    };
    // The valid lines stand before the NUL bytes. A reader that stopped at the first NUL would
    // still find windowed, so this demands that the whole file be rejected.
    const std::string binary = std::string("[Software\\Corvane Studio\\Duskwheel 3D]\nwindowed = i:1\n") +
                               std::string(64 * 1024, '\0') + "\x7f" "ELF";
    const std::vector<Case> cases{
        {"a NUL byte", [&] { home.write("glimmerhold.conf", binary); }, "it is not a text file (it holds a NUL byte)"},
        {"a folder", [&] { std::filesystem::create_directory(user()); }, "it is a folder"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The case before may have left a file or a folder under this name; remove_all clears
        // both.
        std::filesystem::remove_all(user());
        c.make();
        ProblemRecorder problems;
        machine.write("glimmerhold.conf", "[Software\\Corvane Studio\\Duskwheel 3D]\nffp = i:0\n");
        EXPECT_FALSE(config::readInt(config::USER_SECTION, "windowed")) << "the program runs on defaults";
        EXPECT_EQ(config::readInt(config::USER_SECTION, "ffp"), 0u) << "the machine file still counts";
        EXPECT_FALSE(config::writeInt(config::USER_SECTION, "windowed", 0));
        EXPECT_FALSE(config::writeInt(config::USER_SECTION, "nosetup", 1));
        EXPECT_FALSE(config::remove(config::USER_SECTION, "windowed"));
        if (std::filesystem::is_regular_file(user()))
        {
            EXPECT_EQ(readWholeFile(user()), binary) << "never overwritten";
        }
        else
        {
            EXPECT_TRUE(std::filesystem::is_directory(user()));
        }
        // Two reads, two writes and a removal met the unusable file, yet one report is expected
        // for all five. It is an ASSERT because the next check indexes the list.
        ASSERT_EQ(toldProblems.size(), 1u) << "told once";
        EXPECT_EQ(toldProblems[0], "The configuration file \"" + user() +
                                       "\" was left alone and the default settings are used: " + c.why + ".");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()), {}), 1) << "nothing written beside it";
    }
}

TEST_F(ConfigEditFixture, AFullDiskLeavesTheFileAsItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    // A 64 KB file system almost filled by the user file itself.
    TempDir small;
    if (::system(("mount -t tmpfs -o size=64k tmpfs " + small.path() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    // The text takes about 40,000 of 65,536 bytes: it fits once, but a second full copy beside it
    // does not.
    const std::string text = "[A]\nx = i:1\n# " + std::string(40000, 'p') + "\n";
    // Declared after small, so it is destroyed first and unmounts while the folder still exists.
    // As a destructor it also runs when a check ends the test early.
    struct Unmount
    {
        std::string dir;
        ~Unmount() { EXPECT_EQ(::system(("umount " + dir).c_str()), 0); }
    } unmount{small.path()};
    ScopedEnv inSmall{"XDG_CONFIG_HOME", small.path()};
    small.write("glimmerhold.conf", text);
    EXPECT_FALSE(config::writeInt("A", "x", 2));
    EXPECT_EQ(readWholeFile(small / "glimmerhold.conf"), text);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(small.path()), {}), 1) << "no temporary file is left";
}
