/*
 * Builds a standalone player by joining a player program with the scene, the project and its loose
 * files. exportPlayer checks the input, has buildArchive assemble a temporary archive, has
 * writeProgram append it to the program's own bytes, and has checkProgram read the result back.
 * The work is done on a ".part" file that takes the output's name only after that check, so a
 * failed step leaves an earlier output untouched. Each step returns false with a message for the
 * user in the shared result, and the temporary files are removed on every return.
 */
#include "frontend/PlayerExport.h"

#include "foundation/ArchiveFile.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/ByteBuffer.h"
#include "foundation/DiskFile.h"
#include "foundation/Md5.h"
#include "platform/dialogs/Prompter.h"
#include "platform/resources/MappedFile.h"
#include "platform/resources/Payload.h"
#include "player/EmbeddedPresentation.h"
#include "player/LocalizedString.h"
#include "player/ProjectFile.h"
#include "player/ProjectSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using resources::MappedFile;

namespace
{
// The sentence is put together from localized pieces around the name, so the spacing must come
// from those pieces. `why` is copied before they are loaded, which keeps an errno text intact.
std::string cannotRead(const std::string& name, const std::string& why)
{
    return loadLocalizedString(STR_THE_FILE) + name + loadLocalizedString(STR_CANNOT_BE_READ) + why;
}

std::string cannotWrite(const std::string& name, const std::string& why)
{
    return loadLocalizedString(STR_THE_FILE) + name + loadLocalizedString(STR_CANNOT_BE_WRITTEN) + why;
}

// An open file descriptor, closed with its owner.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    // Not copyable, since two owners would close the same descriptor number twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes it; false when the close reports a failure (a write that never
    // reached the disk).
    bool reset()
    {
        // An empty owner counts as closed and makes no system call, which also leaves errno alone.
        const bool closed = m_fd < 0 || ::close(m_fd) == 0;
        // Forgotten even when close fails: the number may already belong to another file, so it
        // must not be closed again.
        m_fd = -1;
        return closed;
    }

private:
    int m_fd;
};

// Files removed when the export ends, whichever way it ends.
class TemporaryFiles
{
public:
    // A name may be added before its file exists or after it has been renamed away; unlink then
    // just fails, and that is ignored.
    ~TemporaryFiles()
    {
        for (const std::string& name : m_names)
            ::unlink(name.c_str());
    }
    void add(const std::string& name) { m_names.push_back(name); }

private:
    std::vector<std::string> m_names;
};

std::string temporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as not set; otherwise the file would land in the root folder.
    return tmp && *tmp ? tmp : "/tmp";
}

// A new empty file in the temporary folder, named "~qz" and six random
// characters; "" when none can be made.
std::string makeTemporaryFile()
{
    std::string name = temporaryFolder() + "/~qzXXXXXX";
    // mkstemp replaces the six X characters in the string itself, so `name` holds the real name
    // afterwards. The descriptor is closed on return, but the file stays and keeps the name
    // reserved.
    Descriptor fd(mkstemp(name.data()));
    return fd.valid() ? name : std::string();
}

mode_t executableMode()
{
    // The mask can only be read by setting one, so it is put back at once. A mask of 022 gives
    // mode 0755, and 077 gives 0700.
    const mode_t mask = umask(0);
    umask(mask);
    return 0755 & ~mask;
}

