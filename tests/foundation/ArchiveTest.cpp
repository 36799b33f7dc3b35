#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/ArchiveFile.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "foundation/RangeCoder.h"
#include "foundation/ResourceFile.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(n);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

std::string str(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

Bytes fromHex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        while (hex[i] == ' ')
            ++i;
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One entry of an archive assembled by hand.
struct RawEntry
{
    std::string name;
    uint8_t flags;
    Bytes stored;
    uint32_t unpacked;
    bool withPrimary = false;
    uint32_t primary = 0;
};

Bytes buildArchive(int layout, const std::vector<RawEntry>& entries)
{
    Bytes data, table;
    for (const RawEntry& e : entries)
    {
        const uint32_t offset = static_cast<uint32_t>(data.size()) + (layout == 1 ? 16 : 0);
        data.insert(data.end(), e.stored.begin(), e.stored.end());
        if (e.withPrimary)
            put32(data, e.primary);
        table.push_back(static_cast<uint8_t>(e.name.size()));
        table.insert(table.end(), e.name.begin(), e.name.end());
        table.push_back(e.flags);
        put32(table, offset);
        put32(table, static_cast<uint32_t>(e.stored.size()));
        put32(table, e.unpacked);
    }
    Bytes out = {'S', 'A', 'R', 'C'};
    put32(out, uint32_t(layout) << 24 | 2);
    put32(out, static_cast<uint32_t>(entries.size()));
    if (layout == 1)
    {
        put32(out, static_cast<uint32_t>(16 + data.size()));
        out.insert(out.end(), data.begin(), data.end());
        out.insert(out.end(), table.begin(), table.end());
    }
    else
    {
        out.insert(out.end(), table.begin(), table.end());
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

// An archive held in memory, read through a compiled-in resource.
class MemoryArchive
{
public:
    explicit MemoryArchive(Bytes bytes) : m_bytes(std::move(bytes))
    {
        resources::add("ARCHTEST", 1, m_bytes.data(), m_bytes.size());
        m_resource = std::make_unique<ResourceFile>("ARCHTEST", 1);
        archive = std::make_unique<ArchiveFile>(m_resource.get());
        opened = archive->openArchive(ResourceFile::keyName(m_resource->digest).c_str());
    }
    ~MemoryArchive() { resources::removeAll(); }

    // The entry's bytes, or nullopt when it does not open.
    std::optional<std::string> read(const char* name)
    {
        if (!archive->open(name))
            return std::nullopt;
        std::string s(archive->size, '\0');
        EXPECT_EQ(archive->read(s.data(), archive->size), archive->size);
        return s;
    }

    std::unique_ptr<ArchiveFile> archive;
    bool opened = false;

private:
    Bytes m_bytes;
    std::unique_ptr<ResourceFile> m_resource;
};

std::string readEntry(ArchiveFile& a, const char* name)
{
    if (!a.open(name))
        return "<missing>";
    std::string s(a.size, '\0');
    a.read(s.data(), a.size);
    return s;
}

struct ArchiveDir : ::testing::Test
{
    TempDir dir;
    std::unique_ptr<WorkingDir> cwd;
    void SetUp() override { cwd = std::make_unique<WorkingDir>(dir.path()); }

    // Writes an archive with the given entries through a fresh writer.
    bool pack(const char* name, const std::vector<std::pair<std::string, std::string>>& entries, uint16_t id = 0)
    {
        DiskFile disk("");
        ArchiveWriter w(&disk);
        if (!w.openArchive(name, id, 0))
            return false;
        for (const auto& [entry, content] : entries)
        {
            w.create(entry.c_str());
            w.write(content.data(), static_cast<uint32_t>(content.size()));
            if (!w.close())
                return false;
        }
        return w.finish();
    }
};
}

TEST_F(ArchiveDir, WritesTheExactBytesOfANewArchive)
{
    ASSERT_TRUE(pack("one.sar", {{"abc", "abc"}}));
    EXPECT_EQ(readWholeFile(dir / "one.sar"),
              str(fromHex("53415243 00000001 01000000 17000000 636263 01000000 03616263 02 10000000 03000000 03000000")));
    DiskFile disk("");
    ArchiveFile a(&disk);
    ASSERT_TRUE(a.openArchive("one.sar"));
    EXPECT_EQ(readEntry(a, "ABC"), "abc");
}

TEST_F(ArchiveDir, EntriesOfEverySizeRoundTrip)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t n : {0, 1, 2, 255, 256, 16127, 16128})
        entries.push_back({"sizes\\" + std::to_string(n) + ".bin", str(randomBytes(n, static_cast<uint32_t>(n)))});
    entries.push_back({"one value.bin", std::string(1 << 20, '\x55')});
    entries.push_back({"random.bin", str(randomBytes(1 << 20, 77))});
    entries.push_back({"Text/Readme.TXT", "hello hello hello hello hello"});
    ASSERT_TRUE(pack("many.sar", entries, 0x1234));

    DiskFile disk("");
    ArchiveFile a(&disk);
    ASSERT_TRUE(a.openArchive("many.sar"));
    EXPECT_EQ(a.versionWord, 0x01001234u);
    ASSERT_EQ(a.entryCount, static_cast<int32_t>(entries.size()));
    for (const auto& [name, content] : entries)
        EXPECT_TRUE(readEntry(a, name.c_str()) == content) << name;
    EXPECT_EQ(a.entries.back().name, "Text\\Readme.TXT") << "the writer stores '/' as '\\'";
    EXPECT_EQ(readEntry(a, "text\\readme.txt"), entries.back().second);
    EXPECT_EQ(a.entries[0].flags, ArchiveEntry::TRANSFORMED) << "an empty entry is stored ranked";
    EXPECT_EQ(a.entries[0].storedSize, 0u);
    EXPECT_EQ(a.entries[7].flags, ArchiveEntry::TRANSFORMED | ArchiveEntry::RANGE_CODED);
    EXPECT_LT(a.entries[7].storedSize, 10000u);

    // A clone reads on its own.
    std::unique_ptr<File> copy(a.clone());
    ASSERT_TRUE(copy->open("random.bin"));
    EXPECT_EQ(copy->size, 1u << 20);
}

