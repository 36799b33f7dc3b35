/*
 * Builds an archive in a ".part" file and moves it into place once it is complete. openArchive or
 * openCopy starts the part file, create and write gather one entry in memory, and close packs it
 * and appends it to the data. finish then writes the entry table behind the data, fills in the
 * header and renames the file. Clones share the target, the entry list and the state of the
 * archive, but each gathers its own entry.
 */
#include "foundation/ArchiveWriter.h"

#include "foundation/Bwt.h"
#include "foundation/DiskFile.h"
#include "foundation/Mtf.h"
#include "foundation/RangeCoder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{
// Ranks the transformed bytes into `ranks` on a second thread while the
// range coder codes the ranks into `coded` right behind it. False when a
// buffer cannot be had.
bool rankAndCode(const ByteBuffer& bytes, ByteBuffer& ranks, ByteBuffer& coded)
{
    const int32_t n = std::max(bytes.size, 0);
    if (!ranks.resize(n))
        return false;
    ranks.position = 0;
    // How many ranks from the start are complete; the coder must not read beyond this count.
    std::atomic<int32_t> ready{0};
    auto rank = [&ready, n, from = bytes.data, to = ranks.data] {
        // Pieces large enough that telling the coder costs nothing.
        constexpr int32_t kPiece = 1 << 16;
        Mtf::Encoder mtf;
        for (int32_t at = 0; at < n; at += kPiece)
        {
            // The last piece may be short: 150000 bytes go as 65536, 65536 and 18928.
            const int32_t count = std::min(kPiece, n - at);
            mtf.encode(from + at, to + at, size_t(count));
            // Stored after the piece is written, with release order, so a coder that acquires the
            // count also sees the ranks it covers.
            ready.store(at + count, std::memory_order_release);
            ready.notify_all();
        }
    };
    std::thread ranker;
    try
    {
        ranker = std::thread(rank);
    }
    catch (const std::system_error&)
    {
        rank();  // without a thread, the ranking comes first
    }
    bool ok = true;
    try
    {
        RangeEncoder::encode(ranks, coded, ready);
    }
    catch (const RangeEncoder::Error&)
    {
        // The exception is held here so that the join below still runs: the ranking thread uses
        // locals of this function, and destroying a joinable std::thread ends the program.
        ok = false;
    }
    if (ranker.joinable())
        ranker.join();
    return ok;
}

