#include "platform/resources/Payload.h"

#include "platform/resources/Resources.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace resources
{
namespace
{
constexpr char kMagic[8] = {'G', 'L', 'I', 'M', 'P', 'A', 'Y', '1'};
constexpr uint64_t kMinRecord = 1 + 1 + 2 + 8 + 8;

uint64_t load(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

void store(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i));
}

bool refuse(std::string* error, const char* why)
{
    if (error)
        *error = std::string("damaged payload: ") + why;
    return false;
}
}

bool readPayloadDirectory(const uint8_t* file, uint64_t fileSize, std::vector<PayloadItem>* items,
                          uint64_t* payloadStart, std::string* error)
{
    items->clear();
    if (fileSize < kPayloadFooterSize || std::memcmp(file + fileSize - 8, kMagic, 8) != 0)
        return true;
    const uint8_t* footer = file + fileSize - kPayloadFooterSize;
    const uint64_t start = load(footer, 8);
    const uint64_t directorySize = load(footer + 8, 4);
    const uint64_t count = load(footer + 12, 4);
    const uint64_t limit = fileSize - kPayloadFooterSize;
    if (directorySize > limit || start > limit - directorySize)
        return refuse(error, "the directory lies outside the file");
    const uint64_t directoryStart = limit - directorySize;
    const uint64_t blobSpace = directoryStart - start;
    if (count > directorySize / kMinRecord)
        return refuse(error, "the record count does not fit the directory");
    const uint8_t* p = file + directoryStart;
    const uint8_t* end = p + directorySize;
    std::vector<PayloadItem> found;
    for (uint64_t i = 0; i < count; ++i)
    {
        if (end - p < 1 || p[0] == 0 || uint64_t(end - p) < p[0] + kMinRecord - 1)
            return refuse(error, "a directory record is truncated");
        PayloadItem item;
        item.type.assign(reinterpret_cast<const char*>(p + 1), p[0]);
        p += 1 + p[0];
        item.id = static_cast<uint16_t>(load(p, 2));
        item.offset = load(p + 2, 8);
        item.size = load(p + 10, 8);
        p += 18;
        if (item.offset > blobSpace || item.size > blobSpace - item.offset)
            return refuse(error, "a blob lies outside the payload");
        found.push_back(std::move(item));
    }
    if (p != end)
        return refuse(error, "the directory size does not match its records");
    *items = std::move(found);
    if (payloadStart)
        *payloadStart = start;
    return true;
}

std::string makePayloadTail(uint64_t programSize, const std::vector<PayloadItem>& items)
{
    std::string out;
    for (const PayloadItem& item : items)
    {
        const std::string type = item.type.substr(0, 255);
        out += static_cast<char>(type.size());
        out += type;
        store(out, item.id, 2);
        store(out, item.offset, 8);
        store(out, item.size, 8);
    }
    const uint64_t directorySize = out.size();
    store(out, programSize, 8);
    store(out, directorySize, 4);
    store(out, items.size(), 4);
    out.append(kMagic, 8);
    return out;
}

std::string makePayload(uint64_t programSize, const std::vector<PayloadBlob>& blobs)
{
    std::string out;
    std::vector<PayloadItem> items;
    for (const PayloadBlob& blob : blobs)
    {
        items.push_back({blob.type, blob.id, out.size(), blob.bytes.size()});
        out += blob.bytes;
    }
    return out + makePayloadTail(programSize, items);
}

bool loadPayload(const char* path, std::string* error)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = std::string("cannot read ") + path;
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size < kPayloadFooterSize)
    {
        ::close(fd);
        return true;
    }
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
    {
        if (error)
            *error = std::string("cannot map ") + path;
        return false;
    }
    const uint8_t* file = static_cast<const uint8_t*>(mapped);
    std::vector<PayloadItem> items;
    uint64_t start = 0;
    std::string problem;
    const bool ok = readPayloadDirectory(file, size, &items, &start, &problem);
    if (!ok || items.empty())
    {
        munmap(mapped, size);
        if (!ok && error)
            *error = path + (": " + problem);
        return ok;
    }
    // The mapping stays for the rest of the run: the registered blobs point into it.
    for (const PayloadItem& item : items)
        add(item.type.c_str(), item.id, file + start + item.offset, static_cast<size_t>(item.size));
    return true;
}

bool loadOwnPayload(std::string* error)
{
    return loadPayload("/proc/self/exe", error);
}
}
