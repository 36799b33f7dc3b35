/*
 * Opens a packed archive, loads its entry table and serves entries as in-memory streams.
 * openArchive reads the header and has readTable check the entry bounds. open then looks a name up
 * and has unpack undo the range coding, ranking and block transform, or falls back to a loose file
 * when the table has no readable match. After that read, seek and skip work on buffer alone and
 * keep position within size. The base stream stays open on the archive from openArchive until
 * destruction, while close drops just the current entry.
 */
#include "foundation/ArchiveFile.h"

#include "foundation/Bwt.h"
#include "foundation/HugePages.h"
#include "foundation/Mtf.h"
#include "foundation/RangeCoder.h"
#include "foundation/Report.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

namespace
{
constexpr uint32_t kMagic = 0x43524153;  // "SARC"
constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kMinRecord = 14;             // length byte, flags, three u32
// 269 bytes, for the longest name a length byte can claim; readTable bounds its single read with
// it.
constexpr uint32_t kMaxRecord = kMinRecord + 255;
// A range-coded symbol costs at least log2(16384 / 16128) bits, so one stored
// byte holds fewer than 360 unpacked ones; larger claims are damage.
constexpr uint64_t kMaxExpansion = 512;

// Assembles the bytes one by one, so neither the host's byte order nor the alignment of p matters:
// 53 41 52 43 becomes 0x43524153.
uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// Range decodes the ranks of a transformed entry into `ranks` (sized to
// `size`) while a second thread turns them back into bytes in `bytes` (the
// same size) right behind the decoder, so the ranking costs no time of its
// own. Whether the decoder ended where `size` says, as RangeDecoder::decode.
bool decodeRanked(ByteBuffer& coded, ByteBuffer& ranks, ByteBuffer& bytes, int32_t size)
{
    // The low bits count the ranks decoded so far and kFinished is a flag above them, so one
    // atomic word carries both.
    std::atomic<uint64_t> progress{0};
    const uint8_t* from = ranks.data;
    uint8_t* to = bytes.data;
    auto follow = [&progress, from, to] {
        Mtf::Decoder mtf;
        uint64_t done = 0;
        for (;;)
        {
            // The whole word is kept because the wait below compares against it: an update that
            // lands between this load and the wait makes the wait return at once.
            const uint64_t state = progress.load(std::memory_order_acquire);
            const uint64_t count = state & (RangeDecoder::kFinished - 1);
            // New ranks are handled before the finished flag is looked at, so a last update that
            // brings both a higher count and the flag loses no bytes.
            if (count > done)
            {
                mtf.decode(from + done, to + done, size_t(count - done));
                done = count;
            }
            else if (state & RangeDecoder::kFinished)
                return;
            else
                progress.wait(state, std::memory_order_acquire);
        }
    };
    std::thread follower;
    try
    {
        follower = std::thread(follow);
    }
    catch (const std::system_error&)
    {
        // Without a thread the ranking follows the decoding instead.
    }
    // The follower returns only once it sees kFinished, so decode has to set it on failure as
    // well, or the join below would hang.
    const bool ended = RangeDecoder::decode(coded, ranks, size, progress);
    if (follower.joinable())
        follower.join();
    else
        follow();
    return ended;
}

// An entry with a flag bit outside the two known ones cannot be unpacked: 0x3 passes, 0x4 does
// not.
bool readable(const ArchiveEntry& e)
{
    return (e.flags & ~(ArchiveEntry::RANGE_CODED | ArchiveEntry::TRANSFORMED)) == 0;
}
}

