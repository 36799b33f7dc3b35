#include "platform/config/Config.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace config
{
namespace
{
const char* FILE_NAME = "glimmerhold.conf";

// A stored value: its type letter ('i' number, 's' text) and its text.
struct Value
{
    char type;
    std::string text;
};

std::string trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Texts are kept on one line: backslash, line feed and carriage return escaped.
std::string escape(const std::string& s)
{
    std::string out;
    for (char c : s)
    {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '\\' && i + 1 < s.size())
        {
            const char n = s[i + 1];
            if (n == 'n' || n == 'r' || n == '\\')
            {
                out += n == 'n' ? '\n' : n == 'r' ? '\r' : '\\';
                ++i;
            }
            else
                out += '\\';  // a lone backslash stands for itself
        }
        else
            out += s[i];
    }
    return out;
}

std::string_view trimView(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// One line of a key file: where it stands in the text (without its line
// end), and, for a value line, its section and name (views into the text).
struct Line
{
    size_t begin = 0, end = 0, next = 0;  // next: where the following line starts
    bool header = false;
    bool value = false;
    std::string_view section, name;
};

// Calls `visit` with every line in order: "[section]" headers and
// "name = ..." value lines; anything else (comments, blank and damaged
// lines) is kept as it is. Nothing is copied: files of megabytes are read
// at every start.
template <class Visit>
void forEachLine(std::string_view text, Visit visit)
{
    std::string_view section;
    for (size_t pos = 0; pos < text.size();)
    {
        Line line;
        line.begin = pos;
        const size_t newline = text.find('\n', pos);
        line.next = newline == std::string_view::npos ? text.size() : newline + 1;
        line.end = newline == std::string_view::npos ? text.size() : newline;
        if (line.end > line.begin && text[line.end - 1] == '\r')
            --line.end;
        pos = line.next;
        const std::string_view raw = text.substr(line.begin, line.end - line.begin);
        const std::string_view trimmed = trimView(raw);
        if (!trimmed.empty() && trimmed[0] != '#')
        {
            if (trimmed.front() == '[' && trimmed.back() == ']')
            {
                section = trimmed.substr(1, trimmed.size() - 2);
                line.header = true;
            }
            else if (const size_t eq = raw.find('='); eq != std::string_view::npos)
            {
                line.name = trimView(raw.substr(0, eq));
                line.value = !line.name.empty();
            }
        }
        line.section = section;
        visit(line);
    }
}

// The typed value of a value line "name = type:text", if it has one.
std::optional<Value> valueOf(std::string_view text, const Line& line)
{
    const std::string_view raw = text.substr(line.begin, line.end - line.begin);
    // A text keeps the blanks at its end; only a number is trimmed.
    std::string_view rest = raw.substr(raw.find('=') + 1);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
    if (rest.size() < 2 || rest[1] != ':' || (rest[0] != 'i' && rest[0] != 's'))
        return std::nullopt;
    const std::string value(rest.substr(2));
    return Value{rest[0], rest[0] == 'i' ? trim(value) : unescape(value)};
}

// The value the text gives `name` in `section`: its last valid line.
std::optional<Value> findValue(std::string_view text, std::string_view section, std::string_view name)
{
    std::optional<Line> last;
    forEachLine(text, [&](const Line& line) {
        if (line.value && line.name == name && line.section == section && valueOf(text, line))
            last = line;
    });
    return last ? valueOf(text, *last) : std::nullopt;
}

std::optional<uint32_t> numberOf(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text.c_str(), &end, 0);
    if (errno || end == text.c_str() || *end || n > 0xFFFFFFFFull || text[0] == '-')
        return std::nullopt;
    return static_cast<uint32_t>(n);
}

bool sameValue(const Value& a, const Value& b)
{
    if (a.type != b.type)
        return false;
    if (a.type == 's')
        return a.text == b.text;
    const std::optional<uint32_t> x = numberOf(a.text), y = numberOf(b.text);
    return x && y ? *x == *y : a.text == b.text;
}

std::string homeConfigDir()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config";
}

// The problems already told, so that each is told once.
std::mutex problemMutex;
ProblemHandler problemHandler = nullptr;
std::set<std::string> toldProblems;

