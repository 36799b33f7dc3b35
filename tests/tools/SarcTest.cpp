/*
 * Runs the sarc command line tool through the shell and judges it by its exit status, its printed
 * text and the files it leaves behind. Each test starts from a fresh folder holding a small source
 * tree, packs it with one or more commands and then lists, extracts or damages the result. The
 * statuses expected are 0 for success, 1 for a well-formed command that fails and 2 for wrong
 * usage. Where a run has several entries and one fails, the tests also check that the others still
 * come out.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>
#include <sys/wait.h>

namespace
{
struct Result
{
    // Exit code of the command, or -1 when the pipe could not be opened or the shell did not exit
    // normally, so -1 matches none of the statuses the tests expect.
    int status;
    std::string output;
};

// Runs sarc with the arguments (a shell word list) and collects stdout and stderr.
Result sarc(const std::string& args)
{
    // The arguments go to the shell unquoted, so a path with a space would split in two. The pipe
    // carries stdout only, hence the redirection, which lets tests look for error messages in the
    // same string.
    const std::string command = std::string(SARC_PATH) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    Result r{-1, {}};
    if (!pipe)
        return r;
    char chunk[4096];
    size_t n;
    // Reads to the end before pclose, because closing the pipe early could kill a command that is
    // still printing.
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        r.output.append(chunk, n);
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code: on Linux an exit with 1 arrives as 256 and
    // has to be unpacked.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct SarcFixture : ::testing::Test
{
    TempDir dir;
    void SetUp() override
    {
        // A plain file, a long repetitive one in a subfolder and an empty one, so that names with
        // folders and zero-length entries are covered too.
        dir.write("src/readme.txt", "read me");
        dir.write("src/Shaders/standard.fx", std::string(3000, 's'));
        dir.write("src/empty.bin", "");
    }
    std::string path(const std::string& name) const { return dir / name; }
};
}

TEST_F(SarcFixture, PacksListsAndExtracts)
{
    const std::string archive = path("out.sar");
    Result r = sarc("pack " + archive + " --id 2 -C " + path("src") + " readme.txt Shaders empty.bin");
    ASSERT_EQ(r.status, 0) << r.output;
    // The explicit length 4 is needed because the literal contains zero bytes; without it the
    // string would end after the first byte.
    EXPECT_EQ(readWholeFile(archive).substr(4, 4), std::string("\x02\x00\x00\x01", 4)) << "id 2, layout 1";

    r = sarc("list " + archive);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("readme.txt"), std::string::npos) << r.output;
    // Entry names are listed with a backslash between folder and file, although the argument was
    // only the folder name.
    EXPECT_NE(r.output.find("Shaders\\standard.fx"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("3000"), std::string::npos) << "the unpacked size" << r.output;

    r = sarc("extract " + archive + " " + path("back"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(readWholeFile(path("back/readme.txt")), "read me");
    EXPECT_EQ(readWholeFile(path("back/Shaders/standard.fx")), std::string(3000, 's'));
    // An empty entry has no contents to compare, so its existence is what shows that it was
    // extracted.
    EXPECT_TRUE(std::filesystem::exists(path("back/empty.bin")));
}

TEST_F(SarcFixture, EntriesAreNamedRelativeToTheFolderForAbsolutePathsToo)
{
    const std::string archive = path("abs.sar");
    // standard.fx is named twice, once directly and once through its folder, and pack must still
    // succeed.
    Result r = sarc("pack " + archive + " -C " + path("src") + " " + path("src/Shaders/standard.fx") + " " +
                    path("src/Shaders"));
    ASSERT_EQ(r.status, 0) << r.output;
    r = sarc("list " + archive);
    EXPECT_EQ(r.output.find(dir.path().substr(1)), std::string::npos) << r.output;
    r = sarc("extract " + archive + " " + path("back"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(readWholeFile(path("back/Shaders/standard.fx")), std::string(3000, 's'));
}

TEST_F(SarcFixture, PackReplacesAndAppendAdds)
{
    const std::string archive = path("out.sar");
    ASSERT_EQ(sarc("pack " + archive + " -C " + path("src") + " readme.txt").status, 0);
    ASSERT_EQ(sarc("pack " + archive + " -C " + path("src") + " empty.bin").status, 0);
    Result r = sarc("list " + archive);
    EXPECT_EQ(r.output.find("readme.txt"), std::string::npos) << "pack makes a new archive";
    r = sarc("append " + archive + " -C " + path("src") + " readme.txt");
    ASSERT_EQ(r.status, 0) << r.output;
    r = sarc("list " + archive);
    EXPECT_NE(r.output.find("readme.txt"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("empty.bin"), std::string::npos) << r.output;
    EXPECT_NE(sarc("append " + path("missing.sar") + " " + path("src/readme.txt")).status, 0);
}

TEST_F(SarcFixture, DamagedOrUnsafeArchivesFailWithAMessage)
{
    const std::string archive = path("out.sar");
    // Shaders comes first so that the byte changed below belongs to standard.fx and readme.txt
    // stays intact.
    ASSERT_EQ(sarc("pack " + archive + " -C " + path("src") + " Shaders readme.txt").status, 0);
    const std::string whole = readWholeFile(archive);
    dir.write("cut.sar", whole.substr(0, whole.size() - 3));
    std::string flipped = whole;
    flipped[20] ^= 0x40;  // inside the coded bytes of the first entry
    dir.write("flipped.sar", flipped);
    dir.write("text.sar", "hello");

    for (const char* name : {"cut.sar", "text.sar", "missing.sar"})
    {
        for (const char* command : {"list ", "extract "})
        {
            // Only extract takes a target folder; giving one to list would be wrong usage and end
            // with 2 instead of 1.
            const Result r = sarc(command + path(name) + " " + (command[0] == 'e' ? path("x") : ""));
            EXPECT_EQ(r.status, 1) << command << name;
            EXPECT_NE(r.output.find("sarc: "), std::string::npos) << r.output;
        }
    }
    Result r = sarc("extract " + path("flipped.sar") + " " + path("x"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("damaged"), std::string::npos) << r.output;
    EXPECT_EQ(readWholeFile(path("x/readme.txt")), "read me") << "the intact entry is still extracted";

    // Entry names that climb out of the target directory are refused.
    dir.write("up/evil.txt", "evil");
    // Packing accepts the name with its leading dots; the refusal is expected from extract.
    ASSERT_EQ(sarc("pack " + path("evil.sar") + " -C " + path("up") + " ../up/evil.txt").status, 0);
    // The file on disk now differs from the packed text "evil", so a write outside the target
    // would show.
    dir.write("up/evil.txt", "original");
    r = sarc("extract " + path("evil.sar") + " " + path("y"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readWholeFile(path("up/evil.txt")), "original") << "y/../up/evil.txt was not written";
    EXPECT_NE(r.output.find("outside"), std::string::npos) << r.output;
}

TEST_F(SarcFixture, WrongUsageExitsWithTwo)
{
    // In turn: no command, no archive, no files, an id out of range, an unknown command and one
    // argument too many.
    for (const char* args : {"", "pack", "pack x.sar", "pack x.sar --id 70000 f", "frobnicate a b", "list a b"})
        EXPECT_EQ(sarc(args).status, 2) << args;
}

namespace
{
// A small file system of its own (root only), unmounted at the end.
struct SmallDisk
{
    TempDir dir;
    bool mounted = false;
    explicit SmallDisk(const char* size)
    {
        // Mounting needs root. Otherwise, or when mount fails, mounted stays false and the test
        // skips itself.
        if (::geteuid() == 0)
            mounted = std::system(("mount -t tmpfs -o size=" + std::string(size) + " tmpfs " + dir.path() +
                                   " 2>/dev/null")
                                      .c_str()) == 0;
    }
    ~SmallDisk()
    {
        // The destructor body runs before dir is destroyed, so the file system is gone before the
        // folder under it is cleaned up. A file still open there would make umount fail.
        if (mounted)
        {
            EXPECT_EQ(std::system(("umount " + dir.path()).c_str()), 0);
        }
    }
};

// Bytes that do not pack smaller.
std::string noise(size_t size)
{
    std::string s(size, '\0');
    // A xorshift generator with a fixed seed, which must not be zero or every byte would be zero.
    // Equal sizes give equal bytes, so a test can call noise again to get the expected contents.
    uint32_t x = 2463534242u;
    for (char& c : s)
    {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return s;
}
}

TEST_F(SarcFixture, AFullDiskLeavesTheFilesThatWereThere)
{
    SmallDisk disk("256k");
    if (!disk.mounted)
        GTEST_SKIP() << "a small file system needs root and tmpfs";
    // 452534 bytes exceed the whole disk of 262144, so show.avi cannot fit whatever else is there.
    // The archive itself is built outside the small disk.
    dir.write("big/show.avi", noise(452534));
    dir.write("big/notes.txt", "new notes");
    const std::string archive = path("big.sar");
    ASSERT_EQ(sarc("pack " + archive + " -C " + path("big") + " show.avi notes.txt").status, 0);
    const std::string oldShow = disk.dir.write("show.avi", noise(100000));
    disk.dir.write("notes.txt", "old notes");

    const Result r = sarc("extract " + archive + " " + disk.dir.path());
    EXPECT_EQ(r.status, 1) << r.output;
    // The division binds tighter than the plus signs, so the full path is formed before the
    // message is joined.
    EXPECT_NE(r.output.find("entry \"show.avi\" cannot be written to \"" + disk.dir / "show.avi" +
                            "\": No space left on device"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(readWholeFile(disk.dir / "show.avi"), noise(100000)) << "the existing file is untouched";
    EXPECT_EQ(readWholeFile(disk.dir / "notes.txt"), "new notes") << "an entry that fits is still extracted";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk.dir.path()))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "show.avi"})) << "no temporary file remains";
}

TEST_F(SarcFixture, AnEntryThatCannotBeWrittenIsNamedWithTheCause)
{
    const std::string archive = path("out.sar");
    ASSERT_EQ(sarc("pack " + archive + " -C " + path("src") + " readme.txt Shaders").status, 0);
    // "Shaders" is a file where the entry needs a folder.
    dir.write("target/Shaders", "a file");
    Result r = sarc("extract " + archive + " " + path("target"));
    EXPECT_EQ(r.status, 1) << r.output;
    // The message shows the entry name with its backslash but the target path with slashes.
    EXPECT_NE(r.output.find("entry \"Shaders\\standard.fx\" cannot be written to \"" + path("target/Shaders/standard.fx") +
                            "\": cannot create the folder"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(readWholeFile(path("target/Shaders")), "a file");
    EXPECT_EQ(readWholeFile(path("target/readme.txt")), "read me");
    // A key file on a device that takes nothing.
    r = sarc("key " + archive + " /dev/full/key");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("cannot write \"/dev/full/key\": Not a directory"), std::string::npos) << r.output;
}