TEST_F(ArchiveDir, WriterEdgeCases)
{
    DiskFile disk("");
    ArchiveWriter w(&disk);
    ASSERT_TRUE(w.openArchive("edge.sar"));
    w.create("");
    w.write("kept", 4);
    EXPECT_FALSE(w.close()) << "no name";
    EXPECT_EQ(w.size, 4u) << "the entry stays open";
    w.create(std::string(300, 'n').c_str());
    w.write("long", 4);
    EXPECT_TRUE(w.close());
    w.create("gap");
    w.seek(3);
    w.write("x", 1);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(std::filesystem::exists(dir / "edge.sar")) << "nothing is in place before finish";
    ASSERT_TRUE(w.finish());
    EXPECT_FALSE(std::filesystem::exists(dir / "edge.sar.part"));

    ArchiveFile a(&disk);
    ASSERT_TRUE(a.openArchive("edge.sar"));
    EXPECT_EQ(a.entries[0].name, std::string(254, 'n'));
    EXPECT_EQ(readEntry(a, std::string(254, 'n').c_str()), "long");
    EXPECT_EQ(readEntry(a, "gap"), std::string("\0\0\0x", 4)) << "the gap is zero-filled";
}

TEST_F(ArchiveDir, UnfinishedArchivesLeaveNothingBehind)
{
    {
        DiskFile disk("");
        ArchiveWriter w(&disk);
        ASSERT_TRUE(w.openArchive("never.sar"));
        w.create("a");
        w.write("a", 1);
        w.close();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(ArchiveDir, AppendingKeepsEarlierEntries)
{
    ASSERT_TRUE(pack("grow.sar", {{"first", "one"}, {"second", std::string(5000, 'z')}}, 7));
    const std::string before = readWholeFile(dir / "grow.sar");
    {
        // An append that is never finished leaves the archive as it was.
        DiskFile disk("");
        ArchiveWriter w(&disk);
        ASSERT_TRUE(w.openArchive("grow.sar", 99, 9));
        w.create("lost");
        w.write("x", 1);
        w.close();
    }
    EXPECT_EQ(readWholeFile(dir / "grow.sar"), before);
    ASSERT_TRUE(pack("grow.sar", {{"third", "three"}}, 99));

    DiskFile disk("");
    ArchiveFile a(&disk);
    ASSERT_TRUE(a.openArchive("grow.sar"));
    EXPECT_EQ(a.entryCount, 3);
    EXPECT_EQ(a.versionWord, 0x01000007u) << "the old version word stays";
    EXPECT_EQ(readEntry(a, "first"), "one");
    EXPECT_EQ(readEntry(a, "second"), std::string(5000, 'z'));
    EXPECT_EQ(readEntry(a, "third"), "three");
}

TEST_F(ArchiveDir, ANewEntryReplacesOneOfTheSameName)
{
    ASSERT_TRUE(pack("swap.sar", {{"Data/Tune.ogg", "old"}, {"keep", "k"}}));
    ASSERT_TRUE(pack("swap.sar", {{"data\\TUNE.OGG", "new"}}));
    DiskFile disk("");
    ArchiveFile a(&disk);
    ASSERT_TRUE(a.openArchive("swap.sar"));
    EXPECT_EQ(a.entryCount, 2);
    EXPECT_EQ(readEntry(a, "data/tune.ogg"), "new");
    EXPECT_EQ(readEntry(a, "keep"), "k");
}

TEST_F(ArchiveDir, ACopyTakesNewEntriesAndLeavesItsSourceAlone)
{
    ASSERT_TRUE(pack("source.sar", {{"first", "one"}, {"project.qzp", "stale"}}, 0x5A51));
    const std::string before = readWholeFile(dir / "source.sar");
    DiskFile disk("");
    ArchiveWriter w(&disk);
    w.setDurable(false);
    ASSERT_TRUE(w.openCopy("source.sar", "copy.sar")) << w.error();
    w.create("project.qzp");
    w.write("fresh", 5);
    ASSERT_TRUE(w.close());
    ASSERT_TRUE(w.finish()) << w.error();
    EXPECT_EQ(readWholeFile(dir / "source.sar"), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "copy.sar.part"));
    ArchiveFile a(&disk);
    ASSERT_TRUE(a.openArchive("copy.sar"));
    EXPECT_EQ(a.versionWord, 0x01005A51u);
    EXPECT_EQ(a.entryCount, 2);
    EXPECT_EQ(readEntry(a, "first"), "one");
    EXPECT_EQ(readEntry(a, "project.qzp"), "fresh");
}

TEST_F(ArchiveDir, AppendingUpdatesTheArchiveWhereItWasFound)
{
    // Found through the search path in the parent, or under another case in
    // a sub-folder: the entries go into that file, and no second archive
    // appears beside it.
    ASSERT_TRUE(pack("up.sar", {{"first", "one"}}));
    std::filesystem::create_directory(dir / "sub");
    ASSERT_TRUE(pack("sub/low.sar", {{"first", "one"}}));
    std::filesystem::create_directory(dir / "work");
    WorkingDir inWork(dir / "work");
    struct Case
    {
        const char* searchPath;
        const char* name;
        std::string file;
    } cases[] = {
        {".\\;..\\", "up.sar", dir / "up.sar"},
        {"", "..\\Sub\\LOW.SAR", dir / "sub/low.sar"},
    };
    for (const Case& c : cases)
    {
        DiskFile disk(c.searchPath);
        ArchiveWriter w(&disk);
        ASSERT_TRUE(w.openArchive(c.name)) << c.name << ": " << w.error();
        w.create("second");
        w.write("two", 3);
        ASSERT_TRUE(w.close());
        ASSERT_TRUE(w.finish()) << w.error();

        DiskFile plain("");
        ArchiveFile a(&plain);
        ASSERT_TRUE(a.openArchive(c.file.c_str())) << c.name;
        EXPECT_EQ(a.entryCount, 2) << c.name;
        EXPECT_EQ(readEntry(a, "first"), "one") << c.name;
        EXPECT_EQ(readEntry(a, "second"), "two") << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir / "work"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "sub"), {}), 1);
}

