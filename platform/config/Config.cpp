#include "platform/config/Config.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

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
using Section = std::map<std::string, Value>;
using Store = std::map<std::string, Section>;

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

// Lines "[section]" and "name = type:text"; anything else is ignored.
void parseInto(const std::string& path, Store& store)
{
    std::ifstream in(path);
    if (!in)
        return;
    std::string raw, section;
    while (std::getline(in, raw))
    {
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']')
        {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t eq = raw.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string name = trim(raw.substr(0, eq));
        // A text keeps the blanks at its end; only a number is trimmed.
        std::string rest = raw.substr(eq + 1);
        rest.erase(0, std::min(rest.size(), rest.find_first_not_of(" \t")));
        if (rest.size() < 2 || rest[1] != ':' || (rest[0] != 'i' && rest[0] != 's'))
            continue;
        const std::string text = rest.substr(2);
        store[section][name] = Value{rest[0], rest[0] == 'i' ? trim(text) : unescape(text)};
    }
}

std::string homeConfigDir()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config";
}

Store loadAll()
{
    Store store;
    parseInto(machineFilePath(), store);
    parseInto(userFilePath(), store);
    return store;
}

const Value* find(const Store& store, const std::string& section, const std::string& name)
{
    auto s = store.find(section);
    if (s == store.end())
        return nullptr;
    auto v = s->second.find(name);
    return v == s->second.end() ? nullptr : &v->second;
}

bool makeDirs(const std::string& dir)
{
    for (size_t i = 1; i <= dir.size(); ++i)
    {
        if (i == dir.size() || dir[i] == '/')
        {
            const std::string part = dir.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

// Writes all of `text` to a new file and makes it durable before the
// caller renames it into place.
bool writeDurably(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();)
    {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? size_t(n) : 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

// Rewrites the user file with one change applied: a new file beside it,
// then a rename, so a crash leaves either the old or the new file. A user
// file that exists but cannot be read is left alone rather than replaced by
// one holding only the change.
template <class Change>
bool updateUserFile(Change change)
{
    Store store;
    const std::string path = userFilePath();
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), R_OK) != 0)
        return false;
    parseInto(path, store);
    change(store);
    if (!makeDirs(homeConfigDir()))
        return false;
    std::ostringstream out;
    for (const auto& [section, values] : store)
    {
        if (values.empty())
            continue;
        out << '[' << section << "]\n";
        for (const auto& [name, value] : values)
            out << name << " = " << value.type << ':' << escape(value.text) << '\n';
        out << '\n';
    }
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    if (!writeDurably(temp, out.str()) || std::rename(temp.c_str(), path.c_str()) != 0)
    {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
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
    const Store store = loadAll();
    const Value* v = find(store, section, name);
    if (!v || v->type != 'i')
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(v->text.c_str(), &end, 0);
    if (errno || end == v->text.c_str() || *end || n > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<uint32_t>(n);
}

std::optional<std::string> readString(const std::string& section, const std::string& name)
{
    const Store store = loadAll();
    const Value* v = find(store, section, name);
    if (!v || v->type != 's')
        return std::nullopt;
    return v->text;
}

bool writeInt(const std::string& section, const std::string& name, uint32_t value)
{
    return updateUserFile([&](Store& s) { s[section][name] = Value{'i', std::to_string(value)}; });
}

bool writeString(const std::string& section, const std::string& name, const std::string& value)
{
    return updateUserFile([&](Store& s) { s[section][name] = Value{'s', value}; });
}

bool remove(const std::string& section, const std::string& name)
{
    return updateUserFile([&](Store& s) { s[section].erase(name); });
}
}
