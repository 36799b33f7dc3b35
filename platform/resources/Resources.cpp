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

void removeAll()
{
    table().clear();
}
}