TEST_F(ArchiveDir, RefusesToAppendToLayoutZeroOrDamagedArchives)
{
    const Bytes layout0 = buildArchive(0, {{"a", 0, {'x'}, 1}});
    dir.write("old.sar", str(layout0));
    dir.write("junk.sar", "not an archive at all");
    Bytes unfinished = buildArchive(1, {{"a", 0, {'x'}, 1}});
    unfinished.resize(17);
    std::fill(unfinished.begin() + 8, unfinished.begin() + 16, 0);
    dir.write("unfinished.sar", str(unfinished));
    for (const char* name : {"old.sar", "junk.sar", "unfinished.sar"})
    {
        DiskFile disk("");
        ArchiveWriter w(&disk);
        EXPECT_FALSE(w.openArchive(name)) << name;
        EXPECT_FALSE(w.error().empty());
    }
    EXPECT_EQ(readWholeFile(dir / "old.sar"), str(layout0));
    EXPECT_EQ(readWholeFile(dir / "unfinished.sar"), str(unfinished));
}

TEST(ArchiveFile, ReadsLayoutZeroWithOffsetsAfterTheTable)
{
    // Built as the resource archive is: the first entry at offset 0 after
    // the table, the second 4 bytes after the first's stored bytes.
    const Bytes cab = {99, 98, 99};
    MemoryArchive m(buildArchive(0, {{"shaders\\standard.fx", 2, cab, 3, true, 1},
                                     {"plain.txt", 0, {'h', 'i'}, 2},
                                     {"empty", 2, {}, 0, true, 0}}));
    ASSERT_TRUE(m.opened) << m.archive->error();
    EXPECT_EQ(m.archive->entries[0].offset, 0u);
    EXPECT_EQ(m.archive->entries[1].offset, 7u);
    EXPECT_EQ(m.read("Shaders/Standard.FX"), "abc");
    EXPECT_EQ(m.read("plain.txt"), "hi");
    EXPECT_EQ(m.read("empty"), "");
    EXPECT_FALSE(m.archive->openArchive("again")) << "an archive is already open";
}

