/*
 * Exports a player program together with a scene, then takes the written file apart again to see
 * whether program, archive and key came through whole. The archive helpers prepare scenes in
 * either layout; readExported splits an exported file with the resource readers, and entriesOf
 * unpacks the archive it finds there. The fixture gives each test its own folders, working
 * directory and TMPDIR, so relative scene names resolve and leftover temporary files show. Most
 * tests change the shared settings, call exportTo, then hand the result to expectIntact before
 * looking at entries. Failure tests call exportPlayer directly and check the message, the
 * untouched output and the empty temporary folder.
 */
#include "frontend/PlayerExport.h"

#include "TestSupport.h"
#include "foundation/ArchiveFile.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "foundation/Md5.h"
#include "platform/dialogs/MemoryPrompter.h"
#include "platform/resources/ElfTestProgram.h"
#include "platform/resources/Payload.h"
#include "player/LocalizedString.h"
#include "player/ProjectFile.h"
#include "player/ProjectSettings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace
{
// Serves as the template for the exports, and expectIntact compares the program part of the result
// with it byte for byte.
const std::string kProgram = elfTestProgram(3000);

// What entriesOf read back. The vector keeps archive order and repeated names, which the map
// cannot; an entry that fails to unpack has a name but no bytes, so at() throws for it.
struct Entries
{
    std::vector<std::string> names;
    std::map<std::string, std::string> bytes;
    uint32_t versionWord = 0;
};

// Writes a layout-1 archive (or, with `layout0`, the same entries in a
// layout-0 archive made by hand) of `entries`.
void writeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                  uint16_t id = 0x5A51, uint8_t flag = 1)
{
    // SetUp has already written scene.qzs when a test writes its own, so the old file goes first.
    // Removing a path that does not exist is no error.
    std::filesystem::remove(path);
    DiskFile disk("");
    ArchiveWriter writer(&disk);
    // A failed ASSERT leaves only this helper; the calling test carries on with whatever is on
    // disk.
    ASSERT_TRUE(writer.openArchive(path.c_str(), id, flag)) << writer.error();
    for (const auto& [name, content] : entries)
    {
        ASSERT_TRUE(writer.create(name.c_str()));
        ASSERT_EQ(writer.write(content.data(), uint32_t(content.size())), content.size());
        // Each entry is closed before the next one is created, and finish() comes once after the
        // last.
        ASSERT_TRUE(writer.close()) << writer.error();
    }
    ASSERT_TRUE(writer.finish()) << writer.error();
}

// Turns a layout-1 archive into the layout-0 form: the table right after
// the header, offsets counted from its end.
void makeLayout0(const std::string& path)
{
    std::string bytes = readWholeFile(path);
    // Reads from the unchanged input, low byte first. The cast to uint8_t keeps a char above 0x7F
    // from being sign-extended into the higher bytes.
    auto load32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    auto store32 = [](std::string& out, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = char(v >> (8 * i));
    };
    // The layout-1 header is 16 bytes: the entry count at 8 and the table's position at 12. The
    // entry data fills the space between header and table.
    const uint32_t count = load32(8), tableOffset = load32(12);
    std::string table = bytes.substr(tableOffset);
    const std::string data = bytes.substr(16, tableOffset - 16);
    // Offsets in the table become relative to the end of the table (which
    // now sits at 12, right after a 12-byte header).
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t length = uint8_t(table[at]);
        // An entry is a length byte, the name, one more byte, the 4-byte offset and 8 further
        // bytes. For "a.lwo" (length 5) the offset sits at 7 and the next entry starts at 19.
        const size_t offsetAt = at + 2 + length;
        // Layout-1 offsets count from the start of the file, so data right behind the 16-byte
        // header has offset 16 and becomes 0. The old value comes from the input, the new one goes
        // into the copied table.
        store32(table, offsetAt, load32(tableOffset + offsetAt) - 16);
        at += 14 + length;
    }
    // Keeping 12 bytes drops the table position, which layout 0 does not need because its table
    // follows the header directly.
    std::string out = bytes.substr(0, 12);
    out[7] = 0;  // layout 0
    out += table;
    out += data;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anyone reads it again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

