#include "frontend/PlayerExport.h"

#include "foundation/ArchiveFile.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/ByteBuffer.h"
#include "foundation/DiskFile.h"
#include "foundation/Md5.h"
#include "platform/dialogs/Prompter.h"
#include "platform/resources/Payload.h"
#include "player/EmbeddedPresentation.h"
#include "player/LocalizedString.h"
#include "player/ProjectFile.h"
#include "player/ProjectSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool german()
{
    return g_language == LANGUAGE_GERMAN;
}

std::string quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

std::string cannotRead(const std::string& name, int error)
{
    return (german() ? "Die Datei " + quoted(name) + " konnte nicht gelesen werden: "
                     : "The file " + quoted(name) + " cannot be read: ") +
           std::strerror(error);
}

std::string cannotWrite(const std::string& name, const std::string& why)
{
    return (german() ? "Die Datei " + quoted(name) + " konnte nicht geschrieben werden: "
                     : "The file " + quoted(name) + " cannot be written: ") +
           why;
}

// An open file descriptor, closed with its owner.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes it; false when the close reports a failure (a write that never
    // reached the disk).
    bool reset()
    {
        const bool closed = m_fd < 0 || ::close(m_fd) == 0;
        m_fd = -1;
        return closed;
    }

private:
    int m_fd;
};

// A read-only view of a whole file.
class MappedFile
{
public:
    explicit MappedFile(const std::string& path)
    {
        Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat info;
        if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        {
            m_error = errno ? errno : EINVAL;
            return;
        }
        m_size = uint64_t(info.st_size);
        if (m_size == 0)
            return;
        void* data = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (data == MAP_FAILED)
        {
            m_error = errno;
            m_size = 0;
            return;
        }
        m_data = static_cast<const uint8_t*>(data);
    }
    ~MappedFile()
    {
        if (m_data)
            munmap(const_cast<uint8_t*>(m_data), m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return m_error == 0; }
    int error() const { return m_error; }
    const uint8_t* data() const { return m_data; }
    uint64_t size() const { return m_size; }

private:
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    int m_error = 0;
};

// Files removed when the export ends, whichever way it ends.
class TemporaryFiles
{
public:
    ~TemporaryFiles()
    {
        for (const std::string& name : m_names)
            ::unlink(name.c_str());
    }
    void add(const std::string& name) { m_names.push_back(name); }

private:
    std::vector<std::string> m_names;
};

bool writeAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

std::string temporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// A new empty file in the temporary folder, named "~qz" and six random
// characters; "" when none can be made.
std::string makeTemporaryFile()
{
    std::string name = temporaryFolder() + "/~qzXXXXXX";
    Descriptor fd(mkstemp(name.data()));
    return fd.valid() ? name : std::string();
}

mode_t executableMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0755 & ~mask;
}