TEST(ArchiveFile, OpensAnArchiveWithoutEntries)
{
    for (int layout : {0, 1})
    {
        MemoryArchive m(buildArchive(layout, {}));
        EXPECT_TRUE(m.opened) << layout;
        EXPECT_EQ(m.archive->entryCount, 0);
    }
    // A writer that never finished left its header with count 0 and table
    // offset 0 after the entry data.
    Bytes unfinished = buildArchive(1, {});
    std::fill(unfinished.begin() + 12, unfinished.end(), 0);
    unfinished.insert(unfinished.end(), {1, 2, 3, 4, 5});
    MemoryArchive m(unfinished);
    EXPECT_TRUE(m.opened) << m.archive->error();
    EXPECT_EQ(m.archive->entryCount, 0);
}

TEST(ArchiveFile, DecodesPastTheStoredBytesAsFF)
{
    // Find a text whose coded form ends in 0xFF and store it without that
    // byte, followed by an entry of other bytes: the decoder must see 0xFF
    // at the end, not the next entry's first byte.
    for (uint32_t seed = 0; seed < 20000; ++seed)
    {
        const Bytes text = randomBytes(20 + seed % 50, seed);
        ByteBuffer in, coded;
        in.write(text.data(), static_cast<int32_t>(text.size()));
        RangeEncoder::encode(in, coded);
        if (coded.data[coded.size - 1] != 0xFF)
            continue;
        const Bytes stored(coded.data, coded.data + coded.size - 1);
        MemoryArchive m(buildArchive(1, {{"short", 1, stored, static_cast<uint32_t>(text.size())},
                                         {"next", 0, {0x00, 0x00}, 2}}));
        ASSERT_TRUE(m.opened);
        EXPECT_EQ(m.read("short"), str(text));
        return;
    }
    FAIL() << "no coded stream ending in 0xFF found";
}

TEST(ArchiveFile, UnknownFlagsHideAnEntryAndLooseFilesFillIn)
{
    TempDir dir;
    dir.write("loose.txt", "from disk");
    dir.write("hidden.txt", "disk copy");
    WorkingDir cwd(dir.path());
    MemoryArchive m(buildArchive(1, {{"hidden.txt", 4, {'x'}, 1}}));
    ASSERT_TRUE(m.opened);
    EXPECT_TRUE(m.archive->exists("HIDDEN.TXT")) << "exists does not look at the flags";
    // The resource stream finds no loose files; a disk-based archive does.
    DiskFile disk(".\\;..\\");
    dir.write("a.sar", str(buildArchive(1, {{"hidden.txt", 4, {'x'}, 1}})));
    ArchiveFile a(&disk);
    ASSERT_TRUE(a.openArchive("a.sar"));
    EXPECT_EQ(readEntry(a, "hidden.txt"), "disk copy");
    EXPECT_EQ(readEntry(a, "loose.txt"), "from disk");
    EXPECT_TRUE(a.exists("loose.txt"));

    ReportCapture capture(1);
    EXPECT_FALSE(a.open("missing.txt"));
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].message, "error: \"missing.txt\" not found !!!\n");
    EXPECT_EQ(a.read(nullptr, 10), 0u) << "nothing is open";
}

