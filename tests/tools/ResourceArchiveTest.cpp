/*
 * Checks that the archive among the test program's resources opens with the key stored beside it
 * and holds exactly the files of two folders. The key and the archive come first, then each file
 * on disk is compared with the entry of the same relative name.
 */
#include "TestSupport.h"
#include "foundation/ArchiveFile.h"
#include "foundation/ResourceFile.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
// `size` belongs to the entry just opened, so open() has to come first. A missing entry gives a
// marker text, which makes the comparison fail under that file's name.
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
    // keyName() gets only the pointer, so the length is settled here.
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
    // Each file was looked up above, so equal counts leave no room for extra entries.
    EXPECT_EQ(archive.entryCount, files);
    for (const char* name : {"small.bmp", "loading.jpg", "logo.jpg", "logo_alpha.bmp", "url.bmp", "font.lwo"})
        EXPECT_NE(readEntry(archive, name), "<missing>") << name;
}