// The scene archive with the project and its loose files added, written to
// `archive` (an empty temporary file). False with `result.failure` set.
bool buildArchive(const ProjectSettings& settings, const std::string& archive, PlayerExportResult& result)
{
    const std::string scene = settings.sceneFileToOpen();
    // Looks in the current folder and then in its parent.
    DiskFile search(".\\;..\\");
    // The path found is kept because openCopy is given the file itself, while the reader below
    // searches by name.
    const std::string scenePath = search.find(scene.c_str());
    if (scenePath.empty())
    {
        result.failure = std::string(loadLocalizedString(STR_THE_SCENE_FILE)) + scene +
                         loadLocalizedString(STR_PREVIEW_NOT_FOUND);
        return false;
    }
    ArchiveFile source(&search);
    if (!source.openArchive(scene.c_str()))
    {
        result.failure = loadLocalizedString(STR_INVALID_SCENE_FILE);
        return false;
    }

    DiskFile disk("");
    ArchiveWriter writer(&disk);
    // A scratch file: only the exported program must reach the disk.
    writer.setDurable(false);
    // The top byte is the layout, the next one the flags and the low half the id: 0x00050012 is
    // layout 0, flags 5, id 0x0012.
    const uint32_t version = source.versionWord;
    // Also carries success through the copy loop: the first entry that cannot be written clears
    // it, the loop stops, and the test after both branches reports the writer's error.
    bool open;
    if ((version >> 24) == 1)
    {
        open = writer.openCopy(scenePath.c_str(), archive.c_str());
    }
    else
    {
        // A layout-0 archive takes no new entries: its entries move into a
        // layout-1 archive with the same id and flag byte.
        ::unlink(archive.c_str());
        open = writer.openArchive(archive.c_str(), uint16_t(version & 0xFFFF), uint8_t(version >> 16));
        ByteBuffer bytes;
        std::vector<std::string> copied;
        for (const ArchiveEntry& entry : source.entries)
        {
            if (!open)
                break;
            // The reader takes the first entry of a name; a later one of the
            // same name is hidden and must not replace it in the copy.
            if (std::any_of(copied.begin(), copied.end(),
                            [&](const std::string& name) { return sameArchiveEntryName(name, entry.name); }))
                continue;
            copied.push_back(entry.name);
            bytes.clear();
            // An entry that cannot be unpacked is the scene's fault and not the writer's, so it
            // gets its own message and returns directly.
            if (!source.unpack(entry, bytes))
            {
                result.failure = loadLocalizedString(STR_INVALID_SCENE_FILE);
                return false;
            }
            open = writer.create(entry.name.c_str()) &&
                   writer.write(bytes.data, uint32_t(bytes.size)) == uint32_t(bytes.size) && writer.close();
        }
    }
    if (!open)
    {
        result.failure = cannotWrite(archive, writer.error());
        return false;
    }

    // Taken from the settings as they are now, so changes not yet saved to a project file are
    // exported too.
    const std::string project = projectFileText(settings);
    if (!writer.create(embedded::PROJECT_ENTRY) ||
        writer.write(project.data(), uint32_t(project.size())) != uint32_t(project.size()) || !writer.close())
    {
        result.failure = cannotWrite(archive, writer.error());
        return false;
    }

    // The loose files go in under the names the settings give, which the
    // player looks up; a file whose switch is on and that cannot be carried
    // is named to the user afterwards.
    const struct
    {
        // A reference into `settings`, which outlives this table.
        const std::optional<std::string>& name;
        bool activated;
    } loose[] = {
        {settings.AudioFile, settings.AudioActivated},
        {settings.LoadingImage, settings.LoadingImageActivated},
        {settings.BackgroundImage, settings.BackgroundImageActivated},
    };
    DiskFile files(".\\;..\\");
    for (const auto& file : loose)
    {
        // Both an unset and an empty name mean that the project has no such file.
        if (!file.name || file.name->empty())
            continue;
        // The limit is tested on the name in the form the archive stores, not on the path as
        // given.
        const bool fits = archiveEntryName(file.name->c_str()).size() <= size_t(ArchiveEntry::kMaxName);
        // Tried on a clone beforehand, to tell a file that cannot be read, which is left out, from
        // a failed write, which ends the export.
        std::unique_ptr<File> probe(files.clone());
        const bool readable = probe->open(file.name->c_str());
        probe->close();
        if (!fits || !readable)
        {
            // A file whose switch is off is still carried when it can be, but is not mentioned
            // when it cannot.
            if (file.activated)
                result.leftOut.push_back(*file.name);
            continue;
        }
        if (!copyFile(&files, &writer, file.name->c_str(), file.name->c_str()))
        {
            result.failure = cannotWrite(archive, writer.error());
            return false;
        }
    }
    // Must succeed before writeProgram opens the archive by name and copies its bytes.
    if (!writer.finish())
    {
        result.failure = cannotWrite(archive, writer.error());
        return false;
    }
    return true;
}

