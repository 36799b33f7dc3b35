// sarc: packs, lists, extracts and appends to SARC archives, and gives the
// digest key by which the program opens an archive compiled into it.
//
//   sarc pack ARCHIVE [--id N] [--flags N] [-C DIR] FILE...
//   sarc append ARCHIVE [-C DIR] FILE...
//   sarc list ARCHIVE
//   sarc extract ARCHIVE [DIR]
//   sarc key ARCHIVE [KEYFILE]
//
// Entries are named by their path relative to DIR (default: the working
// directory), stored with '\' separators; a directory adds every file below
// it, in name order. Exit status 0 on success, 1 when an archive or a file
// cannot be read or written, 2 on wrong usage. Extracted files are written
// whole or not at all: a file already there stays as it was when its
// replacement cannot be written.
#include "foundation/ArchiveFile.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "foundation/Md5.h"
#include "foundation/ResourceFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
const char* const kUsage =
    "usage: sarc pack ARCHIVE [--id N] [--flags N] [-C DIR] FILE...\n"
    "       sarc append ARCHIVE [-C DIR] FILE...\n"
    "       sarc list ARCHIVE\n"
    "       sarc extract ARCHIVE [DIR]\n"
    "       sarc key ARCHIVE [KEYFILE]\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int failure(const std::string& message)
{
    std::fprintf(stderr, "sarc: %s\n", message.c_str());
    return 1;
}

bool readFile(const fs::path& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff length = in.tellg();
    if (length < 0)
        return false;
    out->resize(static_cast<size_t>(length));
    in.seekg(0);
    return static_cast<bool>(in.read(out->data(), length));
}

bool parseNumber(const char* text, unsigned long max, unsigned long* out)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 0);
    if (errno || end == text || *end || v > max || text[0] == '-')
        return false;
    *out = v;
    return true;
}

struct PackOptions
{
    std::string archive;
    unsigned long id = 0;
    unsigned long flags = 0;
    fs::path dir = ".";
    std::vector<std::string> files;  // relative to dir
};

// Parses "ARCHIVE [options] FILE...": options may stand anywhere.
bool parsePackArgs(int argc, char** argv, bool allowVersion, PackOptions* o, std::string* problem)
{
    for (int i = 0; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (allowVersion && (arg == "--id" || arg == "--flags"))
        {
            unsigned long* target = arg == "--id" ? &o->id : &o->flags;
            if (!hasValue || !parseNumber(argv[++i], arg == "--id" ? 0xFFFF : 0xFF, target))
            {
                *problem = arg + " needs a number up to " + (arg == "--id" ? "65535" : "255");
                return false;
            }
        }
        else if (arg == "-C")
        {
            if (!hasValue)
            {
                *problem = "-C needs a directory";
                return false;
            }
            o->dir = argv[++i];
        }
        else if (o->archive.empty())
            o->archive = arg;
        else
            o->files.push_back(arg);
    }
    if (o->archive.empty() || o->files.empty())
    {
        *problem = "an archive and at least one file are needed";
        return false;
    }
    return true;
}

