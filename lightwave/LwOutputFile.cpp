/*
 * Builds the output under a temporary name in the target's directory, so the final rename stays
 * within one directory.
 */
#include "lightwave/LwOutputFile.h"

#include "foundation/DiskFile.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool writeOutputFile(const std::string& path, const void* data, size_t size)
{
    if (path.empty())
        return false;
    // mkstemp replaces the X characters in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> temporary(path.begin(), path.end());
    for (char c : std::string(".XXXXXX"))
        temporary.push_back(c);
    temporary.push_back('\0');
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    // mkstemp makes the file private; the result gets the permissions a
    // newly created file would have.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is restored at once; 022 gives mode 0644.
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, data, size);
    if (::close(fd) != 0)
        ok = false;
    if (ok && std::rename(temporary.data(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        std::remove(temporary.data());
    return ok;
}
