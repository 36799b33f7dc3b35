#include "platform/resources/Payload.h"

#include "platform/resources/MappedFile.h"
#include "platform/resources/Resources.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <memory>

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

bool refuseProgram(std::string* error, const char* why)
{
    if (error)
        *error = std::string("damaged program: ") + why;
    return false;
}

// The end of `size` bytes at `offset`; false when they pass `limit`.
bool rangeEnd(uint64_t offset, uint64_t size, uint64_t limit, uint64_t* end)
{
    if (offset > limit || size > limit - offset)
        return false;
    *end = offset + size;
    return true;
}

// A header record of the file; the file's bytes need not be aligned for it.
template <class T>
T record(const uint8_t* file, uint64_t offset)
{
    T value;
    std::memcpy(&value, file + offset, sizeof value);
    return value;
}

// True when `file` ends with a payload's end marker.
bool endsWithPayload(const uint8_t* file, uint64_t fileSize)
{
    return fileSize >= sizeof kMagic && std::memcmp(file + fileSize - sizeof kMagic, kMagic, sizeof kMagic) == 0;
}

// True when `file` begins as an ELF file of any class or byte order.
bool isElf(const uint8_t* file, uint64_t fileSize)
{
    return fileSize >= SELFMAG && std::memcmp(file, ELFMAG, SELFMAG) == 0;
}

// The mappings whose blobs are registered: they stay for the rest of the run.
std::vector<std::unique_ptr<MappedFile>>& keptFiles()
{
    static std::vector<std::unique_ptr<MappedFile>> files;
    return files;
}
}

bool programExtent(const uint8_t* file, uint64_t fileSize, uint64_t* extent, std::string* error)
{
    if (fileSize < sizeof(Elf64_Ehdr))
        return refuseProgram(error, "it is no ELF64 program");
    const auto header = record<Elf64_Ehdr>(file, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB)
        return refuseProgram(error, "it is no ELF64 program");
    uint64_t end = sizeof(Elf64_Ehdr);
    uint64_t at = 0;
    if (header.e_phnum > 0)
    {
        if (header.e_phentsize < sizeof(Elf64_Phdr) ||
            !rangeEnd(header.e_phoff, uint64_t(header.e_phnum) * header.e_phentsize, fileSize, &at))
            return refuseProgram(error, "its program headers lie outside the file");
        end = std::max(end, at);
        for (uint64_t i = 0; i < header.e_phnum; ++i)
        {
            const auto segment = record<Elf64_Phdr>(file, header.e_phoff + i * header.e_phentsize);
            if (!rangeEnd(segment.p_offset, segment.p_filesz, fileSize, &at))
                return refuseProgram(error, "a segment lies outside the file");
            end = std::max(end, at);
        }
    }
    if (header.e_shoff != 0)
    {
        if (header.e_shentsize < sizeof(Elf64_Shdr) || !rangeEnd(header.e_shoff, header.e_shentsize, fileSize, &at))
            return refuseProgram(error, "its section headers lie outside the file");
        // A count too large for the file header is kept in the first section's size.
        uint64_t count = header.e_shnum;
        if (count == 0)
            count = record<Elf64_Shdr>(file, header.e_shoff).sh_size;
        if (count > fileSize / header.e_shentsize ||
            !rangeEnd(header.e_shoff, count * header.e_shentsize, fileSize, &at))
            return refuseProgram(error, "its section headers lie outside the file");
        end = std::max(end, at);
        for (uint64_t i = 0; i < count; ++i)
        {
            const auto section = record<Elf64_Shdr>(file, header.e_shoff + i * header.e_shentsize);
            if (section.sh_type == SHT_NULL || section.sh_type == SHT_NOBITS)
                continue;
            if (!rangeEnd(section.sh_offset, section.sh_size, fileSize, &at))
                return refuseProgram(error, "a section lies outside the file");
            end = std::max(end, at);
        }
    }
    *extent = end;
    return true;
}

bool readPayloadDirectory(const uint8_t* file, uint64_t fileSize, uint64_t programSize,
                          std::vector<PayloadItem>* items, std::string* error)
{
    items->clear();
    if (programSize > fileSize)
        return refuse(error, "the file ends inside the program");
    if (programSize == fileSize)
        return true;
    if (fileSize - programSize < kPayloadFooterSize || std::memcmp(file + fileSize - 8, kMagic, 8) != 0)
        return refuse(error, "its end marker is missing");
    const uint8_t* footer = file + fileSize - kPayloadFooterSize;
    const uint64_t start = load(footer, 8);
    const uint64_t directorySize = load(footer + 8, 4);
    const uint64_t count = load(footer + 12, 4);
    const uint64_t limit = fileSize - kPayloadFooterSize;
    if (start != programSize)
        return refuse(error, "it does not begin where the program ends");
    if (directorySize > limit - start)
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

bool loadPayload(const char* path, std::string* error, bool* carried)
{
    if (carried)
        *carried = false;
    auto file = std::make_unique<MappedFile>(path);
    uint64_t programSize = 0;
    std::vector<PayloadItem> items;
    std::string problem;
    if (!file->ok())
        problem = std::string("cannot read it: ") + std::strerror(file->error());
    else if (!file->data())
        problem = "damaged program: the file is empty";
    else if (!isElf(file->data(), file->size()) && !endsWithPayload(file->data(), file->size()))
        // No ELF file gives no program end to check a payload against; one
        // that does not end as a payload does carries none.
        return true;
    else if (programExtent(file->data(), file->size(), &programSize, &problem) &&
             readPayloadDirectory(file->data(), file->size(), programSize, &items, &problem))
    {
        if (carried)
            *carried = programSize != file->size();
        for (const PayloadItem& item : items)
            add(item.type.c_str(), item.id, file->data() + programSize + item.offset, size_t(item.size));
        if (!items.empty())
            keptFiles().push_back(std::move(file));
        return true;
    }
    if (error)
        *error = path + (": " + problem);
    return false;
}

bool loadOwnPayload(std::string* error, bool* carried)
{
    return loadPayload("/proc/self/exe", error, carried);
}
}
