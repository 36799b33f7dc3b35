/*
 * Checks how a payload appended to an ELF program is found, loaded and refused. programExtent
 * works out from the headers where the program ends, makePayload builds the bytes that go behind
 * that end, loadPayload reads such a file and makes its blobs available to find, and
 * readPayloadDirectory parses the directory from memory. The tests take programs from
 * elfTestProgram, change or cut them, and expect either an exact result or a refusal with an error
 * text. Loaded blobs are shared by the whole process, so tests that load them also call removeAll.
 */
#include "platform/resources/Payload.h"

#include "TestSupport.h"
#include "platform/resources/ElfTestProgram.h"
#include "platform/resources/MappedFile.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <elf.h>
#include <functional>

namespace
{
// The pointer borrows the string's storage and goes stale when the string grows, so callers finish
// their changes before they ask for it.
const uint8_t* bytesOf(const std::string& file)
{
    return reinterpret_cast<const uint8_t*>(file.data());
}

// Overwrites the bytes of `value` at `offset` of `file`.
template <class T>
void patch(std::string& file, size_t offset, T value)
{
    // memcpy, because `offset` need not be aligned for T. Nothing checks the range: offset plus
    // the size of T must stay within the file. Calls name T so that the width fits the header
    // field; a plain 0 is an int and would overwrite four bytes where e_shnum has two.
    std::memcpy(file.data() + offset, &value, sizeof value);
}

// 64 bytes of file header, 56 of program header and 100 of code put the table at 220, and its
// second record, which describes the code, at 284.
const size_t kSections = sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr) + 100;  // where elfTestProgram(100) puts them
const size_t kSection1 = kSections + sizeof(Elf64_Shdr);
}

TEST(Payload, TheProgramEndsWhereItsElfHeadersSay)
{
    const std::string plain = elfTestProgram(100);
    // 220 + 2 * 64 = 348 bytes. The patches below hit the right fields only while this layout
    // holds.
    ASSERT_EQ(plain.size(), kSections + 2 * sizeof(Elf64_Shdr));
    // Several refused cases use values near 2^64 so that a careless sum wraps: a segment offset of
    // ~0 plus its 220 bytes gives 219, which looks as if it lay inside the file.
    struct Case
    {
        const char* what;
        std::function<void(std::string&)> change;
        uint64_t extent;  // 0: refused
    } cases[] = {
        {"as linked", [](std::string&) {}, plain.size()},
        {"with bytes after it", [](std::string& f) { f += "appended"; }, plain.size()},
        {"a section after the section headers",
         [](std::string& f) {
             // The section now covers bytes 348 to 359, just the twelve appended ones, so the end
             // moves to 360. Its offset is the old size, so it has to be taken before the append.
             patch<uint64_t>(f, kSection1 + offsetof(Elf64_Shdr, sh_offset), f.size());
             patch<uint64_t>(f, kSection1 + offsetof(Elf64_Shdr, sh_size), 12);
             f += "late section";
         },
         plain.size() + 12},
        {"a segment after the section headers",
         [](std::string& f) {
             // The segment starts at offset 0, so its file size is also its end: 353. The last
             // seven of the twelve appended bytes are beyond it and do not count.
             patch<uint64_t>(f, sizeof(Elf64_Ehdr) + offsetof(Elf64_Phdr, p_filesz), f.size() + 5);
             f += "segment tail";
         },
         plain.size() + 5},
        {"a section that takes no room in the file",
         [](std::string& f) {
             // SHT_NOBITS sections occupy no bytes in the file, so even an offset of 2^40 must not
             // move the end.
             patch<uint32_t>(f, kSection1 + offsetof(Elf64_Shdr, sh_type), SHT_NOBITS);
             patch<uint64_t>(f, kSection1 + offsetof(Elf64_Shdr, sh_offset), uint64_t(1) << 40);
         },
         plain.size()},
        {"the section count kept in the first section",
         [](std::string& f) {
             // With e_shnum at 0, ELF keeps the real count in sh_size of section 0. A reader that
             // took the 0 literally would miss the table and end the program at 220.
             patch<uint16_t>(f, offsetof(Elf64_Ehdr, e_shnum), 0);
             patch<uint64_t>(f, kSections + offsetof(Elf64_Shdr, sh_size), 2);
         },
         plain.size()},
        {"no ELF file", [](std::string& f) { f = "\x7f" "ELF pretend program" + std::string(100, 'p'); }, 0},
        {"too short for a header", [](std::string& f) { f.resize(40); }, 0},
        {"32-bit", [](std::string& f) { f[EI_CLASS] = ELFCLASS32; }, 0},
        {"big-endian", [](std::string& f) { f[EI_DATA] = ELFDATA2MSB; }, 0},
        {"cut inside the section headers", [](std::string& f) { f.resize(f.size() - 4); }, 0},
        {"cut inside the code", [](std::string& f) { f.resize(150); }, 0},
        {"program headers past the end",
         [](std::string& f) { patch<uint64_t>(f, offsetof(Elf64_Ehdr, e_phoff), f.size() - 8); }, 0},
        {"program header records too small",
         [](std::string& f) { patch<uint16_t>(f, offsetof(Elf64_Ehdr, e_phentsize), 8); }, 0},
        {"a segment past the end",
         [](std::string& f) { patch<uint64_t>(f, sizeof(Elf64_Ehdr) + offsetof(Elf64_Phdr, p_offset), ~0ull); }, 0},
        {"section headers past the end",
         [](std::string& f) { patch<uint64_t>(f, offsetof(Elf64_Ehdr, e_shoff), ~0ull - 10); }, 0},
        {"section header records too small",
         [](std::string& f) { patch<uint16_t>(f, offsetof(Elf64_Ehdr, e_shentsize), 1); }, 0},
        {"a section count past the file",
         [](std::string& f) {
             // 2^60 records of 64 bytes make 2^66, which is 0 in 64 bits, so a plain product would
             // seem to fit the file.
             patch<uint16_t>(f, offsetof(Elf64_Ehdr, e_shnum), 0);
             patch<uint64_t>(f, kSections + offsetof(Elf64_Shdr, sh_size), uint64_t(1) << 60);
         },
         0},
        {"a section past the end",
         [](std::string& f) { patch<uint64_t>(f, kSection1 + offsetof(Elf64_Shdr, sh_size), ~0ull); }, 0},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case, so that changes do not add up.
        std::string file = plain;
        c.change(file);
        uint64_t extent = 0;
        std::string error;
        const bool read = resources::programExtent(bytesOf(file), file.size(), &extent, &error);
        EXPECT_EQ(read, c.extent != 0) << c.what << ": " << error;
        if (read)
        {
            EXPECT_EQ(extent, c.extent) << c.what;
        }
        else
        {
            // rfind limited to position 0 can match at the start only, which makes this a test for
            // the prefix.
            EXPECT_EQ(error.rfind("damaged program: ", 0), 0u) << c.what << ": " << error;
        }
    }

    // A program as the linker leaves it (this test) has nothing after its end.
    const resources::MappedFile self("/proc/self/exe");
    ASSERT_TRUE(self.ok() && self.data());
    uint64_t extent = 0;
    std::string error;
    ASSERT_TRUE(resources::programExtent(self.data(), self.size(), &extent, &error)) << error;
    EXPECT_EQ(extent, self.size());
}

