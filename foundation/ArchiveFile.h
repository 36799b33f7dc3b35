#pragma once

#include "foundation/ByteBuffer.h"
#include "foundation/File.h"

#include <memory>
#include <string>
#include <vector>

// One record of a SARC archive's entry table.
struct ArchiveEntry
{
    enum : uint8_t
    {
        RANGE_CODED = 0x1,  // the stored bytes are range-coded
        TRANSFORMED = 0x2,  // transformed and ranked; a u32 primary index follows the stored bytes
    };
    static constexpr int kMaxName = 254;

    std::string name;  // at most 254 bytes, separators '\'
    uint8_t flags = 0;
    uint32_t offset = 0;
    uint32_t storedSize = 0;
    uint32_t unpackedSize = 0;
};

// SARC archives: "SARC", a version word (bits 24-31 the layout 0 or 1,
// bits 16-23 a flag byte, bits 0-15 an id), the entry count and, in layout
// 1, the offset of the entry table. Layout 0 keeps the table after the
// header with entry offsets relative to the table's end; layout 1 keeps it
// where the header points with absolute offsets. All little-endian.
//
// `ArchiveFile` reads entries of an archive through another `File` and is a
// `File` itself: names are looked up without regard to ASCII case, with '/'
// and '\' alike, and a name that is not in the archive is read as a loose
// file through the underlying stream. Every field of the archive is checked
// against the file before use; a damaged archive or entry is refused with a
// clear message, never trusted.
class ArchiveFile : public File
{
public:
    // Largest entry this reader unpacks.
    static constexpr uint32_t kMaxEntrySize = 0x40000000u;

    explicit ArchiveFile(File* base);
    ~ArchiveFile() override;

    // Reads the header and the table of the archive `name` on the base
    // stream. False when it is missing, not an archive or damaged; `error`
    // then says why (nothing is reported: the caller knows what the archive
    // is for).
    bool openArchive(const char* name);
    bool archiveOpen() const { return tableLoaded; }
    const std::string& error() const { return lastProblem; }

    File* clone() const override;
    bool exists(const char* name) override;
    bool open(const char* name) override;
    bool create(const char*) override { return false; }
    bool close() override;
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void*, uint32_t) override { return 0; }
    bool seek(uint32_t position) override;
    bool skip(int32_t delta) override;
    uint32_t tell() override { return position; }

    // Unpacks one entry of the table into `out`. False when it is damaged.
    bool unpack(const ArchiveEntry& entry, ByteBuffer& out);

    std::unique_ptr<File> base;
    std::string archiveName;
    uint32_t versionWord = 0;
    int32_t entryCount = 0;
    std::vector<ArchiveEntry> entries;
    uint32_t dataBase = 0;
    ByteBuffer buffer;
    uint32_t position = 0;

private:
    bool fail(const std::string& why);
    bool readBase(void* to, uint32_t count);
    bool readTable(uint32_t tableStart, uint32_t tableLimit);
    const ArchiveEntry* findEntry(const std::string& name) const;
    bool openLoose(const std::string& name);

    bool tableLoaded = false;
    std::string lastProblem;
};

// The name as archives store it: '/' turned into '\'.
std::string archiveEntryName(const char* name);
// Whether two stored names name one entry as the reader looks names up
// (without regard to ASCII case).
bool sameArchiveEntryName(const std::string& a, const std::string& b);
// One key for every name under which the reader finds the same entry ('/'
// or '\', any ASCII case): what a file used by many names is remembered by.
std::string archiveEntryKey(const char* name);
