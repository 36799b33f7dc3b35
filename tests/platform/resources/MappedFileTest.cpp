/*
 * Maps five kinds of path from a temporary directory, a filled file, an empty one, a missing one,
 * a directory and a pipe, and compares error code, size and data of each mapping with a table.
 */
#include "platform/resources/MappedFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

TEST(MappedFile, MapsARegularFileAndSaysWhyNotAnythingElse)
{
    TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case
    {
        std::string path;
        std::string content;  // of a regular file
        int error;
    } cases[] = {
        {dir.write("bytes", "mapped bytes"), "mapped bytes", 0},
        {dir.write("empty", ""), "", 0},
        {dir / "missing", "", ENOENT},
        {dir.path(), "", EISDIR},
        {pipe, "", EINVAL},  // refused at once: reading it would wait for a writer
    };
    for (const Case& c : cases)
    {
        errno = EACCES;  // left over from before: never the reason given
        const resources::MappedFile file(c.path);
        EXPECT_EQ(file.error(), c.error) << c.path;
        EXPECT_EQ(file.ok(), c.error == 0) << c.path;
        EXPECT_EQ(file.size(), c.content.size()) << c.path;
        // An empty file maps without an error and still has null data, so ok() alone does not
        // allow data() to be read.
        EXPECT_EQ(file.data() != nullptr, !c.content.empty()) << c.path;
        if (file.data())
        {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), file.size()), c.content);
        }
    }
}