// The parts of an exported file. ok needs both the key and a non-empty archive; program is filled
// as soon as the payload directory can be read.
struct Exported
{
    std::string program;
    std::string archive;
    uint8_t key[Md5::KEY_SIZE] = {};
    bool ok = false;
};

// Splits an exported file at the end of its program. A file without a readable program or
// directory comes back empty with ok false, so callers check ok or compare the program.
Exported readExported(const std::string& path)
{
    Exported e;
    const std::string file = readWholeFile(path);
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    std::vector<resources::PayloadItem> items;
    uint64_t start = 0;
    std::string error;
    // The order matters: programExtent sets start, which readPayloadDirectory then takes as the
    // place where the payload begins.
    if (!resources::programExtent(bytes, file.size(), &start, &error) ||
        !resources::readPayloadDirectory(bytes, file.size(), start, &items, &error))
        return e;
    e.program = file.substr(0, start);
    bool key = false;
    for (const auto& item : items)
    {
        // Item offsets count from the end of the program, not from the start of the file, hence
        // start is added.
        if (item.type == "SARFILE" && item.id == 130)
            e.archive = file.substr(start + item.offset, item.size);
        // The size must match exactly because the bytes are copied into a fixed array. A key of
        // another size counts as missing.
        if (item.type == "SARKEY" && item.id == 130 && item.size == sizeof e.key)
        {
            std::memcpy(e.key, file.data() + start + item.offset, sizeof e.key);
            key = true;
        }
    }
    e.ok = key && !e.archive.empty();
    return e;
}

// Unpacks an archive held in memory. ArchiveFile opens paths, so the bytes go through a file in
// dir; using dir and not the TMPDIR folder keeps the check for leftovers meaningful.
Entries entriesOf(const std::string& archiveBytes, const TempDir& dir)
{
    const std::string path = dir.write("read-back.sar", archiveBytes);
    DiskFile disk("");
    ArchiveFile archive(&disk);
    Entries result;
    // An archive that does not open gives no names, which the callers' comparisons then report.
    if (!archive.openArchive(path.c_str()))
        return result;
    result.versionWord = archive.versionWord;
    for (const ArchiveEntry& entry : archive.entries)
    {
        result.names.push_back(entry.name);
        ByteBuffer bytes;
        if (archive.unpack(entry, bytes))
            result.bytes[entry.name] = std::string(reinterpret_cast<const char*>(bytes.data), size_t(bytes.size));
    }
    std::filesystem::remove(path);
    return result;
}

// Throws when the folder itself is missing, so a deleted temporary folder fails a test too.
bool emptyFolder(const std::string& path)
{
    return std::filesystem::is_empty(path);
}

// Members are built in the order they stand, and they depend on it: tmp exists before TMPDIR names
// it, and the work folder is made before the process changes into it.
class PlayerExportTest : public ::testing::Test
{
protected:
    TempDir dir;
    TempDir tmp;
    // Temporary files of an export land in a folder of their own, where a single leftover is
    // enough to fail expectIntact.
    ScopedEnv tmpdir{"TMPDIR", tmp.path()};
    std::string work = dir.write("work/.keep", "");
    WorkingDir cwd{dir / "work"};
    std::string player = dir.write("install/glimmerhold", kProgram);
    ProjectSettings settings;

    void SetUp() override
    {
        // The language is global and one test leaves it at German, so it is set for each test.
        g_language = LANGUAGE_ENGLISH;
        // A relative name: the archive lands in the work folder, which is the current directory,
        // and the export has to find it from there.
        writeArchive("scene.qzs", {{"scene.scr", "start hall\n"}, {"hall.lws", "LWSC\n3\n"}});
        settings.SceneFile = "scene.qzs";
    }