// Streams the program part of `player` and the archive into `part`, with
// the payload's directory; the digest of the archive goes to `key`.
bool writeProgram(const MappedFile& player, uint64_t programSize, const std::string& archive,
                  const std::string& part, const std::string& output, PlayerExportResult& result)
{
    // Readable by the owner alone while it is being written; exportPlayer sets the final mode.
    // O_TRUNC drops what an interrupted export may have left under this name.
    Descriptor out(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out.valid())
    {
        // Messages name the output the user chose, not the ".part" file.
        result.failure = cannotWrite(output, std::strerror(errno));
        return false;
    }
    Descriptor in(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
    {
        result.failure = cannotRead(archive, std::strerror(errno));
        return false;
    }
    if (!writeAll(out.get(), player.data(), programSize))
    {
        result.failure = cannotWrite(output, std::strerror(errno));
        return false;
    }
    // The digest is computed over the same chunks that are written, so the archive is read once
    // and never held in memory whole.
    Md5 md5;
    uint64_t archiveSize = 0;
    std::vector<uint8_t> chunk(1 << 20);
    for (;;)
    {
        const ssize_t n = ::read(in.get(), chunk.data(), chunk.size());
        // A read interrupted by a signal has delivered nothing and is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            result.failure = cannotRead(archive, std::strerror(errno));
            return false;
        }
        if (n == 0)
            break;
        md5.update(chunk.data(), size_t(n));
        archiveSize += uint64_t(n);
        if (!writeAll(out.get(), chunk.data(), size_t(n)))
        {
            result.failure = cannotWrite(output, std::strerror(errno));
            return false;
        }
    }
    uint8_t key[Md5::KEY_SIZE];
    md5.hash8(key);
    // Offsets count from the end of the program part. With a program of 5000000 bytes and an
    // archive of 3000000, the archive has offset 0 and starts at byte 5000000 of the file, and the
    // key has offset 3000000 and starts at byte 8000000. The key must therefore be written
    // directly after the archive, and the directory after the key.
    const std::vector<resources::PayloadItem> items = {
        {embedded::ARCHIVE_TYPE, embedded::ID, 0, archiveSize},
        {embedded::KEY_TYPE, embedded::ID, archiveSize, sizeof key},
    };
    const std::string tail = resources::makePayloadTail(programSize, items);
    // The order counts: fsync comes after the last write and before the close, and the close is
    // tested because it can still report a write error. The later rename thus does not put an
    // incomplete file in place of a good one.
    if (!writeAll(out.get(), key, sizeof key) || !writeAll(out.get(), tail.data(), tail.size()) ||
        fsync(out.get()) != 0 || !out.reset())
    {
        result.failure = cannotWrite(output, std::strerror(errno));
        return false;
    }
    return true;
}

// Reads the written program back as the player will: after the program's
// own bytes, a payload holding the archive and a digest that matches it.
bool checkProgram(const std::string& part, uint64_t programSize, const std::string& output,
                  PlayerExportResult& result)
{
    const MappedFile written(part);
    uint64_t extent = 0;
    std::vector<resources::PayloadItem> items;
    std::string error;
    // Each test relies on the ones before it. The extent found must equal the size that was
    // copied, otherwise the payload would be looked for in the wrong place.
    const bool readable = written.ok() && written.data() &&
                          resources::programExtent(written.data(), written.size(), &extent, &error) &&
                          extent == programSize &&
                          resources::readPayloadDirectory(written.data(), written.size(), extent, &items, &error);
    const resources::PayloadItem* archive = nullptr;
    const resources::PayloadItem* key = nullptr;
    for (const resources::PayloadItem& item : items)
    {
        if (item.id == embedded::ID && item.type == embedded::ARCHIVE_TYPE)
            archive = &item;
        // The size is tested here because the comparison below reads exactly KEY_SIZE bytes from
        // the item.
        if (item.id == embedded::ID && item.type == embedded::KEY_TYPE && item.size == Md5::KEY_SIZE)
            key = &item;
    }
    uint8_t digest[Md5::KEY_SIZE] = {};
    if (readable && archive && key)
        Md5().hash8(written.data() + extent + archive->offset, archive->size, digest);
    // The comparison comes last, so the key pointer is used only once it is known to be set.
    if (!readable || !archive || !key || std::memcmp(digest, written.data() + extent + key->offset, sizeof digest) != 0)
    {
        result.failure = cannotWrite(output, loadLocalizedString(STR_WRITTEN_FILE_DAMAGED));
        return false;
    }
    return true;
}
}

// Works on clones, so the two files passed in keep their state and only say where to look and
// where to write. The whole file is held in memory between reading and writing. A null argument, a
// short read or a short write gives false.
bool copyFile(const File* source, const File* target, const char* sourceName, const char* targetName)
{
    if (!sourceName || !targetName || !source || !target)
        return false;
    std::unique_ptr<File> from(source->clone());
    std::unique_ptr<File> to(target->clone());
    if (!from->open(sourceName))
        return false;
    std::vector<uint8_t> bytes(from->size);
    const bool read = from->read(bytes.data(), from->size) == from->size;
    from->close();
    // The target is created only after a complete read, so an unreadable source leaves no empty
    // target behind.
    if (!read || !to->create(targetName))
        return false;
    const bool written = to->write(bytes.data(), uint32_t(bytes.size())) == bytes.size();
    // Close stands first so that it runs even when the write fell short.
    return to->close() && written;
}

