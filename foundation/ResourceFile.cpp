#include "foundation/ResourceFile.h"

#include "foundation/Md5.h"
#include "platform/resources/Resources.h"

#include <algorithm>
#include <cstring>

ResourceFile::ResourceFile(const char* type, uint16_t id)
{
    resources::Blob blob;
    if (!resources::find(type, id, &blob) || blob.size > 0xFFFFFFFFu)
        return;
    bytes = blob.data;
    resourceSize = static_cast<uint32_t>(blob.size);
    Md5().hash8(bytes, blob.size, digest);
}

File* ResourceFile::clone() const
{
    ResourceFile* copy = new ResourceFile();
    copy->bytes = bytes;
    copy->resourceSize = resourceSize;
    std::memcpy(copy->digest, digest, sizeof digest);
    return copy;
}

std::string ResourceFile::keyName(const uint8_t key[Md5::KEY_SIZE])
{
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < Md5::KEY_SIZE; ++i)
    {
        s += hex[key[i] >> 4];
        s += hex[key[i] & 15];
    }
    return s;
}

bool ResourceFile::matches(const char* name) const
{
    return bytes && name && keyName(digest) == name;
}

bool ResourceFile::exists(const char* name)
{
    return matches(name);
}

bool ResourceFile::open(const char* name)
{
    if (!matches(name))
        return false;
    isOpen = true;
    position = 0;
    size = resourceSize;
    return true;
}

bool ResourceFile::close()
{
    isOpen = false;
    size = 0;
    position = 0;
    return true;
}

uint32_t ResourceFile::read(void* buffer, uint32_t count)
{
    if (!isOpen)
        return 0;
    const uint32_t n = std::min(count, size - position);
    if (n == 0)
        return 0;
    std::memcpy(buffer, bytes + position, n);
    position += n;
    return n;
}

bool ResourceFile::seek(uint32_t to)
{
    position = std::min(to, size);
    return true;
}

bool ResourceFile::skip(int32_t delta)
{
    const int64_t to = static_cast<int64_t>(position) + delta;
    position = static_cast<uint32_t>(std::clamp<int64_t>(to, 0, size));
    return true;
}
