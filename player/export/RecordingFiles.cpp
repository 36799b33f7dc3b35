#include "player/export/RecordingFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Past this many taken names the folder is not worth searching further.
constexpr int kMaxChoices = 10000;

std::string choiceTag(int n)
{
    return n > 1 ? "-interrupted-" + std::to_string(n) : "-interrupted";
}

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Moves the parts to `names` one by one; when one cannot be moved, those
// moved go back. The errno of the failed move; 0 when all moved.
int moveAll(const std::vector<std::string>& parts, const std::vector<std::string>& names)
{
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (recording::renameWithoutReplacing(parts[i], names[i]))
            continue;
        const int failure = errno;
        while (i-- > 0)
            recording::renameWithoutReplacing(names[i], parts[i]);
        return failure;
    }
    return 0;
}
}

namespace recording
{
std::string partFileName(const std::string& name)
{
    return name + ".part";
}

std::string interruptedFileName(const std::string& name, int n)
{
    const size_t slash = name.find_last_of("/\\");
    const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    // A name whose only point begins it (".avi") has no extension.
    if (dot == std::string::npos || dot <= baseStart)
        dot = name.size();
    return name.substr(0, dot) + choiceTag(n) + name.substr(dot);
}

std::string interruptedPrefix(const std::string& prefix, int n)
{
    return prefix + choiceTag(n);
}

bool renameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // A file system that cannot rename so: a new link fails on a name that
    // exists just the same.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

std::vector<std::string> placeUnderFreeNames(const std::vector<std::string>& parts,
                                             const std::function<std::vector<std::string>(int n)>& namesFor,
                                             std::string* error)
{
    for (int n = 1; n <= kMaxChoices; ++n)
    {
        std::vector<std::string> names = namesFor(n);
        if (names.size() != parts.size())
            break;
        const int failure = moveAll(parts, names);
        if (failure == 0)
            return names;
        if (failure != EEXIST)
        {
            setError(error, std::strerror(failure));
            return {};
        }
    }
    setError(error, "every name it could take is taken");
    return {};
}
}