TEST(Payload, RoundTripsThroughAnAppendedFile)
{
    TempDir dir;
    const std::string program = elfTestProgram(200);
    // The payload is told the size of the program before it, because it is accepted only directly
    // behind a program of that size.
    const std::string payload = resources::makePayload(
        program.size(), {{"PAYTEST", 1, "first blob"}, {"PAYTEST", 2, ""}, {"OTHER", 65535, std::string(1000, 'x')}});
    const std::string path = dir.write("player", program + payload);
    std::string error;
    bool carried = false;
    ASSERT_TRUE(resources::loadPayload(path.c_str(), &error, &carried)) << error;
    EXPECT_TRUE(carried);
    resources::Blob blob;
    ASSERT_TRUE(resources::find("PAYTEST", 1, &blob));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.data), blob.size), "first blob");
    // An empty blob is still found; only the return value of find tells a missing blob from one of
    // size 0.
    ASSERT_TRUE(resources::find("PAYTEST", 2, &blob));
    EXPECT_EQ(blob.size, 0u);
    ASSERT_TRUE(resources::find("OTHER", 65535, &blob));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.data), blob.size), std::string(1000, 'x'));

    // A program without a payload (this test program) has nothing to load.
    EXPECT_TRUE(resources::loadOwnPayload(&error, &carried)) << error;
    // `carried` was true after the load above, so this also shows that the call writes it.
    EXPECT_FALSE(carried);
    EXPECT_FALSE(resources::loadPayload((dir / "missing").c_str(), &error));
    // find takes no file, so blobs left here would show up in later tests.
    resources::removeAll();
}