// The scene archive with the project and its loose files added, written to
// `archive` (an empty temporary file). False with `result.failure` set.
bool buildArchive(const ProjectSettings& settings, const std::string& archive, PlayerExportResult& result)
{
    const std::string& scene = *settings.SceneFile;
    DiskFile search(".\\;..\\");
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
    const uint32_t version = source.versionWord;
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
        for (const ArchiveEntry& entry : source.entries)
        {
            if (!open)
                break;
            bytes.clear();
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
        if (!file.name || file.name->empty())
            continue;
        const bool fits = archiveEntryName(file.name->c_str()).size() <= size_t(ArchiveEntry::kMaxName);
        std::unique_ptr<File> probe(files.clone());
        const bool readable = probe->open(file.name->c_str());
        probe->close();
        if (!fits || !readable)
        {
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
    Descriptor out(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out.valid())
    {
        result.failure = cannotWrite(output, std::strerror(errno));
        return false;
    }
    Descriptor in(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
    {
        result.failure = cannotRead(archive, errno);
        return false;
    }
    if (!writeAll(out.get(), player.data(), programSize))
    {
        result.failure = cannotWrite(output, std::strerror(errno));
        return false;
    }
    Md5 md5;
    uint64_t archiveSize = 0;
    std::vector<uint8_t> chunk(1 << 20);
    for (;;)
    {
        const ssize_t n = ::read(in.get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            result.failure = cannotRead(archive, errno);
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
    // The folded digest: the first eight bytes XOR the last eight.
    uint8_t digest[16], key[8];
    md5.digest(digest);
    for (int i = 0; i < 8; ++i)
        key[i] = digest[i] ^ digest[i + 8];
    const std::vector<resources::PayloadItem> items = {
        {embedded::ARCHIVE_TYPE, embedded::ID, 0, archiveSize},
        {embedded::KEY_TYPE, embedded::ID, archiveSize, 8},
    };
    const std::string tail = resources::makePayloadTail(programSize, items);
    if (!writeAll(out.get(), key, 8) || !writeAll(out.get(), tail.data(), tail.size()) || fsync(out.get()) != 0 ||
        !out.reset())
    {
        result.failure = cannotWrite(output, std::strerror(errno));
        return false;
    }
    return true;
}

// Reads the written program back: its payload must hold the archive and a
// digest that matches it.
bool checkProgram(const std::string& part, const std::string& output, PlayerExportResult& result)
{
    const MappedFile written(part);
    std::vector<resources::PayloadItem> items;
    uint64_t start = 0;
    std::string error;
    const bool readable = written.ok() && written.data() &&
                          resources::readPayloadDirectory(written.data(), written.size(), &items, &start, &error);
    const resources::PayloadItem* archive = nullptr;
    const resources::PayloadItem* key = nullptr;
    for (const resources::PayloadItem& item : items)
    {
        if (item.id == embedded::ID && item.type == embedded::ARCHIVE_TYPE)
            archive = &item;
        if (item.id == embedded::ID && item.type == embedded::KEY_TYPE && item.size == 8)
            key = &item;
    }
    uint8_t digest[8] = {};
    if (readable && archive && key)
        Md5().hash8(written.data() + start + archive->offset, archive->size, digest);
    if (!readable || !archive || !key || std::memcmp(digest, written.data() + start + key->offset, 8) != 0)
    {
        result.failure = cannotWrite(output, german() ? "die geschriebene Datei ist fehlerhaft"
                                                      : "the written file does not read back");
        return false;
    }
    return true;
}
}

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
    if (!read || !to->create(targetName))
        return false;
    const bool written = to->write(bytes.data(), uint32_t(bytes.size())) == bytes.size();
    return to->close() && written;
}

std::string playerTemplatePath(const ProjectSettings& settings)
{
    return std::string(settings.InstallPath.c_str()) + "glimmerhold";
}

PlayerExportResult exportPlayer(const ProjectSettings& settings, const std::string& output,
                                const std::string& playerProgram)
{
    PlayerExportResult result;
    if (!settings.SceneFile || settings.SceneFile->empty())
    {
        result.failure = loadLocalizedString(STR_LOAD_SCENE_FIRST);
        return result;
    }
    if (result.failure = projectStoreProblem(settings); !result.failure.empty())
        return result;
    const MappedFile player(playerProgram);
    if (!player.ok() || !player.data())
    {
        result.failure = cannotRead(playerProgram, player.ok() ? EINVAL : player.error());
        return result;
    }
    // A player that already carries a presentation is cut before it.
    std::vector<resources::PayloadItem> items;
    uint64_t programSize = player.size();
    std::string error;
    if (!resources::readPayloadDirectory(player.data(), player.size(), &items, &programSize, &error))
    {
        result.failure = cannotRead(playerProgram, EINVAL) + " (" + error + ")";
        return result;
    }
    if (items.empty())
        programSize = player.size();

    TemporaryFiles temporary;
    const std::string archive = makeTemporaryFile();
    if (archive.empty())
    {
        result.failure = cannotWrite(temporaryFolder() + "/~qz", std::strerror(errno));
        return result;
    }
    temporary.add(archive);
    temporary.add(archive + ".part");
    if (!buildArchive(settings, archive, result))
        return result;

    const std::string part = output + ".part";
    temporary.add(part);
    if (!writeProgram(player, programSize, archive, part, output, result) || !checkProgram(part, output, result))
        return result;
    if (::chmod(part.c_str(), executableMode()) != 0 || std::rename(part.c_str(), output.c_str()) != 0)
    {
        result.failure = cannotWrite(output, std::strerror(errno));
        return result;
    }
    result.written = true;
    return result;
}

std::optional<std::string> chooseExportFile(dialogs::Prompter& prompter, dialogs::DialogHost* owner,
                                            const ProjectSettings& settings, const char* title)
{
    dialogs::FileRequest request;
    request.kind = dialogs::FileRequest::Kind::Save;
    request.title = title ? title : "";
    request.filters = {{german() ? "Player-Programm" : "Player program", "*"}};
    request.overwritePrompt = true;
    // The scene's base name without its extension.
    std::string name = settings.SceneFile ? *settings.SceneFile : std::string();
    name = name.substr(name.find_last_of("/\\") + 1);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    request.name = name;
    return prompter.chooseFile(owner, request);
}

std::string leftOutText(const std::vector<std::string>& leftOut)
{
    if (leftOut.empty())
        return "";
    std::string text = german() ? "Diese Dateien konnten nicht in den Player aufgenommen werden:"
                                : "These files could not be put into the player:";
    for (const std::string& name : leftOut)
        text += "\n" + name;
    return text;
}