std::string archiveEntryName(const char* name)
{
    std::string s = name ? name : "";
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

bool sameArchiveEntryName(const std::string& a, const std::string& b)
{
    return equalIgnoringCase(a, b);
}

// Both "Data/A.LWO" and "data\a.lwo" give "data\a.lwo".
std::string archiveEntryKey(const char* name)
{
    std::string key = archiveEntryName(name);
    std::transform(key.begin(), key.end(), key.begin(), lowerAscii);
    return key;
}

// Works on a clone, so the caller keeps ownership of its stream. A null stream leaves base null,
// which the opening and lookup methods check.
ArchiveFile::ArchiveFile(File* from) : base(from ? from->clone() : nullptr)
{
}

ArchiveFile::~ArchiveFile()
{
    if (base && tableLoaded)
        base->close();
}

// Returns false so that callers can record the reason and leave in one statement.
bool ArchiveFile::fail(const std::string& why)
{
    lastProblem = why;
    return false;
}

bool ArchiveFile::openArchive(const char* name)
{
    if (tableLoaded)
        return fail("an archive is already open");
    if (!base || !name || !base->exists(name) || !base->open(name))
        return fail(std::string("cannot open \"") + (name ? name : "") + "\"");
    archiveName = name;
    // From here on a failure closes the base again: it is of no use.
    auto refuse = [&](const std::string& why) {
        base->close();
        archiveName.clear();
        entries.clear();
        versionWord = 0;
        entryCount = 0;
        return fail(why);
    };
    const uint32_t fileSize = base->size;
    uint8_t header[16];
    if (fileSize < kHeaderSize || base->read(header, kHeaderSize) != kHeaderSize)
        return refuse("the archive header is truncated");
    if (load32(header) != kMagic)
        return refuse("not a SARC archive");
    const uint32_t version = load32(header + 4);
    const uint32_t count = load32(header + 8);
    const uint32_t layout = version >> 24;
    uint32_t tableStart = kHeaderSize;
    if (layout == 1)
    {
        // Layout 1 has a 16-byte header; this read continues right behind the first 12 bytes.
        if (fileSize < 16 || base->read(header + 12, 4) != 4)
            return refuse("the archive header is truncated");
        tableStart = load32(header + 12);
        // A writer that never finished leaves count 0 and offset 0: there
        // are no records to find, so the archive opens without entries.
        if (count == 0)
            tableStart = 16;
        if (tableStart < 16 || tableStart > fileSize)
            return refuse("the entry table lies outside the archive");
    }
    else if (layout != 0)
        return refuse("unknown archive layout " + std::to_string(layout));
    // tableStart is known to be at most fileSize here, so the subtraction cannot wrap. With 100
    // bytes and a table at 12, at most 88 / 14 = 6 records fit. The check comes before memory is
    // reserved for the entries.
    if (count > (fileSize - tableStart) / kMinRecord || count > INT32_MAX)
        return refuse("the entry count " + std::to_string(count) + " does not fit the archive");
    // readTable relies on both of these fields, so they are set before the call.
    versionWord = version;
    entryCount = static_cast<int32_t>(count);
    if (!readTable(tableStart, fileSize))
        return refuse(lastProblem);
    // readTable leaves dataBase at the end of the table, which suits layout 0; the offsets of
    // layout 1 are already absolute.
    if (layout == 1)
        dataBase = 0;
    tableLoaded = true;
    lastProblem.clear();
    return true;
}

bool ArchiveFile::readTable(uint32_t tableStart, uint32_t fileSize)
{
    // The table's real length is unknown until its names are walked, so this reads the most it
    // could take, cut off at the end of the file. The 64-bit product keeps a large count from
    // overflowing.
    const uint64_t wanted = std::min<uint64_t>(uint64_t(entryCount) * kMaxRecord, fileSize - tableStart);
    std::vector<uint8_t> table(static_cast<size_t>(wanted));
    if (!base->seek(tableStart) || !readBase(table.data(), static_cast<uint32_t>(wanted)))
        return fail("the entry table cannot be read");
    entries.clear();
    entries.reserve(static_cast<size_t>(entryCount));
    size_t at = 0;
    for (int32_t i = 0; i < entryCount; ++i)
    {
        // The first test guards the read of the length byte in the second. The 13 are the flags
        // and three u32 after the name, so a 5-byte name needs 19 bytes in all.
        if (at + 1 > table.size() || at + 1 + table[at] + 13 > table.size())
            return fail("the entry table is truncated at entry " + std::to_string(i));
        const uint8_t length = table[at++];
        ArchiveEntry e;
        e.name.assign(reinterpret_cast<const char*>(&table[at]), std::min<int>(length, ArchiveEntry::kMaxName));
        // Advances by the full length even when the name was cut to 254 bytes, or the following
        // fields would be read one byte early.
        at += length;
        e.flags = table[at++];
        e.offset = load32(&table[at]);
        e.storedSize = load32(&table[at + 4]);
        e.unpackedSize = load32(&table[at + 8]);
        at += 12;
        entries.push_back(std::move(e));
    }
    // Layout 0 counts offsets from the first byte after the table.
    dataBase = static_cast<uint32_t>(tableStart + at);
    const uint64_t origin = (versionWord >> 24) == 0 ? dataBase : 0;
    for (const ArchiveEntry& e : entries)
    {
        if (!readable(e))
            continue;  // never read, so never trusted either
        // Summed in 64 bits so that huge fields cannot wrap past the check. The 4 is the primary
        // index: origin 100, offset 50 and 20 stored bytes end at 174 when transformed.
        const uint64_t end = origin + e.offset + e.storedSize + (e.flags & ArchiveEntry::TRANSFORMED ? 4 : 0);
        if (end > fileSize)
            return fail("entry \"" + e.name + "\" lies outside the archive");
    }
    return true;
}

// The first readable match wins. The pointer refers into entries and lasts only as long as that
// vector is unchanged.
const ArchiveEntry* ArchiveFile::findEntry(const std::string& name) const
{
    if (!tableLoaded)
        return nullptr;
    for (const ArchiveEntry& e : entries)
        if (readable(e) && equalIgnoringCase(e.name, name))
            return &e;
    return nullptr;
}

bool ArchiveFile::exists(const char* name)
{
    const std::string converted = archiveEntryName(name);
    if (tableLoaded)
        for (const ArchiveEntry& e : entries)
            if (equalIgnoringCase(e.name, converted))
                return true;
    return base && base->exists(converted.c_str());
}

bool ArchiveFile::readBase(void* to, uint32_t count)
{
    // Nothing to read may come with no buffer at all: never pass that on.
    return count == 0 || base->read(to, count) == count;
}

bool ArchiveFile::unpack(const ArchiveEntry& e, ByteBuffer& out)
{
    // For a readable entry from the table this sum fits 32 bits, since readTable checked the
    // entry's end against the file size.
    if (!base->seek(dataBase + e.offset))
        return fail("cannot seek to its data");
    // The limit of 1 GiB also keeps the casts to int32_t below in range.
    if (e.storedSize > kMaxEntrySize)
        return fail("its stored size is too large");
    // A transformed entry's stored or decoded bytes are ranks, which are
    // turned back into bytes into `out` and then transformed back into it.
    const bool transformed = e.flags & ArchiveEntry::TRANSFORMED;
    ByteBuffer ranks;
    // An entry that is not transformed is decoded straight into out, without a second buffer.
    ByteBuffer& decoded = transformed ? ranks : out;
    if (e.flags & ArchiveEntry::RANGE_CODED)
    {
        // Checked before anything is allocated: 100 stored bytes may claim at most 116 * 512 =
        // 59392 unpacked ones.
        if (e.unpackedSize > kMaxEntrySize || e.unpackedSize > (uint64_t(e.storedSize) + 16) * kMaxExpansion)
            return fail("its unpacked size " + std::to_string(e.unpackedSize) + " is impossible");
        const int32_t size = static_cast<int32_t>(e.unpackedSize);
        ByteBuffer coded;
        if (!coded.resize(static_cast<int32_t>(e.storedSize)) || !decoded.resize(size) ||
            (transformed && !out.resize(size)))
            return fail("out of memory");
        adviseHugePages(decoded.data, size_t(std::max(decoded.size, 0)));
        if (transformed)
            adviseHugePages(out.data, size_t(std::max(out.size, 0)));
        if (!readBase(coded.data, e.storedSize))
            return fail("its data cannot be read");
        const bool ended = transformed ? decodeRanked(coded, ranks, out, size)
                                       : RangeDecoder::decode(coded, out, size);
        if (!ended || decoded.size != size)
            return fail("its coded data does not end where its size says");
    }
    else
    {
        // Without range coding there is one decoded byte for each stored byte, so storedSize sets
        // the length.
        if (!decoded.resize(static_cast<int32_t>(e.storedSize)))
            return fail("out of memory");
        if (!readBase(decoded.data, e.storedSize))
            return fail("its data cannot be read");
        if (transformed && !Mtf::decode(ranks, out))
            return fail("out of memory");
    }
    if (transformed)
    {
        uint8_t index[4];
        // No seek is needed, as reading the stored bytes left the base right at the index.
        if (base->read(index, 4) != 4)
            return fail("its primary index cannot be read");
        // The ranks have been used up by now, so their buffer takes the result of the inverse
        // transform and is then swapped into out.
        ranks.clear();
        if (!Bwt::inverseReleasing(out, load32(index), ranks))
            return fail("its transformed data is inconsistent");
        out.swap(ranks);
    }
    out.position = 0;
    return true;
}

// An archive entry takes precedence over a loose file of the same name, and a damaged one fails
// without trying the loose file.
bool ArchiveFile::open(const char* name)
{
    close();
    const std::string converted = archiveEntryName(name);
    if (const ArchiveEntry* e = findEntry(converted))
    {
        if (!unpack(*e, buffer))
        {
            // Drops a partly unpacked result; size and position are still 0 from the close above.
            buffer.clear();
            reportError(REPORT_LOAD,
                        String::format("error: \"%s\" is damaged (%s) !!!\n", converted.c_str(), lastProblem.c_str()));
            return false;
        }
        size = static_cast<uint32_t>(buffer.size);
        position = 0;
        return true;
    }
    if (openLoose(converted))
        return true;
    reportError(REPORT_LOAD, String::format("error: \"%s\" not found !!!\n", converted.c_str()));
    return false;
}

bool ArchiveFile::openLoose(const std::string& name)
{
    if (!base)
        return false;
    // A separate clone reads the loose file, because base has to stay open on the archive.
    std::unique_ptr<File> loose(base->clone());
    if (!loose->open(name.c_str()))
        return false;
    const uint32_t length = loose->size;
    const bool ok = length <= INT32_MAX && buffer.resize(static_cast<int32_t>(length)) &&
                    (length == 0 || loose->read(buffer.data, length) == length);
    loose->close();
    if (!ok)
    {
        buffer.clear();
        return false;
    }
    size = length;
    position = 0;
    return true;
}

bool ArchiveFile::close()
{
    buffer.clear();
    size = 0;
    position = 0;
    return true;
}

uint32_t ArchiveFile::read(void* out, uint32_t count)
{
    // position never exceeds size, so the subtraction cannot wrap. With size 10 and position 8, a
    // request for 5 bytes gets 2.
    const uint32_t n = std::min(count, size - position);
    if (n > 0)
        std::memcpy(out, buffer.data + position, n);
    position += n;
    return n;
}

bool ArchiveFile::seek(uint32_t to)
{
    position = std::min(to, size);
    return true;
}

bool ArchiveFile::skip(int32_t delta)
{
    // Widened to 64 bits so that a step back past the start clamps to 0 instead of wrapping:
    // position 5 with delta -8 gives 0.
    const int64_t to = int64_t(position) + delta;
    position = static_cast<uint32_t>(std::clamp<int64_t>(to, 0, size));
    return true;
}

// The copy opens the archive on its own stream but takes the parsed table over instead of reading
// it again. The current entry is not copied. If the archive cannot be reopened, the copy has no
// table and finds only loose files. The caller owns the result.
File* ArchiveFile::clone() const
{
    ArchiveFile* copy = new ArchiveFile(base.get());
    if (tableLoaded && copy->base && copy->base->open(archiveName.c_str()))
    {
        copy->archiveName = archiveName;
        copy->versionWord = versionWord;
        copy->entryCount = entryCount;
        copy->entries = entries;
        copy->dataBase = dataBase;
        copy->tableLoaded = true;
    }
    return copy;
}
