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

bool failsCloseOf(int fd)
{
    if (!std::getenv("GLIM_FAULT_CLOSE_OF"))
        return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    return isNamedBy("GLIM_FAULT_CLOSE_OF", path);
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
