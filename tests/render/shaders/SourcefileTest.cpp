/*
 * Runs Sourcefile against two file searches: a real directory on disk and a stub whose reads come
 * up short. In the first, text passes from readFile into an EffectCompiler, which fetches includes
 * through the resolver that the same source hands out. Both tests also pin down failure, where the
 * call returns false and leaves the string empty.
 */
#include "render/shaders/Sourcefile.h"

#include "TestSupport.h"
#include "foundation/DiskFile.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A file that claims more bytes than it delivers, as a damaged archive entry may.
class ShortFile : public File
{
public:
    File* clone() const override { return new ShortFile; }
    bool exists(const char*) override { return true; }
    bool open(const char*) override
    {
        size = 10;
        return true;
    }
    bool create(const char*) override { return false; }
    bool close() override
    {
        size = 0;
        return true;
    }
    // A call yields at most 4 bytes, so one request for the 10 that open announces falls short. No
    // position is kept, so repeated calls go on yielding data.
    uint32_t read(void* buffer, uint32_t count) override
    {
        const uint32_t n = count < 4 ? count : 4;
        std::fill_n(static_cast<char*>(buffer), n, 'x');
        return n;
    }
    uint32_t write(const void*, uint32_t) override { return 0; }
    bool seek(uint32_t) override { return false; }
    bool skip(int32_t) override { return false; }
    uint32_t tell() override { return 0; }
};
}

TEST(Sourcefile, ServesEffectsAndIncludesFromTheFileSearch)
{
    TempDir dir;
    dir.write("effects/main.fx", "#include \"shared.fxh\"\nvec4 vshader() { return lift(vec4(0.0)); }\n");
    dir.write("effects/shared.fxh", "vec4 lift(vec4 v) { return v + 1.0; }\n");
    DiskFile search((dir.path() + "/effects/").c_str());
    Sourcefile source(search);
    // The source holds a File of its own, which is how the caller's search can stay closed while
    // effects are read.
    EXPECT_NE(source.file.get(), &search);

    std::string text;
    ASSERT_TRUE(source.readFile("main.fx", &text));
    EXPECT_EQ(text.substr(0, 21), "#include \"shared.fxh\"");
    gfx::EffectCompiler compiler;
    std::string errors;
    EXPECT_TRUE(compiler.load("main.fx", text, source.includeResolver(), &errors)) << errors;

    // A missing include is the compiler's error; the file search is left as it was.
    EXPECT_FALSE(compiler.load("main.fx", "#include \"nowhere.fxh\"\n", source.includeResolver(), &errors));
    EXPECT_NE(errors.find("cannot open include file \"nowhere.fxh\""), std::string::npos) << errors;
    EXPECT_EQ(search.handle, -1);

    EXPECT_FALSE(source.readFile("nowhere.fx", &text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(source.readFile("main.fx", nullptr));
}

TEST(Sourcefile, AFileThatEndsBeforeItsSizeIsNotRead)
{
    ShortFile damaged;
    Sourcefile source(damaged);
    // The old content shows that failure clears the string rather than leaving it untouched.
    std::string text = "old";
    EXPECT_FALSE(source.readFile("standard.fx", &text));
    EXPECT_TRUE(text.empty());
}