    // Exports with the fixture's settings and template. It returns a value, so it can only use
    // EXPECT; after a failed export it still reads the output, and expectIntact then reports ok as
    // false.
    Exported exportTo(const std::string& output, PlayerExportResult* out = nullptr)
    {
        const PlayerExportResult result = exportPlayer(settings, output, player);
        EXPECT_TRUE(result.written) << result.failure;
        if (out)
            *out = result;
        return readExported(output);
    }

    // Checks what holds for any good export: the program is unchanged, the stored key is the hash
    // of the stored archive, and no temporary file remains.
    void expectIntact(const Exported& e)
    {
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.program, kProgram);
        uint8_t digest[Md5::KEY_SIZE];
        Md5().hash8(e.archive.data(), e.archive.size(), digest);
        EXPECT_EQ(0, std::memcmp(digest, e.key, sizeof digest));
        EXPECT_TRUE(emptyFolder(tmp.path()));
    }
};
}

TEST_F(PlayerExportTest, TheSceneAndTheProjectMakeThePresentation)
{
    const ProjectSettings before = settings;
    const Exported e = exportTo(dir / "show");
    expectIntact(e);
    const Entries entries = entriesOf(e.archive, dir);
    // The scene's entries keep their order and the project entry is added last.
    EXPECT_EQ(entries.names, (std::vector<std::string>{"scene.scr", "hall.lws", "project.qzp"}));
    EXPECT_EQ(entries.bytes.at("scene.scr"), "start hall\n");
    EXPECT_EQ(entries.bytes.at("project.qzp"), projectFileText(settings));
    // The mask drops the layout byte. What remains is flag 1 above id 0x5A51, the defaults of
    // writeArchive, so the export keeps the scene's own id and flag.
    EXPECT_EQ(entries.versionWord & 0xFFFFFF, 0x015A51u);
    EXPECT_TRUE(settings == before);
    EXPECT_EQ(std::filesystem::status(dir / "show").permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);
    // The .part file beside the output must be gone once the export has succeeded.
    EXPECT_FALSE(std::filesystem::exists(dir / "show.part"));
}

TEST_F(PlayerExportTest, LooseFilesGoInUnderTheNamesTheSettingsGive)
{
    const std::string audio = dir.write("abs/m.ogg", "OggS music");
    settings.AudioFile = audio;
    settings.AudioActivated = false;  // carried whether its switch is on or not
    const Exported e = exportTo(dir / "show");
    expectIntact(e);
    const Entries entries = entriesOf(e.archive, dir);
    // The entry name is derived from the whole absolute path, so the test does not spell out the
    // mapping itself.
    const std::string entry = archiveEntryName(audio.c_str());
    ASSERT_EQ(entries.bytes.count(entry), 1u) << entry;
    EXPECT_EQ(entries.bytes.at(entry), "OggS music");
    // The exported player looks the same string up and finds it.
    DiskFile disk("");
    ArchiveFile archive(&disk);
    const std::string path = dir.write("check.sar", e.archive);
    ASSERT_TRUE(archive.openArchive(path.c_str()));
    EXPECT_TRUE(archive.open(audio.c_str()));
}

TEST_F(PlayerExportTest, ASecondExportKeepsNothingOfTheFirst)
{
    settings.AudioFile = dir.write("m.ogg", "music");
    // Only the file matters here; exportTo still checks that it was written. The next export goes
    // over it without the audio file.
    exportTo(dir / "show");
    settings.AudioFile.reset();
    const Exported e = exportTo(dir / "show");
    expectIntact(e);
    const Entries entries = entriesOf(e.archive, dir);
    EXPECT_EQ(entries.names, (std::vector<std::string>{"scene.scr", "hall.lws", "project.qzp"}));
    // The old program with its payload is exported from, too: it is cut.
    const std::string again = dir / "again";
    const PlayerExportResult result = exportPlayer(settings, again, dir / "show");
    ASSERT_TRUE(result.written) << result.failure;
    EXPECT_EQ(readExported(again).program, kProgram);
    // So is one whose presentation was cut: the program ends where it ends.
    std::filesystem::resize_file(dir / "show", std::filesystem::file_size(dir / "show") - 4);
    ASSERT_TRUE(exportPlayer(settings, again, dir / "show").written);
    EXPECT_EQ(readExported(again).program, kProgram);
}

