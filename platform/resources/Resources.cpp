#include "platform/resources/Resources.h"

#include <map>
#include <string>
#include <utility>

namespace resources
{
namespace
{
std::map<std::pair<std::string, uint16_t>, Blob>& table()
{
    static std::map<std::pair<std::string, uint16_t>, Blob> blobs;
    return blobs;
}

std::map<std::pair<std::string, std::string>, Blob>& namedTable()
{
    static std::map<std::pair<std::string, std::string>, Blob> blobs;
    return blobs;
}

std::string upper(const char* name)
{
    std::string s = name;
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}
}

bool find(const char* type, uint16_t id, Blob* out)
{
    if (!type)
        return false;
    auto it = table().find({type, id});
    if (it == table().end())
        return false;
    *out = it->second;
    return true;
}

void add(const char* type, uint16_t id, const uint8_t* data, size_t size)
{
    table()[{type, id}] = Blob{data, size};
}

bool find(const char* type, const char* name, Blob* out)
{
    if (!type || !name)
        return false;
    auto it = namedTable().find({type, upper(name)});
    if (it == namedTable().end())
        return false;
    *out = it->second;
    return true;
}

void add(const char* type, const char* name, const uint8_t* data, size_t size)
{
    namedTable()[{type, upper(name)}] = Blob{data, size};
}

void removeAll()
{
    table().clear();
    namedTable().clear();
}
}
