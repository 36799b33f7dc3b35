#include "foundation/DiskFile.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string slashes(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool entryExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` but for case, or empty.
std::string findIgnoringCase(const std::string& dir, const std::string& name)
{
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return {};
    std::string found;
    while (dirent* e = readdir(d))
    {
        if (strcasecmp(e->d_name, name.c_str()) == 0)
        {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

std::vector<std::string> splitPath(const std::string& searchPath)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= searchPath.size())
    {
        size_t end = searchPath.find(';', start);
        if (end == std::string::npos)
            end = searchPath.size();
        parts.push_back(slashes(searchPath.substr(start, end - start)));
        start = end + 1;
    }
    // A trailing ';' ends the list rather than adding an empty element.
    if (!searchPath.empty() && searchPath.back() == ';')
        parts.pop_back();
    return parts;
}
}

std::string DiskFile::mapName(const std::string& name)
{
    const std::string path = slashes(name);
    if (path.empty() || entryExists(path))
        return path;
    std::string result = path[0] == '/' ? "/" : "";
    size_t pos = path[0] == '/' ? 1 : 0;
    while (pos <= path.size())
    {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(pos, end - pos);
        if (!part.empty())
        {
            std::string candidate = result + part;
            if (!entryExists(candidate) && part != "." && part != "..")
            {
                const std::string match = findIgnoringCase(result, part);
                if (!match.empty())
                    candidate = result + match;
            }
            result = candidate;
            if (end < path.size())
                result += '/';
        }
        pos = end + 1;
    }
    return result;
}

DiskFile::DiskFile(const char* path) : searchPath(path ? path : "")
{
}

DiskFile::~DiskFile()
{
    close();
}

File* DiskFile::clone() const
{
    return new DiskFile(searchPath.c_str());
}

std::string DiskFile::find(const char* name) const
{
    if (!name || !*name)
        return {};
    std::string mapped = mapName(name);
    if (isRegularFile(mapped))
        return mapped;
    const std::string full(name);
    const size_t colon = full.rfind(':');
    const std::string base = colon == std::string::npos ? full : full.substr(colon + 1);
    for (const std::string& dir : splitPath(searchPath))
    {
        mapped = mapName(dir + base);
        if (isRegularFile(mapped))
            return mapped;
    }
    return {};
}

bool DiskFile::exists(const char* name)
{
    return !find(name).empty();
}

bool DiskFile::open(const char* name)
{
    if (handle >= 0)
        return false;
    const std::string path = find(name);
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // Positions are 32-bit: a file of 4 GiB or more cannot be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0xFFFFFFFFll)
    {
        ::close(fd);
        return false;
    }
    handle = fd;
    size = static_cast<uint32_t>(st.st_size);
    return true;
}

bool DiskFile::create(const char* name)
{
    if (handle >= 0 || !name || !*name)
        return false;
    const int fd = ::open(slashes(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    handle = fd;
    size = 0;
    return true;
}

bool DiskFile::close()
{
    if (handle < 0)
        return false;
    ::close(handle);
    handle = -1;
    size = 0;
    return true;
}

uint32_t DiskFile::read(void* buffer, uint32_t count)
{
    if (handle < 0)
        return 0;
    uint32_t done = 0;
    while (done < count)
    {
        const ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

uint32_t DiskFile::write(const void* buffer, uint32_t count)
{
    if (handle < 0)
        return 0;
    uint32_t done = 0;
    while (done < count)
    {
        const ssize_t n = ::write(handle, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    size += done;
    return done;
}

bool writeAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;  // nothing written and no reason given
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool DiskFile::seek(uint32_t position)
{
    return handle >= 0 && lseek(handle, static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool DiskFile::skip(int32_t delta)
{
    return handle >= 0 && lseek(handle, static_cast<off_t>(delta), SEEK_CUR) >= 0;
}

uint32_t DiskFile::tell()
{
    if (handle < 0)
        return 0;
    const off_t pos = lseek(handle, 0, SEEK_CUR);
    return pos < 0 ? 0 : static_cast<uint32_t>(pos);
}
