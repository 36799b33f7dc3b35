#include "TestSupport.h"
#include "foundation/DiskFile.h"
#include "foundation/Md5.h"
#include "foundation/ResourceFile.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace
{
std::string readAll(File& f)
{
    std::string s(f.size, '\0');
    const uint32_t n = f.read(s.data(), f.size);
    s.resize(n);
    return s;
}

// A working directory "work" inside a temp folder whose parent holds files too.
struct SearchFixture : ::testing::Test
{
    TempDir root;
    std::unique_ptr<WorkingDir> cwd;

    void SetUp() override
    {
        root.write("work/here.txt", "here");
        root.write("parent.txt", "parent");
        root.write("work/Textures/Wood.JPG", "wood");
        root.write("work/data/x.bin", "x");
        std::filesystem::create_directories(root / "work/adir");
        cwd = std::make_unique<WorkingDir>(root / "work");
    }
};
}

TEST_F(SearchFixture, SearchPathFindsWorkingDirThenParent)
{
    DiskFile f(".\\;..\\");
    ASSERT_TRUE(f.open("here.txt"));
    EXPECT_EQ(readAll(f), "here");
    EXPECT_TRUE(f.close());
    ASSERT_TRUE(f.open("parent.txt"));
    EXPECT_EQ(readAll(f), "parent");
    f.close();
    EXPECT_FALSE(f.open("missing.txt"));
}

TEST_F(SearchFixture, NamesAreMappedFromWindowsConventions)
{
    struct Case
    {
        const char* name;
        const char* content;
    } cases[] = {
        {"textures\\wood.jpg", "wood"},  // backslashes and case
        {"TEXTURES/WOOD.JPG", "wood"},
        {"C:data\\x.bin", "x"},          // drive prefix dropped for the search
        {"..\\parent.txt", "parent"},
    };
    for (const Case& c : cases)
    {
        DiskFile f(".\\;..\\");
        ASSERT_TRUE(f.open(c.name)) << c.name;
        EXPECT_EQ(readAll(f), c.content) << c.name;
    }
}

TEST_F(SearchFixture, OnlyRegularFilesOpenAndASecondOpenFails)
{
    DiskFile f(".\\;..\\");
    EXPECT_FALSE(f.open("adir"));
    ASSERT_TRUE(f.open("here.txt"));
    EXPECT_FALSE(f.open("parent.txt"));
    EXPECT_EQ(readAll(f), "here") << "the first file stays open";
    EXPECT_FALSE(DiskFile().close());
}

TEST_F(SearchFixture, ExistsUsesTheObjectsOwnPath)
{
    DiskFile onlyHere("");
    EXPECT_FALSE(onlyHere.exists("parent.txt"));
    EXPECT_TRUE(onlyHere.exists("here.txt"));
    DiskFile conventional(".\\;..\\");
    EXPECT_TRUE(conventional.exists("parent.txt"));
    std::unique_ptr<File> copy(conventional.clone());
    EXPECT_TRUE(copy->exists("parent.txt"));
}

TEST(DiskFile, CreateWriteSeekAndReadBack)
{
    TempDir dir;
    const std::string path = dir / "out.bin";
    DiskFile w("");
    ASSERT_TRUE(w.create(path.c_str()));
    EXPECT_EQ(w.write("hello world", 11), 11u);
    EXPECT_EQ(w.size, 11u);
    EXPECT_TRUE(w.close());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IRUSR);
    EXPECT_TRUE(st.st_mode & S_IWUSR);

    DiskFile r("");
    ASSERT_TRUE(r.open(path.c_str()));
    EXPECT_EQ(r.size, 11u);
    EXPECT_TRUE(r.seek(6));
    char buf[8] = {};
    EXPECT_EQ(r.read(buf, 5), 5u);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(r.tell(), 11u);
    EXPECT_TRUE(r.skip(-5));
    EXPECT_EQ(r.tell(), 6u);
    EXPECT_EQ(r.read(buf, 100), 5u) << "a read past the end returns what is left";
}

TEST(ResourceFile, OpensOnlyWithTheFullKey)
{
    static const uint8_t blob[] = {'r', 'e', 's', 'o', 'u', 'r', 'c', 'e'};
    resources::add("TESTRES", 7, blob, sizeof blob);
    uint8_t key[8];
    Md5().hash8(blob, sizeof blob, key);
    const std::string good = ResourceFile::keyName(key);
    std::string halfWrong = good;
    halfWrong[15] = halfWrong[15] == '0' ? '1' : '0';

    ResourceFile f("TESTRES", 7);
    EXPECT_FALSE(f.open("short"));
    EXPECT_FALSE(f.open(halfWrong.c_str()));
    EXPECT_FALSE(f.exists(""));
    EXPECT_TRUE(f.exists(good.c_str()));
    ASSERT_TRUE(f.open(good.c_str()));
    EXPECT_EQ(f.size, 8u);
    char buf[16] = {};
    EXPECT_TRUE(f.seek(5));
    EXPECT_EQ(f.read(buf, 16), 3u);
    EXPECT_STREQ(buf, "rce");
    EXPECT_TRUE(f.seek(100));
    EXPECT_EQ(f.tell(), 8u);
    EXPECT_TRUE(f.skip(-3));
    EXPECT_EQ(f.tell(), 5u);
    EXPECT_EQ(f.write("x", 1), 0u);
    EXPECT_FALSE(f.create("x"));
    EXPECT_TRUE(f.close());
    EXPECT_EQ(f.read(buf, 4), 0u);

    std::unique_ptr<File> copy(f.clone());
    EXPECT_TRUE(copy->open(good.c_str()));
    EXPECT_FALSE(ResourceFile("TESTRES", 8).open(good.c_str())) << "unknown id";
}