// fsync works on the file and not on the descriptor that wrote it, so opening it again by path is
// enough. The writer must have closed the file first, so that no data is left in its own buffers.
bool syncToDisk(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// Least significant byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01.
void store32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool write32(File& f, uint32_t v)
{
    uint8_t b[4];
    store32(b, v);
    return f.write(b, 4) == 4;
}

// For the system calls that take a path directly instead of going through the target stream.
std::string diskPath(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// The file an archive name stands for on a disk target: an existing archive
// where the search path and the case-blind name mapping find it, so that
// appending replaces that very file; a new one with its folders mapped.
std::string placeOf(File* target, const char* name)
{
    // A target of another kind has no search path to ask, so the name is used unchanged.
    const DiskFile* disk = dynamic_cast<const DiskFile*>(target);
    if (!disk)
        return name;
    const std::string found = disk->find(name);
    return found.empty() ? DiskFile::mapName(name) : found;
}
}

// Runs when the last writer sharing this state goes, so destroying one clone does not discard an
// archive that others are still writing.
ArchiveWriter::Shared::~Shared()
{
    abandon();
}

void ArchiveWriter::Shared::abandon()
{
    // An archive that was never finished leaves nothing behind.
    if (writing && target)
    {
        target->close();
        std::remove(diskPath(partName).c_str());
    }
    // Clearing this makes a second call, such as the one from the destructor, leave the disk
    // alone.
    writing = false;
    entries.clear();
}

ArchiveWriter::ArchiveWriter(File* target) : shared(std::make_shared<Shared>())
{
    shared->target.reset(target ? target->clone() : nullptr);
}

ArchiveWriter::~ArchiveWriter() = default;

bool ArchiveWriter::fail(const std::string& why)
{
    shared->problem = why;
    return false;
}

// The copy adds to the same archive but starts with no entry of its own. The caller owns it.
File* ArchiveWriter::clone() const
{
    ArchiveWriter* copy = new ArchiveWriter();
    copy->shared = shared;
    return copy;
}

// Appends when the archive already exists. In that case id and flagByte go unused, because the old
// header is copied with its version word.
bool ArchiveWriter::openArchive(const char* name, uint16_t id, uint8_t flagByte)
{
    File* target = shared->target.get();
    if (!target || !name || !*name)
        return fail("no archive name");
    if (shared->writing)
        return fail("an archive is already being written");
    shared->archiveName = placeOf(target, name);
    // The part file lies next to the archive, so the final rename stays within one folder.
    shared->partName = shared->archiveName + ".part";
    shared->entries.clear();
    if (target->exists(shared->archiveName.c_str()))
        return startAppend(shared->archiveName.c_str());
    if (!target->create(shared->partName.c_str()))
        return fail("cannot create \"" + shared->partName + "\"");
    // Set as soon as the part file exists, since abandon removes the file only while this is true.
    shared->writing = true;
    uint8_t header[16] = {'S', 'A', 'R', 'C'};
    // Packs the id, the flag byte and layout 1: id 5 with flag byte 2 gives 0x01020005. The entry
    // count and table offset behind it stay 0 until finish.
    store32(header + 4, uint32_t(id) | uint32_t(flagByte) << 16 | 1u << 24);
    if (target->write(header, 16) != 16)
    {
        shared->abandon();
        return fail("cannot write the archive header");
    }
    return true;
}

// Starts from the contents of source but writes to name. An archive already at name is replaced by
// finish, and its entries are not merged in.
bool ArchiveWriter::openCopy(const char* source, const char* name)
{
    File* target = shared->target.get();
    if (!target || !source || !*source || !name || !*name)
        return fail("no archive name");
    if (shared->writing)
        return fail("an archive is already being written");
    shared->archiveName = placeOf(target, name);
    shared->partName = shared->archiveName + ".part";
    shared->entries.clear();
    return startAppend(source);
}

// Expects archiveName and partName to be set. On success the target stands where the old table
// began, so the next entry overwrites nothing that is still needed.
bool ArchiveWriter::startAppend(const char* name)
{
    File* target = shared->target.get();
    ArchiveFile old(target);
    if (!old.openArchive(name))
        return fail("cannot append to \"" + std::string(name) + "\": " + old.error());
    // The offsets of layout 1 are absolute and stay valid when the data is copied to the same
    // positions.
    if ((old.versionWord >> 24) != 1)
        return fail("cannot append to \"" + std::string(name) + "\": only layout-1 archives take new entries");
    uint8_t header[16];
    // The table offset is read again here because ArchiveFile does not keep it.
    if (!old.base->seek(0) || old.base->read(header, 16) != 16)
        return fail("cannot read \"" + std::string(name) + "\"");
    const uint32_t tableOffset = uint32_t(header[12]) | uint32_t(header[13]) << 8 | uint32_t(header[14]) << 16 |
                                 uint32_t(header[15]) << 24;
    if (tableOffset < 16)
        return fail("cannot append to \"" + std::string(name) + "\": it was never finished");
    if (!target->create(shared->partName.c_str()))
        return fail("cannot create \"" + shared->partName + "\"");
    shared->writing = true;
    // Copy everything before the old table; new entries follow it.
    std::vector<uint8_t> chunk(1 << 20);
    // Goes in pieces of 1 MiB at most: an offset of 2.5 MiB takes two full pieces and a half one.
    // The header is copied along, old count and table offset included, until finish overwrites
    // those.
    for (uint32_t at = 0; at < tableOffset;)
    {
        const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(chunk.size()), tableOffset - at);
        if (!old.base->seek(at) || old.base->read(chunk.data(), n) != n || target->write(chunk.data(), n) != n)
        {
            shared->abandon();
            return fail("cannot copy \"" + std::string(name) + "\"");
        }
        at += n;
    }
    shared->entries = old.entries;
    return true;
}

void ArchiveWriter::resetEntry()
{
    entryName.clear();
    buffer.clear();
    size = 0;
}

bool ArchiveWriter::create(const char* name)
{
    // Drops whatever an unclosed earlier entry had gathered. The archive itself is not touched
    // before close.
    resetEntry();
    entryName = name ? name : "";
    return true;
}

uint32_t ArchiveWriter::write(const void* data, uint32_t count)
{
    if (count > INT32_MAX || !buffer.write(data, static_cast<int32_t>(count)))
        return 0;
    // Follows the length of the buffer and not the position, so rewriting earlier bytes after a
    // seek does not shorten the entry.
    size = static_cast<uint32_t>(buffer.size);
    return count;
}

bool ArchiveWriter::seek(uint32_t to)
{
    if (to > INT32_MAX)
        return false;
    buffer.position = static_cast<int32_t>(to);
    return true;
}

bool ArchiveWriter::skip(int32_t delta)
{
    const int64_t to = int64_t(buffer.position) + delta;
    // A target outside the range is refused and the position kept, unlike in ArchiveFile, which
    // clamps.
    if (to < 0 || to > INT32_MAX)
        return false;
    buffer.position = static_cast<int32_t>(to);
    return true;
}

