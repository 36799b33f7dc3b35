#include "TestSupport.h"
#include "foundation/ArchiveFile.h"
#include "foundation/ResourceFile.h"
#include "platform/resources/Payload.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
std::string readEntry(ArchiveFile& a, const std::string& name)
{
    if (!a.open(name.c_str()))
        return "<missing>";
    std::string s(a.size, '\0');
    a.read(s.data(), a.size);
    return s;
}
}

TEST(ResourceArchive, OpensFromTheExecutableWithItsKey)
{
    resources::Blob key;
    ASSERT_TRUE(resources::find("SARKEY", 132, &key));
    ASSERT_EQ(key.size, 8u);
    ResourceFile resource("SARFILE", 132);
    ASSERT_TRUE(resource.found());
    ArchiveFile archive(&resource);
    EXPECT_FALSE(ArchiveFile(&resource).openArchive("0000000000000000")) << "only the key opens it";
    ASSERT_TRUE(archive.openArchive(ResourceFile::keyName(key.data).c_str())) << archive.error();

    // Every file of the source folder and every file the build makes for
    // it is in it, byte for byte.
    int files = 0;
    for (const std::filesystem::path dir : {RESOURCE_ARCHIVE_DIR, GENERATED_ARCHIVE_DIR})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        {
            if (!entry.is_regular_file())
                continue;
            ++files;
            const std::string name = std::filesystem::relative(entry.path(), dir).generic_string();
            EXPECT_EQ(readEntry(archive, name), readWholeFile(entry.path())) << name;
        }
    EXPECT_GE(files, 2);
    EXPECT_EQ(archive.entryCount, files);
    for (const char* name : {"small.bmp", "loading.jpg", "logo.jpg", "logo_alpha.bmp", "url.bmp", "font.lwo"})
        EXPECT_NE(readEntry(archive, name), "<missing>") << name;
}

TEST(Payload, RoundTripsThroughAnAppendedFile)
{
    TempDir dir;
    const std::string program = "\x7f" "ELF pretend program bytes";
    const std::string payload = resources::makePayload(
        program.size(), {{"PAYTEST", 1, "first blob"}, {"PAYTEST", 2, ""}, {"OTHER", 65535, std::string(1000, 'x')}});
    const std::string path = dir.write("player", program + payload);
    std::string error;
    ASSERT_TRUE(resources::loadPayload(path.c_str(), &error)) << error;
    resources::Blob blob;
    ASSERT_TRUE(resources::find("PAYTEST", 1, &blob));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.data), blob.size), "first blob");
    ASSERT_TRUE(resources::find("PAYTEST", 2, &blob));
    EXPECT_EQ(blob.size, 0u);
    ASSERT_TRUE(resources::find("OTHER", 65535, &blob));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.data), blob.size), std::string(1000, 'x'));

    // A program without a payload (this test program) has nothing to load.
    EXPECT_TRUE(resources::loadOwnPayload(&error)) << error;
    EXPECT_FALSE(resources::loadPayload((dir / "missing").c_str(), &error));
}

TEST(Payload, DamagedDirectoriesAreRefused)
{
    const std::string program(100, 'p');
    const std::string good =
        program + resources::makePayload(program.size(), {{"A", 1, "alpha"}, {"BETA", 2, std::string(300, 'b')}});
    auto check = [&](const std::string& file, const std::string& what) {
        std::vector<resources::PayloadItem> items;
        uint64_t start = 0;
        std::string error;
        const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
        if (!resources::readPayloadDirectory(bytes, file.size(), &items, &start, &error))
        {
            EXPECT_FALSE(error.empty()) << what;
            EXPECT_TRUE(items.empty()) << what;
            return;
        }
        for (const resources::PayloadItem& item : items)
            EXPECT_LE(start + item.offset + item.size, file.size()) << what;
    };
    for (size_t cut = 0; cut < good.size(); ++cut)
        check(good.substr(0, cut), "cut " + std::to_string(cut));
    const size_t tail = good.size() - 60;  // the directory and footer
    for (size_t bit = tail * 8; bit < good.size() * 8 - 64; ++bit)
    {
        std::string flipped = good;
        flipped[bit / 8] ^= static_cast<char>(1 << (bit % 8));
        check(flipped, "bit " + std::to_string(bit));
    }
    std::string huge = good;
    huge.replace(huge.size() - 24, 8, std::string(8, '\xff'));
    std::vector<resources::PayloadItem> items;
    std::string error;
    EXPECT_FALSE(resources::readPayloadDirectory(reinterpret_cast<const uint8_t*>(huge.data()), huge.size(), &items,
                                                 nullptr, &error));
}
