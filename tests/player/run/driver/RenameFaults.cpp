// A library the tests preload into the player program to make it meet the
// file systems users record onto, as the environment says:
//
// GLIM_FAULT_NO_EXCLUSIVE_RENAME (any value): the file system can neither
//   rename without replacing nor exchange two names (renameat2 with any
//   flag fails with EINVAL) nor make hard links (link fails with EPERM), as
//   shared folders of virtual machines and many FUSE mounts answer.
// GLIM_FAULT_RENAME_TO=NAME: every rename onto a file called NAME (the whole
//   path, or its last component) fails with EIO.
// GLIM_FAULT_CLOSE_OF=NAME: closing a file called NAME (as for
//   GLIM_FAULT_RENAME_TO) closes it and fails with EIO, as a network file
//   system reports there a write it could not make.
// GLIM_FAULT_FULL_OF=NAME: a write that would take a file called NAME (as
//   for GLIM_FAULT_RENAME_TO) past its first 16 KiB fails with ENOSPC, as
//   on a disk that fills up while the file grows.
//
// Everything else goes to the C library.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
bool noExclusiveRename()
{
    return std::getenv("GLIM_FAULT_NO_EXCLUSIVE_RENAME") != nullptr;
}

// Whether `path` is the file the variable `variable` names.
bool isNamedBy(const char* variable, const char* path)
{
    const char* name = std::getenv(variable);
    if (!name || !*name || !path)
        return false;
    const size_t n = std::strlen(name), length = std::strlen(path);
    return length >= n && std::strcmp(path + length - n, name) == 0 && (length == n || path[length - n - 1] == '/');
}

bool failsRenameTo(const char* to)
{
    return isNamedBy("GLIM_FAULT_RENAME_TO", to);
}

// Whether the file open as `fd` is the one the variable `variable` names.
bool fdNamedBy(const char* variable, int fd)
{
    if (!std::getenv(variable))
        return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    return isNamedBy(variable, path);
}

bool failsCloseOf(int fd)
{
    return fdNamedBy("GLIM_FAULT_CLOSE_OF", fd);
}

// Whether writing `count` bytes at the position of `fd` takes the file
// GLIM_FAULT_FULL_OF names past the room its disk has.
bool fillsUp(int fd, size_t count)
{
    constexpr off_t room = 16 * 1024;
    if (!fdNamedBy("GLIM_FAULT_FULL_OF", fd))
        return false;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return at >= 0 && off_t(count) > room - at;
}

template <class Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int refuse(int error)
{
    errno = error;
    return -1;
}

// Looked up as the library loads: the program writes from its signal
// handlers too, where looking a symbol up is not safe.
const auto realWrite = next<ssize_t (*)(int, const void*, size_t)>("write");
}

extern "C"
{
int rename(const char* from, const char* to)
{
    if (failsRenameTo(to))
        return refuse(EIO);
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    if (failsRenameTo(to))
        return refuse(EIO);
    return next<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    if (failsRenameTo(to))
        return refuse(EIO);
    if (flags != 0 && noExclusiveRename())
        return refuse(EINVAL);
    return next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(fromDir, from, toDir, to,
                                                                                        flags);
}

int close(int fd)
{
    const bool fails = failsCloseOf(fd);
    const int closed = next<int (*)(int)>("close")(fd);
    return fails && closed == 0 ? refuse(EIO) : closed;
}

ssize_t write(int fd, const void* data, size_t count)
{
    if (fillsUp(fd, count))
        return refuse(ENOSPC);
    return realWrite(fd, data, count);
}

int link(const char* from, const char* to)
{
    if (noExclusiveRename())
        return refuse(EPERM);
    return next<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    if (noExclusiveRename())
        return refuse(EPERM);
    return next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir, to, flags);
}
}