TEST(Payload, AnythingAfterTheProgramMustBeAWholePayload)
{
    TempDir dir;
    const std::string program = elfTestProgram(100);
    const std::string good =
        program + resources::makePayload(program.size(), {{"WHOLE", 1, std::string(300, 'w')}, {"WHOLE", 2, "key"}});
    // The gap case names 351, where its payload really begins, so only the program's end at 348
    // gives the three stray bytes away. The next case begins at 348 but names 347. "MZ" replaces
    // two bytes without moving anything, so an intact payload still ends that file.
    struct Case
    {
        const char* what;
        std::string file;
    } cases[] = {
        {"the last 4 bytes cut", good.substr(0, good.size() - 4)},
        {"the last byte changed", good.substr(0, good.size() - 1) + char(good.back() ^ 0x5A)},
        {"cut in the middle of the payload", good.substr(0, program.size() + (good.size() - program.size()) / 2)},
        {"one byte after a plain program", program + "x"},
        {"a payload that begins after a gap", program + "gap" + resources::makePayload(program.size() + 3, {})},
        {"a payload that names another program size",
         program + resources::makePayload(program.size() - 1, {{"WHOLE", 1, "w"}})},
        {"no ELF program", "MZ" + good.substr(2)},
        {"an empty file", ""},
    };
    for (const Case& c : cases)
    {
        // Cleared first, so that a blob found below could only come from this case.
        resources::removeAll();
        const std::string path = dir.write("player", c.file);
        std::string error;
        // Starts as true, so the false expected below must be written by loadPayload even when it
        // fails.
        bool carried = true;
        EXPECT_FALSE(resources::loadPayload(path.c_str(), &error, &carried)) << c.what;
        EXPECT_FALSE(carried) << c.what;
        EXPECT_EQ(error.rfind(path + ": damaged ", 0), 0u) << c.what << ": " << error;
        resources::Blob blob;
        EXPECT_FALSE(resources::find("WHOLE", 1, &blob)) << c.what;
    }
    // What ends as no payload does carries nothing: a plain program, or a
    // file that is no ELF file at all, whose end cannot be read.
    for (const std::string& file : {program, std::string("#!/bin/sh\nexec true\n")})
    {
        const std::string path = dir.write("player", file);
        std::string error;
        bool carried = true;
        EXPECT_TRUE(resources::loadPayload(path.c_str(), &error, &carried)) << file << ": " << error;
        EXPECT_FALSE(carried);
    }
}

TEST(Payload, DamagedDirectoriesAreRefused)
{
    const std::string program = elfTestProgram(100);
    const std::string good =
        program + resources::makePayload(program.size(), {{"A", 1, "alpha"}, {"BETA", 2, std::string(300, 'b')}});
    // True when the directory was read; every blob it gives lies in the file.
    auto read = [&](const std::string& file, const std::string& what) {
        // A refusal must leave this empty, so that no caller works with half a directory.
        std::vector<resources::PayloadItem> items;
        std::string error;
        if (!resources::readPayloadDirectory(bytesOf(file), file.size(), program.size(), &items, &error))
        {
            EXPECT_FALSE(error.empty()) << what;
            EXPECT_TRUE(items.empty()) << what;
            return false;
        }
        // Item offsets count from the end of the program, hence the added program size.
        for (const resources::PayloadItem& item : items)
            EXPECT_LE(program.size() + item.offset + item.size, file.size()) << what;
        return true;
    };
    EXPECT_TRUE(read(good, "whole"));
    EXPECT_TRUE(read(program, "no payload"));
    // Tries every length short of the whole file. Only the cut at 348 reads well, since it leaves
    // the bare program; shorter ones end before the program size that is passed in.
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        const bool whole = read(good.substr(0, cut), "cut " + std::to_string(cut));
        EXPECT_EQ(whole, cut == program.size()) << "cut " << cut;
    }
    const size_t tail = good.size() - 60;  // the directory and footer
    // Flips each bit of the tail except in the last eight bytes. The result of read is not
    // checked, since a flip may leave a readable directory; what counts are the expectations
    // inside read.
    for (size_t bit = tail * 8; bit < good.size() * 8 - 64; ++bit)
    {
        std::string flipped = good;
        flipped[bit / 8] ^= static_cast<char>(1 << (bit % 8));
        read(flipped, "bit " + std::to_string(bit));
    }
    std::string huge = good;
    // Eight bytes of all ones are the largest 64-bit number, so a bounds check that adds to it
    // without care would wrap.
    huge.replace(huge.size() - 24, 8, std::string(8, '\xff'));
    EXPECT_FALSE(read(huge, "first blob past the end"));
}