TEST(ArchiveFile, ReadSeekAndClose)
{
    MemoryArchive m(buildArchive(1, {{"e", 0, {'1', '2', '3', '4'}, 4}}));
    ArchiveFile& a = *m.archive;
    ASSERT_TRUE(a.open("e"));
    char c[8];
    EXPECT_TRUE(a.seek(10));
    EXPECT_EQ(a.tell(), 4u);
    EXPECT_TRUE(a.skip(-3));
    EXPECT_EQ(a.read(c, 8), 3u);
    EXPECT_EQ(std::string(c, 3), "234");
    EXPECT_TRUE(a.close());
    EXPECT_EQ(a.read(c, 8), 0u);
    EXPECT_EQ(a.write(c, 1), 0u);
    EXPECT_FALSE(a.create("x"));
}

TEST(ArchiveFile, RefusesDamagedHeadersAndTables)
{
    const RawEntry ok = {"e", 0, {'a', 'b'}, 2};
    Bytes bigCount = buildArchive(1, {ok});
    bigCount[8] = bigCount[9] = bigCount[10] = bigCount[11] = 0xFF;
    Bytes tableOutside = buildArchive(1, {ok});
    tableOutside[12] = 0xF0;
    Bytes layout2 = buildArchive(1, {ok});
    layout2[7] = 2;
    struct Case
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"wrong magic", fromHex("53415258 00000001 00000000 10000000")},
        {"huge count", bigCount},
        {"table outside", tableOutside},
        {"unknown layout", layout2},
        {"entry outside", buildArchive(1, {{"e", 0, {}, 0}, {"f", 0, {'x'}, 1}})},
    };
    // The last case: make the second entry's size reach past the end.
    Bytes& outside = cases[5].bytes;
    outside[outside.size() - 8] = 0xF0;
    for (const Case& c : cases)
    {
        MemoryArchive m(c.bytes);
        EXPECT_FALSE(m.opened) << c.what;
        EXPECT_FALSE(m.archive->error().empty()) << c.what;
    }
}

TEST(ArchiveFile, DamagedEntriesAreReportedNotTrusted)
{
    const Bytes cab = {99, 98, 99};
    struct Case
    {
        const char* what;
        RawEntry entry;
    } cases[] = {
        {"primary index 0", {"e", 2, cab, 3, true, 0}},
        {"primary index too large", {"e", 2, cab, 3, true, 4}},
        {"huge unpacked size", {"e", 1, {0xb3, 0x61}, 0x7FFFFFFF}},
        {"coded data ends early", {"e", 1, {0xb3, 0xff, 0x00, 0xfe}, 5}},
        {"coded data runs on", {"e", 1, {0xb3, 0x61, 0x01, 0x9d, 0x91, 0xab, 0xe2}, 2}},
    };
    for (const Case& c : cases)
    {
        MemoryArchive m(buildArchive(1, {c.entry}));
        ASSERT_TRUE(m.opened) << c.what;
        ReportCapture capture(1);
        EXPECT_FALSE(m.read("e")) << c.what;
        ASSERT_EQ(ReportCapture::shown().size(), 1u) << c.what;
        EXPECT_NE(ReportCapture::shown()[0].message.find("damaged"), std::string::npos) << c.what;
        EXPECT_EQ(m.archive->size, 0u);
    }
}

TEST_F(ArchiveDir, EveryTruncationAndBitFlipFailsCleanly)
{
    ASSERT_TRUE(pack("small.sar", {{"text", "the quick brown fox jumps over the lazy dog, the lazy dog"},
                                   {"abc", "abc"},
                                   {"zeros", std::string(300, '\0')}}));
    const std::string whole = readWholeFile(dir / "small.sar");
    const std::map<std::string, std::string> content = {
        {"text", "the quick brown fox jumps over the lazy dog, the lazy dog"},
        {"abc", "abc"},
        {"zeros", std::string(300, '\0')}};
    auto check = [&](const Bytes& bytes, const std::string& what) {
        MemoryArchive m(bytes);
        if (!m.opened)
            return;
        for (const ArchiveEntry& e : m.archive->entries)
        {
            auto got = m.read(e.name.c_str());
            // A flip may turn one intact entry into another name; only
            // readable content that claims a known name is compared.
            if (got && e.flags == 3 && content.count(e.name) && *got != content.at(e.name))
                ADD_FAILURE() << what << ": " << e.name << " read wrong content undetected";
        }
    };
    for (size_t cut = 0; cut < whole.size(); ++cut)
        check(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), "cut " + std::to_string(cut));
    for (size_t bit = 0; bit < whole.size() * 8; ++bit)
    {
        Bytes flipped(whole.begin(), whole.end());
        flipped[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        check(flipped, "bit " + std::to_string(bit));
    }
}