TEST_F(PlayerExportTest, ANewProjectEntryReplacesTheScenesOwn)
{
    // The stale entry is in capitals: names match regardless of case, and a comparison by exact
    // bytes would leave both in the archive.
    writeArchive("scene.qzs", {{"scene.scr", "x"}, {"PROJECT.QZP", "stale"}});
    const Entries entries = entriesOf(exportTo(dir / "show").archive, dir);
    EXPECT_EQ(entries.names, (std::vector<std::string>{"scene.scr", "project.qzp"}));
    EXPECT_EQ(entries.bytes.at("project.qzp"), projectFileText(settings));
}

TEST_F(PlayerExportTest, ALayout0SceneMovesIntoALayout1Archive)
{
    // An id and flag other than the defaults show that both are carried over from the scene. The
    // export turns layout 0 into 1, giving 0x01021234: layout 01, flag 02, id 1234.
    writeArchive("scene.qzs", {{"scene.scr", "s"}, {"a.lwo", std::string(500, 'a')}}, 0x1234, 2);
    makeLayout0("scene.qzs");
    {
        DiskFile disk;
        ArchiveFile check(&disk);
        // Proves that the handmade file really reads as layout 0; otherwise the test would pass
        // without testing the move.
        ASSERT_TRUE(check.openArchive("scene.qzs")) << check.error();
        ASSERT_EQ(check.versionWord >> 24, 0u);
    }
    const Exported e = exportTo(dir / "show");
    expectIntact(e);
    const Entries entries = entriesOf(e.archive, dir);
    EXPECT_EQ(entries.names, (std::vector<std::string>{"scene.scr", "a.lwo", "project.qzp"}));
    EXPECT_EQ(entries.bytes.at("a.lwo"), std::string(500, 'a'));
    EXPECT_EQ(entries.versionWord, 0x01021234u);
}

TEST_F(PlayerExportTest, ALayout0SceneShipsTheEntryItsReaderFindsFirst)
{
    // Two entries of one name: the reader takes the first, so the moved
    // archive must carry that one and not the hidden second.
    writeArchive("scene.qzs", {{"scene.scr", "s"}, {"a.lwo", "first"}, {"b.lwo", "second"}});
    {
        std::string bytes = readWholeFile("scene.qzs");
        // The table follows the data in a layout-1 archive, so the last match is the name in the
        // table.
        const size_t at = bytes.rfind("b.lwo");
        ASSERT_NE(at, std::string::npos);
        // The new name has the same five letters in length, so no offset shifts. It differs from
        // the first only in case, which makes the two entries one name to the reader.
        bytes.replace(at, 5, "A.LWO");
        std::ofstream("scene.qzs", std::ios::binary | std::ios::trunc) << bytes;
    }
    makeLayout0("scene.qzs");
    const Exported e = exportTo(dir / "show");
    expectIntact(e);
    const Entries entries = entriesOf(e.archive, dir);
    EXPECT_EQ(entries.names, (std::vector<std::string>{"scene.scr", "a.lwo", "project.qzp"}));
    EXPECT_EQ(entries.bytes.at("a.lwo"), "first");
}