void tellProblem(const Problem& problem)
{
    const std::string message = problem.message();
    ProblemHandler handler;
    {
        std::lock_guard<std::mutex> lock(problemMutex);
        if (!toldProblems.insert(message).second)
            return;
        handler = problemHandler;
    }
    if (handler)
        handler(problem);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

// A key file's text. A missing file is empty; a file that cannot be read or
// is not text (it holds a NUL byte) is unusable, with the reason.
struct FileText
{
    bool exists = false;
    bool usable = true;
    std::string text;
    ProblemReason problem = ProblemReason::CannotBeRead;
    std::string detail;  // for a file that cannot be read
};

FileText readText(const std::string& path)
{
    FileText file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno != ENOENT && errno != ENOTDIR)
        {
            file.exists = true;
            file.usable = false;
            file.problem = ProblemReason::CannotBeRead;
            file.detail = std::strerror(errno);
        }
        return file;
    }
    file.exists = true;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
    {
        ::close(fd);
        file.usable = false;
        file.problem = ProblemReason::IsAFolder;
        return file;
    }
    if (st.st_size > 0)
        file.text.reserve(size_t(st.st_size));
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            file.usable = false;
            file.problem = ProblemReason::CannotBeRead;
            file.detail = std::strerror(errno);
            break;
        }
        if (n == 0)
            break;
        file.text.append(buffer, size_t(n));
    }
    ::close(fd);
    if (file.usable && file.text.find('\0') != std::string::npos)
    {
        file.usable = false;
        file.problem = ProblemReason::NotText;
    }
    if (!file.usable)
        file.text.clear();
    return file;
}

// The user file's text, or nothing after the problem has been told.
std::optional<std::string> userText()
{
    const std::string path = userFilePath();
    FileText file = readText(path);
    if (!file.usable)
    {
        tellProblem({path, file.problem, file.detail});
        return std::nullopt;
    }
    return std::move(file.text);
}

// The value as the program sees it: the user file's over the machine file's.
std::optional<Value> lookup(const std::string& section, const std::string& name)
{
    std::optional<std::string> user = userText();
    if (user)
        if (std::optional<Value> v = findValue(*user, section, name))
            return v;
    // The machine file is the administrator's: whatever is wrong with it is
    // not the user's to hear of, and it is never written.
    const FileText machine = readText(machineFilePath());
    return findValue(machine.text, section, name);
}