std::string playerTemplatePath(const ProjectSettings& settings)
{
    // No separator is added, so the install path has to end with one: "/opt/demo/" gives
    // "/opt/demo/glimmerhold".
    return std::string(settings.InstallPath.c_str()) + "glimmerhold";
}

PlayerExportResult exportPlayer(const ProjectSettings& settings, const std::string& output,
                                const std::string& playerProgram)
{
    PlayerExportResult result;
    // The optional may be set and still hold an empty name, so both are tested.
    if (!settings.SceneFile || settings.SceneFile->empty())
    {
        result.failure = loadLocalizedString(STR_LOAD_SCENE_FIRST);
        return result;
    }
    // An empty answer means that the project can be stored. Asking now avoids building an archive
    // for nothing.
    if (result.failure = projectStoreProblem(settings); !result.failure.empty())
        return result;
    // Stays mapped until the export ends, because writeProgram copies the program part straight
    // from it.
    const MappedFile player(playerProgram);
    if (!player.ok())
    {
        result.failure = cannotRead(playerProgram, std::strerror(player.error()));
        return result;
    }
    // Only the program goes into the export: whatever a player carries
    // after its own bytes (an earlier presentation, whole or not) is cut.
    uint64_t programSize = 0;
    std::string error;
    if (!player.data() || !resources::programExtent(player.data(), player.size(), &programSize, &error))
    {
        // The user gets the localized reason; the text in `error` is not shown.
        result.failure = cannotRead(playerProgram, loadLocalizedString(STR_NOT_A_PLAYER_PROGRAM));
        return result;
    }

    // Declared before the first file is made, so each return below removes what exists by then.
    TemporaryFiles temporary;
    const std::string archive = makeTemporaryFile();
    if (archive.empty())
    {
        result.failure = cannotWrite(temporaryFolder() + "/~qz", std::strerror(errno));
        return result;
    }
    temporary.add(archive);
    // A second name beside the archive, removed as well if it is there.
    temporary.add(archive + ".part");
    if (!buildArchive(settings, archive, result))
        return result;

    // Placed beside the output and not in the temporary folder, because rename cannot move a file
    // to another file system.
    const std::string part = output + ".part";
    temporary.add(part);
    if (!writeProgram(player, programSize, archive, part, output, result) ||
        !checkProgram(part, programSize, output, result))
        return result;
    // The mode is set before the rename, so the program is executable as soon as it appears under
    // its final name. The rename replaces an existing file in one step.
    if (::chmod(part.c_str(), executableMode()) != 0 || std::rename(part.c_str(), output.c_str()) != 0)
    {
        result.failure = cannotWrite(output, std::strerror(errno));
        return result;
    }
    // Set only here, so a caller can rely on it alone. `leftOut` may still name files that were
    // not carried.
    result.written = true;
    return result;
}

std::optional<std::string> chooseExportFile(dialogs::Prompter& prompter, dialogs::DialogHost* owner,
                                            const ProjectSettings& settings, const char* title)
{
    dialogs::FileRequest request;
    request.kind = dialogs::FileRequest::Kind::Save;
    request.title = title ? title : "";
    request.filters = {{loadLocalizedString(STR_PLAYER_PROGRAM_FILTER), "*"}};
    request.overwritePrompt = true;
    // The scene's base name without its extension.
    std::string name = settings.SceneFile ? *settings.SceneFile : std::string();
    // Both kinds of slash count as separators. Without one, find_last_of gives npos, and adding 1
    // wraps to 0, which keeps the whole name.
    name = name.substr(name.find_last_of("/\\") + 1);
    // Only the last extension goes: "scenes/hall.v2.qzs" suggests "hall.v2". A name whose only dot
    // comes first, such as ".qzs", is kept, as nothing would remain of it.
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    request.name = name;
    return prompter.chooseFile(owner, request);
}

std::string leftOutText(const std::vector<std::string>& leftOut)
{
    // An empty text tells the caller that there is nothing to report, so the heading does not
    // appear without names.
    if (leftOut.empty())
        return "";
    std::string text = loadLocalizedString(STR_FILES_LEFT_OUT);
    for (const std::string& name : leftOut)
        text += "\n" + name;
    return text;
}