TEST_F(PlayerExportTest, FilesThatCannotBeCarriedAreNamedAfterwards)
{
    settings.LoadingImage = "missing.jpg";
    settings.LoadingImageActivated = true;
    settings.BackgroundImage = "gone.jpg";  // switch off: left out without a word
    settings.BackgroundImageActivated = false;
    // 304 characters, more than the 255 bytes common file systems allow for a name, so this file
    // can never be opened.
    settings.AudioFile = std::string(300, 'n') + ".ogg";
    settings.AudioActivated = true;
    PlayerExportResult result;
    expectIntact(exportTo(dir / "show", &result));
    // The audio file comes before the loading image, and the background image is absent because
    // its switch is off.
    EXPECT_EQ(result.leftOut, (std::vector<std::string>{*settings.AudioFile, "missing.jpg"}));
    const std::string text = leftOutText(result.leftOut);
    EXPECT_NE(text.find("missing.jpg"), std::string::npos);
    EXPECT_EQ(leftOutText({}), "");
}

TEST_F(PlayerExportTest, AFailedExportLeavesTheOutputAndNoTemporaryFile)
{
    const std::string output = dir.write("show", "the old player");
    // A regular file where a case below needs a folder: nothing can be created underneath it.
    dir.write("notafolder", "x");
    // One way to make an export fail. change edits copies of the settings, template and output
    // path, and message is a part the failure text must contain.
    struct Case
    {
        const char* what;
        std::function<void(ProjectSettings&, std::string& player, std::string& out)> change;
        std::string message;
    } cases[] = {
        {"no scene", [](ProjectSettings& s, std::string&, std::string&) { s.SceneFile.reset(); },
         loadLocalizedString(STR_LOAD_SCENE_FIRST)},
        {"missing template", [&](ProjectSettings&, std::string& p, std::string&) { p = dir / "install/nothing"; },
         dir / "install/nothing"},
        {"template that is no program",
         [&](ProjectSettings&, std::string& p, std::string&) { p = dir.write("install/notes", "plain text"); },
         loadLocalizedString(STR_NOT_A_PLAYER_PROGRAM)},
        {"scene not found", [](ProjectSettings& s, std::string&, std::string&) { s.SceneFile = "nosuch.qzs"; },
         std::string(loadLocalizedString(STR_THE_SCENE_FILE)) + "nosuch.qzs" +
             loadLocalizedString(STR_PREVIEW_NOT_FOUND)},
        {"not an archive",
         [&](ProjectSettings& s, std::string&, std::string&) { s.SceneFile = dir.write("work/text.qzs", "hello"); },
         loadLocalizedString(STR_INVALID_SCENE_FILE)},
        {"output folder not writable",
         [&](ProjectSettings&, std::string&, std::string& out) { out = dir / "notafolder/show"; },
         dir / "notafolder/show"},
        {"a quote in a name", [](ProjectSettings& s, std::string&, std::string&) { s.AudioFile = "a\"b"; },
         loadLocalizedString(STR_QUOTE_IN_PROJECT)},
    };
    for (const Case& c : cases)
    {
        ProjectSettings s = settings;
        std::string program = player, out = output;
        c.change(s, program, out);
        const PlayerExportResult result = exportPlayer(s, out, program);
        EXPECT_FALSE(result.written) << c.what;
        EXPECT_NE(result.failure.find(c.message), std::string::npos) << c.what << ": " << result.failure;
        // Checked even for the case that writes elsewhere: no failure may touch the old player.
        EXPECT_TRUE(readWholeFile(output) == "the old player") << c.what;
        EXPECT_FALSE(std::filesystem::exists(out + ".part")) << c.what;
        EXPECT_TRUE(emptyFolder(tmp.path())) << c.what;
    }
}