bool makeDirs(const std::string& dir)
{
    for (size_t i = 1; i <= dir.size(); ++i)
    {
        if (i == dir.size() || dir[i] == '/')
        {
            const std::string part = dir.substr(0, i);
            // The folder may come to hold the user's paths: only the user reads it.
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write goes to: the user file, or the target of the symbolic
// link(s) it is, so that the link stays a link.
std::string writeTarget(const std::string& path)
{
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops)
    {
        std::vector<char> buffer(4096);
        const ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || size_t(n) >= buffer.size())
            return target;
        const std::string link(buffer.data(), size_t(n));
        target = link[0] == '/' ? link : directoryOf(target) + "/" + link;
    }
    return target;
}

// Writes `text` to a new file beside `path` with the given mode, makes it
// durable and renames it over `path`, so a crash or a full disk leaves
// either the old or the new file, never a part of one.
bool replaceFile(const std::string& path, const std::string& text)
{
    struct stat old{};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // A new file may hold the user's paths: only the user reads it.
    bool ok = ::fchmod(fd, existed ? (old.st_mode & 07777) : 0600) == 0;
    if (existed && ::geteuid() == 0)
        ok = ::fchown(fd, old.st_uid, old.st_gid) == 0 && ok;
    for (size_t done = 0; ok && done < text.size();)
    {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? size_t(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
    {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself becomes durable with the folder.
    const int dir = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
    {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// The change to one value: a new value, or none to remove it.
struct Change
{
    std::string section, name;
    std::optional<Value> value;
};

// The text with the change applied, keeping every other line byte for byte;
// the same text when the value is already as wanted.
std::string applyChange(const std::string& text, const Change& change)
{
    // One pass finds the value's lines (the last is the one that counts when
    // the file is read) and where a new value of the section would go: after
    // its last value, or its header.
    std::vector<Line> named;
    size_t insertAt = std::string::npos;
    bool firstLine = true;
    std::string newline = "\n";
    forEachLine(text, [&](const Line& l) {
        if (firstLine && l.end < l.next && text.compare(l.end, 2, "\r\n") == 0)
            newline = "\r\n";
        firstLine = false;
        if (l.section != change.section)
            return;
        if (l.header || l.value)
            insertAt = l.next;
        if (l.value && l.name == change.name)
            named.push_back(l);
    });

    if (!change.value)
    {
        std::string out;
        out.reserve(text.size());
        size_t from = 0;
        for (const Line& l : named)
        {
            out.append(text, from, l.begin - from);
            from = l.next;
        }
        out.append(text, from, std::string::npos);
        return out;
    }

    const Value& value = *change.value;
    const std::string written = std::string(1, value.type) + ':' + escape(value.text);
    // The value's last line is replaced, whatever type it held, keeping its
    // name and blanks.
    if (!named.empty())
    {
        const Line& l = named.back();
        if (const std::optional<Value> old = valueOf(text, l); old && sameValue(*old, value))
            return text;
        const size_t eq = text.find('=', l.begin);
        size_t valueStart = eq + 1;
        while (valueStart < l.end && (text[valueStart] == ' ' || text[valueStart] == '\t'))
            ++valueStart;
        std::string out;
        out.reserve(text.size() + written.size());
        out.append(text, 0, valueStart);
        out += written;
        out.append(text, l.end, std::string::npos);
        return out;
    }

    const std::string line = change.name + " = " + written + newline;
    std::string out = text;
    if (insertAt != std::string::npos)
    {
        if (insertAt == text.size() && !text.empty() && text.back() != '\n')
            out += newline, ++insertAt;
        out.insert(insertAt, line);
        return out;
    }
    // A new section at the end, after a blank line.
    if (!out.empty() && out.back() != '\n')
        out += newline;
    const std::string blank = newline + newline;
    if (!out.empty() && (out.size() < blank.size() || out.compare(out.size() - blank.size(), blank.size(), blank) != 0))
        out += newline;
    out += '[' + change.section + ']' + newline + line;
    return out;
}

// Applies one change to the user file: nothing is written when the file
// already says so, and a file that cannot be read or is not text is never
// replaced.
bool updateUserFile(const Change& change)
{
    const std::optional<std::string> text = userText();
    if (!text)
        return false;
    const std::string changed = applyChange(*text, change);
    if (changed == *text)
        return true;
    const std::string target = writeTarget(userFilePath());
    if (!makeDirs(directoryOf(target)))
        return false;
    return replaceFile(target, changed);
}
}

std::string Problem::message() const
{
    std::string why;
    switch (reason)
    {
    case ProblemReason::CannotBeRead:
        why = "it cannot be read (" + detail + ")";
        break;
    case ProblemReason::IsAFolder:
        why = "it is a folder";
        break;
    case ProblemReason::NotText:
        why = "it is not a text file (it holds a NUL byte)";
        break;
    }
    return "The configuration file \"" + path + "\" was left alone and the default settings are used: " + why + ".";
}

ProblemHandler setProblemHandler(ProblemHandler handler)
{
    std::lock_guard<std::mutex> lock(problemMutex);
    const ProblemHandler previous = problemHandler;
    problemHandler = handler;
    return previous;
}

std::string userFilePath()
{
    return homeConfigDir() + "/" + FILE_NAME;
}

std::string machineFilePath()
{
    std::string dirs;
    if (const char* env = std::getenv("XDG_CONFIG_DIRS"); env && *env)
        dirs = env;
    else
        dirs = "/etc/xdg";
    return dirs.substr(0, dirs.find(':')) + "/" + FILE_NAME;
}

std::optional<uint32_t> readInt(const std::string& section, const std::string& name)
{
    const std::optional<Value> v = lookup(section, name);
    if (!v || v->type != 'i')
        return std::nullopt;
    return numberOf(v->text);
}

std::optional<std::string> readString(const std::string& section, const std::string& name)
{
    const std::optional<Value> v = lookup(section, name);
    if (!v || v->type != 's')
        return std::nullopt;
    return v->text;
}

bool writeInt(const std::string& section, const std::string& name, uint32_t value)
{
    return updateUserFile(Change{section, name, Value{'i', std::to_string(value)}});
}

bool writeString(const std::string& section, const std::string& name, const std::string& value)
{
    return updateUserFile(Change{section, name, Value{'s', value}});
}

bool remove(const std::string& section, const std::string& name)
{
    return updateUserFile(Change{section, name, std::nullopt});
}
}
