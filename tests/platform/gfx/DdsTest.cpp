#include "GfxFixture.h"

#include "platform/gfx/DdsFile.h"
#include "platform/gfx/PixelFormat.h"
#include "platform/gfx/TextureLoader.h"

#include <cstring>

using namespace gfx;

namespace
{
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A DDS file: header, then the given level data.
std::vector<uint8_t> ddsFile(uint32_t width, uint32_t height, uint32_t mips, uint32_t pfFlags, uint32_t fourCC,
                             uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a,
                             const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> f(128, 0);
    std::memcpy(f.data(), "DDS ", 4);
    put32(f, 4, 124);
    put32(f, 8, 0x1007 | (mips > 1 ? 0x20000u : 0u));
    put32(f, 12, height);
    put32(f, 16, width);
    put32(f, 28, mips);
    put32(f, 76, 32);
    put32(f, 80, pfFlags);
    put32(f, 84, fourCC);
    put32(f, 88, bits);
    put32(f, 92, r);
    put32(f, 96, g);
    put32(f, 100, b);
    put32(f, 104, a);
    f.resize(128 + payload.size());
    if (!payload.empty())
        std::memcpy(f.data() + 128, payload.data(), payload.size());
    return f;
}
}

TEST(DdsFile, ReadsFormatsAndLevelsAndRefusesDamage)
{
    // 4 × 4 DXT1 with three levels: 8 bytes each.
    std::vector<uint8_t> blocks(24);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i * 7);
    const std::vector<uint8_t> dxt = ddsFile(4, 4, 3, 0x4, FMT_DXT1, 0, 0, 0, 0, 0, blocks);
    DdsImage image;
    std::string error;
    ASSERT_TRUE(readDds(dxt.data(), dxt.size(), &image, &error)) << error;
    EXPECT_EQ(image.format, uint32_t(FMT_DXT1));
    ASSERT_EQ(image.levels.size(), 3u);
    EXPECT_EQ(image.levels[2], std::vector<uint8_t>(blocks.begin() + 16, blocks.end()));

    // Cut inside the second level: the whole first level stays.
    ASSERT_TRUE(readDds(dxt.data(), dxt.size() - 10, &image, &error));
    EXPECT_EQ(image.levels.size(), 1u);

    struct Bad
    {
        size_t size;
        const char* what;
    } bad[] = {{0, "empty"}, {100, "short header"}, {128 + 4, "top level cut"}};
    for (const Bad& b : bad)
        EXPECT_FALSE(readDds(dxt.data(), b.size, &image, &error)) << b.what;
    std::vector<uint8_t> wrong = dxt;
    wrong[0] = 'X';
    EXPECT_FALSE(readDds(wrong.data(), wrong.size(), &image, &error));
    EXPECT_FALSE(readDds(ddsFile(0, 4, 1, 0x4, FMT_DXT1, 0, 0, 0, 0, 0, blocks).data(), 152, &image, &error));
    EXPECT_FALSE(readDds(ddsFile(4, 4, 1, 0x4, makeFourCC('A', 'T', 'I', '2'), 0, 0, 0, 0, 0, blocks).data(), 152,
                         &image, &error));

    // 24-bit RGB has no format here and becomes A8R8G8B8.
    const std::vector<uint8_t> rgb = ddsFile(2, 1, 1, 0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0, {0x10, 0x20, 0x30, 1, 2, 3});
    ASSERT_TRUE(readDds(rgb.data(), rgb.size(), &image, &error)) << error;
    EXPECT_EQ(image.format, uint32_t(FMT_A8R8G8B8));
    EXPECT_EQ(image.levels[0], (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF, 1, 2, 3, 0xFF}));

    // 16-bit luminance with alpha keeps its bytes as A8L8.
    const std::vector<uint8_t> la = ddsFile(1, 1, 1, 0x20001, 0, 16, 0xFF, 0, 0, 0xFF00, {0x40, 0x80});
    ASSERT_TRUE(readDds(la.data(), la.size(), &image, &error)) << error;
    EXPECT_EQ(image.format, uint32_t(FMT_A8L8));
}

TEST_F(GfxFixture, TexturesComeFromDdsFilesInMemory)
{
    // 4 × 2 A8R8G8B8, one level in the file, full chain asked for.
    std::vector<uint8_t> pixels(32);
    const uint32_t texels[8] = {0xFF000000, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF,
                                0xFF00FF00, 0xFFFF0000, 0x00000000, 0x00000000};
    std::memcpy(pixels.data(), texels, 32);
    const std::vector<uint8_t> file = ddsFile(4, 2, 1, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, pixels);
    ImageInfo info;
    ASSERT_EQ(getImageInfoFromFileInMemory(file.data(), file.size(), &info), OK);
    EXPECT_EQ(info.width, 4u);
    EXPECT_EQ(info.height, 2u);
    EXPECT_EQ(info.mipLevels, 1u);
    EXPECT_EQ(info.format, uint32_t(FMT_A8R8G8B8));

    Texture* t = nullptr;
    ASSERT_EQ(createTextureFromFileInMemoryEx(device, file.data(), file.size(), DEFAULT_VALUE, DEFAULT_VALUE, 0, 0,
                                              FMT_UNKNOWN, POOL_MANAGED, DEFAULT_VALUE, &t),
              OK);
    EXPECT_EQ(t->getLevelCount(), 3u);
    LockedRect lr{};
    t->lockRect(0, &lr, nullptr, LOCK_READONLY);
    EXPECT_EQ(std::memcmp(lr.bits, texels, 16), 0);
    t->unlockRect(0);
    t->lockRect(1, &lr, nullptr, LOCK_READONLY);
    uint32_t level1[2];
    std::memcpy(level1, lr.bits, 8);
    t->unlockRect(1);
    EXPECT_EQ(level1[0], 0xFF404040u);
    t->release();

    // Converted to R5G6B5 and scaled to 8 × 4 with one level.
    ASSERT_EQ(createTextureFromFileInMemoryEx(device, file.data(), file.size(), 8, 4, 1, 0, FMT_R5G6B5, POOL_MANAGED,
                                              TEXF_POINT, &t),
              OK);
    SurfaceDesc desc;
    t->getLevelDesc(0, &desc);
    EXPECT_EQ(desc.width, 8u);
    EXPECT_EQ(desc.format, uint32_t(FMT_R5G6B5));
    t->lockRect(0, &lr, nullptr, LOCK_READONLY);
    uint32_t argb[32];
    decodeImage(FMT_R5G6B5, static_cast<uint8_t*>(lr.bits), uint32_t(lr.pitch), 8, 4, argb);
    t->unlockRect(0);
    EXPECT_EQ(argb[2], 0xFF0000FFu);
    EXPECT_EQ(argb[31], 0xFF000000u);
    t->release();

    const std::vector<uint8_t> cut(file.begin(), file.begin() + 100);
    EXPECT_EQ(createTextureFromFileInMemoryEx(device, cut.data(), cut.size(), 0, 0, 0, 0, FMT_UNKNOWN, POOL_MANAGED,
                                              DEFAULT_VALUE, &t),
              INVALIDCALL);
    EXPECT_EQ(t, nullptr);
}