TEST_F(PlayerExportTest, ThePickerProposesTheScenesBaseName)
{
    dialogs::MemoryPrompter prompter;
    settings.SceneFile = "/data/shows/Demo.sar";
    // One answer for two calls. The first takes it, the second finds none left and counts as
    // cancelled.
    prompter.pickerAnswers = {std::string("/out/player")};
    EXPECT_EQ(chooseExportFile(prompter, nullptr, settings, "Create"), std::optional<std::string>("/out/player"));
    ASSERT_EQ(prompter.fileRequests.size(), 1u);
    const dialogs::FileRequest& request = prompter.fileRequests[0];
    EXPECT_EQ(request.kind, dialogs::FileRequest::Kind::Save);
    // Folder and extension are both dropped: /data/shows/Demo.sar gives Demo.
    EXPECT_EQ(request.name, "Demo");
    EXPECT_EQ(request.title, "Create");
    EXPECT_TRUE(request.defaultExtension.empty());
    EXPECT_TRUE(request.overwritePrompt);
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "Player program");
    EXPECT_TRUE(dialogs::matchesFilter("anything", request.filters[0].patterns));
    // Cancelled: nothing.
    EXPECT_EQ(chooseExportFile(prompter, nullptr, settings, "Create"), std::nullopt);
}

TEST_F(PlayerExportTest, ATemplateThatIsNoRegularFileSaysWhyAtOnce)
{
    const std::string fifo = dir / "install/pipe";
    // A pipe passes an existence check, but opening it for reading would block the test for good.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case
    {
        std::string program;
        int error;
    } cases[] = {
        {dir / "install", EISDIR},
        {fifo, EINVAL},  // never opened for reading: no writer would ever come
    };
    for (const Case& c : cases)
    {
        // What an earlier call left in errno is not the reason.
        errno = ENOENT;
        const PlayerExportResult result = exportPlayer(settings, dir / "show", c.program);
        EXPECT_FALSE(result.written) << c.program;
        EXPECT_NE(result.failure.find(c.program), std::string::npos) << result.failure;
        EXPECT_NE(result.failure.find(std::strerror(c.error)), std::string::npos) << result.failure;
        EXPECT_EQ(result.failure.find(std::strerror(ENOENT)), std::string::npos) << result.failure;
        EXPECT_FALSE(std::filesystem::exists(dir / "show"));
        EXPECT_TRUE(emptyFolder(tmp.path()));
    }
}

TEST_F(PlayerExportTest, ItsTextsComeFromTheStringTableInBothLanguages)
{
    dialogs::MemoryPrompter prompter;
    const std::string missing = dir / "install/nothing";
    for (const uint16_t language : {LANGUAGE_ENGLISH, LANGUAGE_GERMAN})
    {
        g_language = language;
        auto text = [&](uint16_t id) { return std::string(localizedString(id, language)); };
        // Compares the whole text, so the order of the pieces and the system's reason at the end
        // are fixed as well.
        EXPECT_EQ(exportPlayer(settings, dir / "show", missing).failure,
                  text(STR_THE_FILE) + missing + text(STR_CANNOT_BE_READ) + std::strerror(ENOENT));
        EXPECT_EQ(leftOutText({"a.ogg", "b.jpg"}), text(STR_FILES_LEFT_OUT) + "\na.ogg\nb.jpg");
        // The picker is cancelled, as only its recorded request matters. The prompter serves both
        // languages, so back() picks the newest request.
        prompter.pickerAnswers = {std::nullopt};
        chooseExportFile(prompter, nullptr, settings, "Create");
        EXPECT_EQ(prompter.fileRequests.back().filters[0].name, text(STR_PLAYER_PROGRAM_FILTER));
    }
    // Equal texts in both languages would mean an entry was never translated.
    for (const uint16_t id : {STR_THE_FILE, STR_CANNOT_BE_READ, STR_CANNOT_BE_WRITTEN, STR_WRITTEN_FILE_DAMAGED,
                              STR_NOT_A_PLAYER_PROGRAM, STR_FILES_LEFT_OUT, STR_PLAYER_PROGRAM_FILTER})
        EXPECT_STRNE(localizedString(id, LANGUAGE_GERMAN), localizedString(id, LANGUAGE_ENGLISH)) << id;
}
