#pragma once

#include "foundation/ArchiveFile.h"
#include "foundation/ByteBuffer.h"
#include "foundation/File.h"

#include <memory>
#include <string>
#include <vector>

// Writes SARC archives (layout 1: absolute offsets, table at the end)
// through another `File`, normally a `DiskFile`. It is a `File` itself:
// `create` starts an entry, `write` fills it, `close` packs it (transform,
// ranking, range coding) and appends it, and `finish` writes the table.
//
// The archive is built under the name with ".part" appended and renamed
// over the real name only by a successful `finish`, so neither a crash nor
// a failed write leaves a half-written archive, and appending never puts
// the old archive at risk. The writer reports nothing itself; `error` says
// what failed.
class ArchiveWriter : public File
{
public:
    explicit ArchiveWriter(File* target);
    ~ArchiveWriter() override;

    // Starts a new archive, or appends to an existing layout-1 archive of
    // that name (keeping its version word).
    bool openArchive(const char* name, uint16_t id = 0, uint8_t flagByte = 0);
    // Starts the archive `name` as a copy of the layout-1 archive `source`
    // that takes new entries; `source` itself is left as it is.
    bool openCopy(const char* source, const char* name);
    // Writes the table and the header's count and table offset, and puts the
    // archive in place. False when any write failed; the old archive (if
    // any) is then unchanged.
    bool finish();
    const std::string& error() const { return shared->problem; }
    // Whether `finish` waits for the archive to reach the disk before it
    // takes the real name (on by default; a scratch archive can do without).
    void setDurable(bool durable) { shared->durable = durable; }
    const std::vector<ArchiveEntry>& entryList() const { return shared->entries; }

    File* clone() const override;
    bool exists(const char*) override { return false; }
    bool open(const char*) override { return false; }
    // Starts an entry; one that was created and not closed is discarded.
    bool create(const char* name) override;
    // Packs the entry and appends it; it replaces an entry of the same name
    // (as the reader compares names). False without a name (the entry stays
    // open) or when it could not be written (the entry is dropped).
    bool close() override;
    uint32_t read(void*, uint32_t) override { return 0; }
    uint32_t write(const void* data, uint32_t count) override;
    bool seek(uint32_t position) override;
    bool skip(int32_t delta) override;
    uint32_t tell() override { return static_cast<uint32_t>(buffer.position); }

    // State shared by a writer and its clones.
    struct Shared
    {
        ~Shared();
        // Drops an unfinished archive: closes and removes the part file.
        void abandon();

        std::unique_ptr<File> target;
        std::vector<ArchiveEntry> entries;
        std::string archiveName;  // the name the finished archive gets
        std::string partName;     // the name it is written under
        bool writing = false;
        bool durable = true;
        std::string problem;
    };

    std::shared_ptr<Shared> shared;
    ByteBuffer buffer;
    std::string entryName;

private:
    ArchiveWriter() = default;
    bool fail(const std::string& why);
    bool startAppend(const char* name);
    void resetEntry();
};
