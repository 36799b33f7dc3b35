/*
 * Builds player files in a temporary directory, a small ELF program followed by a resource
 * payload, and checks how they are classified as None, Present or Damaged. The intact file comes
 * from writePlayer, and the table test cuts, alters or replaces parts of it. A lookup yields a
 * Presentation value, which openArchive turns into a readable archive. Registered resources are
 * state shared between lookups, so the tests call removeAll before a lookup that must start from
 * nothing.
 */
#include "player/EmbeddedPresentation.h"

#include "TestSupport.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "foundation/File.h"
#include "foundation/Md5.h"
#include "platform/resources/ElfTestProgram.h"
#include "platform/resources/Payload.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

namespace
{
// An exported player in `dir`: a program with an archive holding `entry`
// ("scene.scr") and the archive's key appended.
std::string writePlayer(const TempDir& dir, const std::string& name, const std::string& entry)
{
    const std::string archivePath = dir / (name + ".sar");
    {
        // The inner scope destroys the writer, then the disk it points to, before the finished
        // archive is read back by path.
        DiskFile disk("");
        ArchiveWriter writer(&disk);
        EXPECT_TRUE(writer.openArchive(archivePath.c_str(), 0x5A51, 1)) << writer.error();
        EXPECT_TRUE(writer.create("scene.scr"));
        EXPECT_EQ(writer.write(entry.data(), uint32_t(entry.size())), entry.size());
        EXPECT_TRUE(writer.close());
        EXPECT_TRUE(writer.finish()) << writer.error();
    }
    const std::string archive = readWholeFile(archivePath);
    uint8_t key[Md5::KEY_SIZE];
    // The key is the MD5 of the complete archive bytes, so it can only be taken after finish().
    // Changing the archive afterwards would make the pair mismatch.
    Md5().hash8(archive.data(), archive.size(), key);
    const std::string program = elfTestProgram(500);
    return dir.write(name, program + resources::makePayload(program.size(),
                                                            {{embedded::ARCHIVE_TYPE, embedded::ID, archive},
                                                             {embedded::KEY_TYPE, embedded::ID,
                                                              std::string(reinterpret_cast<char*>(key), sizeof key)}}));
}

// A failed open returns a marker text instead of asserting, so the caller's comparison fails and
// shows the reason.
std::string readEntry(File& archive, const char* name)
{
    if (!archive.open(name))
        return "<missing>";
    std::string bytes(archive.size, '\0');
    archive.read(bytes.data(), archive.size);
    archive.close();
    return bytes;
}
}

TEST(EmbeddedPresentation, AnArchiveOpensWhateverWasCheckedSince)
{
    TempDir dir;
    resources::removeAll();
    const embedded::Presentation first = embedded::findPresentation(writePlayer(dir, "show", "start hall\n").c_str());
    ASSERT_EQ(first.state, embedded::State::Present) << first.error;
    // Another check in between (here: of nothing at all) must not take the
    // first presentation's archive away.
    resources::removeAll();
    // With no resources registered the result is None, not Damaged, and openArchive gives null for
    // it.
    const embedded::Presentation none = embedded::checkPresentation();
    EXPECT_EQ(none.state, embedded::State::None);
    EXPECT_FALSE(embedded::openArchive(none));
    std::unique_ptr<File> archive = embedded::openArchive(first);
    ASSERT_TRUE(archive);
    EXPECT_EQ(readEntry(*archive, "scene.scr"), "start hall\n");
}

TEST(EmbeddedPresentation, BytesAfterTheProgramAreAPresentationOrADamagedOne)
{
    TempDir dir;
    const std::string good = readWholeFile(writePlayer(dir, "good", "start hall\n"));
    // The same argument as in writePlayer, so program.size() is also the offset in `good` where
    // the payload begins. The middle cut relies on this to keep the program whole and drop half of
    // the payload.
    const std::string program = elfTestProgram(500);
    // Has the length of a real key, so the mismatch case fails on content, not on size.
    const std::string key(Md5::KEY_SIZE, 'k');
    struct Case
    {
        const char* what;
        std::string file;
        embedded::State state;
    } cases[] = {
        {"a plain player", program, embedded::State::None},
        {"a program that is no ELF file", "#!/bin/sh\nexec true\n", embedded::State::None},
        {"no ELF file with a presentation", "MZ" + good.substr(2), embedded::State::Damaged},
        {"an intact presentation", good, embedded::State::Present},
        {"the last 4 bytes cut", good.substr(0, good.size() - 4), embedded::State::Damaged},
        {"the last byte changed", good.substr(0, good.size() - 1) + "!", embedded::State::Damaged},
        {"cut in the middle", good.substr(0, program.size() + (good.size() - program.size()) / 2),
         embedded::State::Damaged},
        {"an empty payload", program + resources::makePayload(program.size(), {}), embedded::State::Damaged},
        {"other resources only", program + resources::makePayload(program.size(), {{"OTHER", 1, "x"}}),
         embedded::State::Damaged},
        {"a key and no archive",
         program + resources::makePayload(program.size(), {{embedded::KEY_TYPE, embedded::ID, key}}),
         embedded::State::Damaged},
        {"a key that does not match",
         program + resources::makePayload(program.size(), {{embedded::ARCHIVE_TYPE, embedded::ID, "SARC"},
                                                            {embedded::KEY_TYPE, embedded::ID, key}}),
         embedded::State::Damaged},
    };
    for (const Case& c : cases)
    {
        resources::removeAll();
        const embedded::Presentation found = embedded::findPresentation(dir.write("player", c.file).c_str());
        EXPECT_EQ(found.state, c.state) << c.what << ": " << found.error;
        // An error text goes with Damaged alone: a plain player and an intact presentation both
        // leave it empty.
        EXPECT_EQ(found.error.empty(), c.state != embedded::State::Damaged) << c.what << ": " << found.error;
        EXPECT_EQ(bool(embedded::openArchive(found)), c.state == embedded::State::Present) << c.what;
    }
    // Leaves nothing registered for tests that run later in the same process.
    resources::removeAll();
}