// The entry name of a path relative to the pack directory.
std::string entryNameOf(const fs::path& relative)
{
    std::string name = relative.lexically_normal().generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// Expands directories (recursively, in name order) into their files.
bool collectFiles(const PackOptions& o, std::vector<fs::path>* out, std::string* problem)
{
    for (const std::string& file : o.files)
    {
        const fs::path full = o.dir / file;
        std::error_code ec;
        if (fs::is_directory(full, ec))
        {
            std::vector<fs::path> found;
            for (auto it = fs::recursive_directory_iterator(full, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec))
                if (it->is_regular_file(ec))
                    found.push_back(fs::relative(it->path(), o.dir, ec));
            std::sort(found.begin(), found.end());
            out->insert(out->end(), found.begin(), found.end());
        }
        else if (fs::is_regular_file(full, ec))
            out->push_back(fs::path(file).is_absolute() ? fs::relative(full, o.dir, ec) : fs::path(file));
        if (ec || !fs::exists(full))
        {
            *problem = "cannot read \"" + full.string() + "\"";
            return false;
        }
    }
    return true;
}

// Adds the files to an archive opened on `writer` and finishes it.
int writeEntries(ArchiveWriter& writer, const PackOptions& o, const std::vector<fs::path>& files)
{
    for (const fs::path& file : files)
    {
        // The file goes to the writer piece by piece: the writer holds the
        // entry's bytes, and a copy of them all here would only add to the
        // memory packing needs.
        const std::string cannotRead = "cannot read \"" + (o.dir / file).string() + "\"";
        std::ifstream in(o.dir / file, std::ios::binary | std::ios::ate);
        const std::streamoff length = in ? std::streamoff(in.tellg()) : std::streamoff(-1);
        if (length < 0 || !in.seekg(0))
            return failure(cannotRead);
        if (uint64_t(length) > ArchiveFile::kMaxEntrySize)
            return failure("\"" + (o.dir / file).string() + "\" is too large for an archive entry");
        const std::string name = entryNameOf(file);
        if (name.size() > ArchiveEntry::kMaxName)
            return failure("the entry name \"" + name + "\" is longer than 254 characters");
        writer.create(name.c_str());
        std::vector<char> piece(static_cast<size_t>(std::min<std::streamoff>(length, 1 << 20)));
        for (std::streamoff done = 0; done < length;)
        {
            const std::streamoff count = std::min<std::streamoff>(length - done, std::streamoff(piece.size()));
            if (!in.read(piece.data(), count))
                return failure(cannotRead);
            if (writer.write(piece.data(), static_cast<uint32_t>(count)) != count)
                return failure(writer.error());
            done += count;
        }
        if (!writer.close())
            return failure(writer.error());
    }
    if (!writer.finish())
        return failure(writer.error());
    return 0;
}

int pack(int argc, char** argv, bool append)
{
    PackOptions o;
    std::string problem;
    if (!parsePackArgs(argc, argv, !append, &o, &problem))
    {
        std::fprintf(stderr, "sarc: %s\n", problem.c_str());
        return usage();
    }
    std::vector<fs::path> files;
    if (!collectFiles(o, &files, &problem))
        return failure(problem);
    std::error_code ec;
    const bool exists = fs::exists(o.archive, ec);
    if (append && !exists)
        return failure("\"" + o.archive + "\" does not exist");
    DiskFile disk("");
    ArchiveWriter writer(&disk);
    if (append)
    {
        if (!writer.openArchive(o.archive.c_str()))
            return failure(writer.error());
        return writeEntries(writer, o, files);
    }
    // A new archive is built beside the old one and replaces it at the end.
    const std::string fresh = o.archive + ".new";
    fs::remove(fresh, ec);
    if (!writer.openArchive(fresh.c_str(), static_cast<uint16_t>(o.id), static_cast<uint8_t>(o.flags)))
        return failure(writer.error());
    if (const int rc = writeEntries(writer, o, files))
        return rc;
    fs::rename(fresh, o.archive, ec);
    if (ec)
        return failure("cannot replace \"" + o.archive + "\": " + ec.message());
    return 0;
}

bool openArchive(ArchiveFile& archive, const char* name, int* rc)
{
    if (archive.openArchive(name))
        return true;
    *rc = failure("\"" + std::string(name) + "\": " + archive.error());
    return false;
}

int list(const char* name)
{
    DiskFile disk("");
    ArchiveFile archive(&disk);
    int rc = 0;
    if (!openArchive(archive, name, &rc))
        return rc;
    size_t width = 4;
    for (const ArchiveEntry& e : archive.entries)
        width = std::max(width, e.name.size());
    std::printf("%-*s  flags      stored    unpacked\n", static_cast<int>(width), "name");
    for (const ArchiveEntry& e : archive.entries)
        std::printf("%-*s  %5u  %10u  %10u\n", static_cast<int>(width), e.name.c_str(), e.flags, e.storedSize,
                    e.unpackedSize);
    return 0;
}

// The path an entry is extracted to, or empty when its name would leave
// the target directory.
fs::path extractPath(const fs::path& dir, const std::string& name)
{
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const fs::path path = fs::path(relative).lexically_normal();
    if (relative.empty() || path.is_absolute() || path.has_root_name() || *path.begin() == ".." ||
        path.filename().empty())
        return {};
    return dir / path;
}

// Writes a file under a temporary name in its folder and renames it into
// place once it is complete, so a full disk or a failed write leaves the
// file that was there untouched and nothing half-written behind. False with
// the cause otherwise.
bool writeWholeFile(const fs::path& path, const void* data, size_t size, std::string* cause)
{
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    int fd = -1;
    std::string temp;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt)
    {
        // Appended piece by piece: GCC 12 at -O3 warns wrongly about
        // `"." + std::string`.
        std::string name = ".";
        name += path.filename().string();
        name += ".part" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        temp = (folder / name).string();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        *cause = std::strerror(errno);
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    int error = 0;
    for (size_t done = 0; !error && done < size;)
    {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : ENOSPC;
        else
            done += size_t(n);
    }
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error)
    {
        ::unlink(temp.c_str());
        *cause = std::strerror(error);
        return false;
    }
    return true;
}

int extract(const char* name, const fs::path& dir)
{
    DiskFile disk("");
    ArchiveFile archive(&disk);
    int rc = 0;
    if (!openArchive(archive, name, &rc))
        return rc;
    for (const ArchiveEntry& e : archive.entries)
    {
        if (e.flags & ~3)
        {
            rc = failure("entry \"" + e.name + "\" has unknown flags " + std::to_string(e.flags) + "; skipped");
            continue;
        }
        const fs::path path = extractPath(dir, e.name);
        if (path.empty())
        {
            rc = failure("entry \"" + e.name + "\" would be written outside the target directory; skipped");
            continue;
        }
        ByteBuffer content;
        if (!archive.unpack(e, content))
        {
            rc = failure("entry \"" + e.name + "\" is damaged: " + archive.error());
            continue;
        }
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        std::string cause;
        if (ec)
            cause = "cannot create the folder \"" + path.parent_path().string() + "\": " + ec.message();
        else
            writeWholeFile(path, content.data, content.size, &cause);
        if (!cause.empty())
            rc = failure("entry \"" + e.name + "\" cannot be written to \"" + path.string() + "\": " + cause);
    }
    return rc;
}

int key(const char* name, const char* keyFile)
{
    std::string bytes;
    if (!readFile(name, &bytes))
        return failure("cannot read \"" + std::string(name) + "\"");
    uint8_t digest[Md5::KEY_SIZE];
    Md5().hash8(bytes.data(), bytes.size(), digest);
    std::printf("%s\n", ResourceFile::keyName(digest).c_str());
    std::string cause;
    if (keyFile && !writeWholeFile(keyFile, digest, sizeof digest, &cause))
        return failure("cannot write \"" + std::string(keyFile) + "\": " + cause);
    return 0;
}
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    if (command == "pack" || command == "append")
        return pack(argc - 2, argv + 2, command == "append");
    if (command == "list" && argc == 3)
        return list(argv[2]);
    if (command == "extract" && argc <= 4)
        return extract(argv[2], argc == 4 ? argv[3] : ".");
    if (command == "key" && argc <= 4)
        return key(argv[2], argc == 4 ? argv[3] : nullptr);
    return usage();
}