bool ArchiveWriter::close()
{
    // Also catches a second close in a row, as resetEntry clears the name.
    if (entryName.empty())
        return fail("the entry has no name");
    File* target = shared->target.get();
    if (!shared->writing)
    {
        resetEntry();
        return fail("no archive is open");
    }
    ArchiveEntry e;
    e.name = archiveEntryName(entryName.c_str()).substr(0, ArchiveEntry::kMaxName);
    e.flags = ArchiveEntry::RANGE_CODED | ArchiveEntry::TRANSFORMED;
    // Relies on the target standing at the end of the data; entries are written one after another
    // with no seek between them.
    e.offset = target->tell();
    // Taken now because buffer is reused for the ranks below.
    e.unpackedSize = static_cast<uint32_t>(buffer.size);

    ByteBuffer scratch;
    // A negative result means the transform failed; otherwise it is the primary index the reader
    // needs to undo it.
    const int32_t primary = Bwt::forward(buffer, scratch);
    ByteBuffer coded;
    const bool packed = primary >= 0 && rankAndCode(scratch, buffer, coded);
    if (!packed)
    {
        resetEntry();
        return fail("out of memory packing \"" + e.name + "\"");
    }
    // Store whichever of the ranked and the coded bytes is shorter.
    const ByteBuffer& stored = coded.size < buffer.size ? coded : buffer;
    // Comparing addresses tells which buffer was chosen. On equal sizes the plain ranks win, which
    // spares the reader the range decoding.
    if (&stored == &buffer)
        e.flags = ArchiveEntry::TRANSFORMED;
    e.storedSize = static_cast<uint32_t>(stored.size);
    // Offsets are 32-bit in the table, so the entry and its 4-byte index must end within that
    // range.
    if (uint64_t(e.offset) + e.storedSize + 4 > 0xFFFFFFFFu)
    {
        resetEntry();
        return fail("the archive would exceed 4 GiB");
    }
    const bool written =
        target->write(stored.data, e.storedSize) == e.storedSize && write32(*target, static_cast<uint32_t>(primary));
    // Not earlier, because stored may refer to buffer.
    resetEntry();
    if (!written)
        return fail("cannot write entry \"" + e.name + "\"");
    // The reader takes the first entry of a name, so a new entry replaces an
    // old one of the same name instead of hiding behind it.
    std::erase_if(shared->entries, [&](const ArchiveEntry& old) { return sameArchiveEntryName(old.name, e.name); });
    // Only the record of a replaced entry is gone; its packed bytes stay in the file.
    shared->entries.push_back(std::move(e));
    return true;
}

bool ArchiveWriter::finish()
{
    File* target = shared->target.get();
    if (!shared->writing)
        return fail("no archive is open");
    const uint32_t tableOffset = target->tell();
    bool ok = true;
    for (const ArchiveEntry& e : shared->entries)
    {
        // Room for the longest record: a 254-byte name with its length byte, flags and three u32.
        uint8_t record[ArchiveEntry::kMaxName + 14];
        const uint8_t length = static_cast<uint8_t>(std::min<size_t>(e.name.size(), ArchiveEntry::kMaxName));
        record[0] = length;
        std::copy(e.name.begin(), e.name.begin() + length, record + 1);
        record[1 + length] = e.flags;
        store32(record + 2 + length, e.offset);
        store32(record + 6 + length, e.storedSize);
        store32(record + 10 + length, e.unpackedSize);
        ok = ok && target->write(record, 14u + length) == 14u + length;
    }
    // The count at byte 8 and the table offset at byte 12 are adjacent, so one seek serves both.
    // They are written after the table they describe.
    ok = ok && target->seek(8) && write32(*target, static_cast<uint32_t>(shared->entries.size())) &&
         write32(*target, tableOffset);
    // close stands first so that it runs even after a failed write. The file has to be closed
    // before it is synced and renamed.
    ok = target->close() && ok;
    shared->writing = false;
    shared->entries.clear();
    const std::string part = diskPath(shared->partName);
    // The new archive reaches the disk before it replaces the old one, so a
    // power loss cannot leave an empty file in its place.
    if (ok && shared->durable && !syncToDisk(part))
        ok = fail("cannot write \"" + shared->partName + "\" to the disk");
    else if (ok && std::rename(part.c_str(), diskPath(shared->archiveName).c_str()) != 0)
        ok = fail("cannot rename \"" + shared->partName + "\" to \"" + shared->archiveName + "\"");
    else if (!ok)
        fail("cannot write the entry table of \"" + shared->archiveName + "\"");
    // A failure removes the part file and leaves an existing archive as it was. The entry list is
    // already cleared, so writing has to start again from openArchive or openCopy.
    if (!ok)
        std::remove(part.c_str());
    return ok;
}
