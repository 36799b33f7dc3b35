#include "player/export/RecordingFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Past this many taken names the folder is not worth searching further.
constexpr int kMaxChoices = 10000;

// The n-th choice of a name: `name` itself, then `name` + "-2", "-3", …
std::string numbered(const std::string& name, int n)
{
    return n > 1 ? name + "-" + std::to_string(n) : name;
}

std::string choiceTag(int n)
{
    return numbered("-interrupted", n);
}

// Where an earlier file waits while a finished recording takes its name.
std::string asideFileName(const std::string& name, int n)
{
    return numbered(name + ".earlier", n);
}

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

std::string failureText(const std::string& name, int error)
{
    return "\"" + name + "\": " + std::strerror(error);
}

// How a file system answers a rename flag it does not know.
bool flagUnsupported(int error)
{
#if ENOTSUP != EOPNOTSUPP
    if (error == EOPNOTSUPP)
        return true;
#endif
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

// How a file system without hard links answers `link`.
bool linkUnsupported(int error)
{
    return error == EPERM || flagUnsupported(error);
}

// Moves the parts to `names` one by one; when one cannot be moved, those
// moved go back. The errno of the failed move, with the index of its name
// in `failedAt`; 0 when all moved.
int moveAll(const std::vector<std::string>& parts, const std::vector<std::string>& names, size_t* failedAt)
{
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (recording::renameWithoutReplacing(parts[i], names[i]))
            continue;
        const int failure = errno;
        *failedAt = i;
        while (i-- > 0)
            recording::renameWithoutReplacing(names[i], parts[i]);
        return failure;
    }
    return 0;
}

// One rename of `replaceTogether`, as it is undone.
struct Move
{
    enum Kind
    {
        Placed,     // a part took a free name
        Exchanged,  // a part and the earlier file swapped names
        Aside,      // an earlier file went aside
    };
    std::string from, to;
    Kind kind;
};

bool exchange(const std::string& a, const std::string& b)
{
    return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

void undo(const std::vector<Move>& moves)
{
    for (auto move = moves.rbegin(); move != moves.rend(); ++move)
        if (move->kind == Move::Exchanged)
            exchange(move->to, move->from);
        else
            recording::renameWithoutReplacing(move->to, move->from);
}

// Puts `part` in place as `name`, which an earlier file has: the two swap
// names in one step where the file system can, else the earlier file goes
// aside first. False with `error` set.
bool replaceOne(const std::string& part, const std::string& name, std::vector<Move>& moves, std::string* error)
{
    if (exchange(part, name))
    {
        moves.push_back({part, name, Move::Exchanged});
        return true;
    }
    if (!flagUnsupported(errno))
    {
        setError(error, failureText(name, errno));
        return false;
    }
    const std::vector<std::string> aside = recording::placeUnderFreeNames(
        {name}, [&name](int n) { return std::vector<std::string>{asideFileName(name, n)}; }, error);
    if (aside.empty())
        return false;
    moves.push_back({name, aside.front(), Move::Aside});
    if (!recording::renameWithoutReplacing(part, name))
    {
        setError(error, failureText(name, errno));
        return false;
    }
    moves.push_back({part, name, Move::Placed});
    return true;
}
}

namespace recording
{
std::string partFileName(const std::string& name, int n)
{
    return numbered(name, n) + ".part";
}

int createNewFile(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int createPartFile(const std::string& name, std::string* partName)
{
    for (int n = 1; n <= kMaxChoices; ++n)
    {
        const std::string candidate = partFileName(name, n);
        const int fd = createNewFile(candidate);
        if (fd >= 0)
        {
            *partName = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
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
    if (!flagUnsupported(errno))
        return false;
    // A file system that cannot rename so: a new link fails on a name that
    // exists just the same.
    if (link(from.c_str(), to.c_str()) == 0)
    {
        unlink(from.c_str());
        return true;
    }
    if (!linkUnsupported(errno))
        return false;
    // Nor can it link: the name is taken by an empty file of this program's
    // own, and only that is replaced.
    const int reserved = createNewFile(to);
    if (reserved < 0)
        return false;
    close(reserved);
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    const int failure = errno;
    unlink(to.c_str());
    errno = failure;
    return false;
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
        size_t failedAt = 0;
        const int failure = moveAll(parts, names, &failedAt);
        if (failure == 0)
            return names;
        if (failure != EEXIST)
        {
            setError(error, failureText(names[failedAt], failure));
            return {};
        }
    }
    setError(error, "every name it could take is taken");
    return {};
}

bool replaceTogether(const std::vector<std::string>& parts, const std::vector<std::string>& names, std::string* error)
{
    if (parts.size() != names.size())
    {
        setError(error, "a name is missing");
        return false;
    }
    std::vector<Move> moves;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        struct stat info;
        bool ok = false;
        if (::lstat(names[i].c_str(), &info) != 0)
        {
            // Nothing to replace.
            ok = errno == ENOENT && renameWithoutReplacing(parts[i], names[i]);
            if (ok)
                moves.push_back({parts[i], names[i], Move::Placed});
            else
                setError(error, failureText(names[i], errno));
        }
        else if (S_ISDIR(info.st_mode))
        {
            setError(error, failureText(names[i], EISDIR));
        }
        else
        {
            ok = replaceOne(parts[i], names[i], moves, error);
        }
        if (!ok)
        {
            undo(moves);
            return false;
        }
    }
    // Every part is in place: the earlier files go.
    for (const Move& move : moves)
        if (move.kind == Move::Exchanged)
            unlink(move.from.c_str());
        else if (move.kind == Move::Aside)
            unlink(move.to.c_str());
    return true;
}
}
