#include "render/textures/ImageTexture.h"

#include "ReportCapture.h"
#include "TestSupport.h"
#include "TextureFixtures.h"
#include "foundation/ArchiveFile.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct ImageTextureTest : TextureFixture
{
    TempDir dir;
    DiskFile files{""};

    // A texture bound to `name` in the temporary directory (written from `bytes`).
    std::unique_ptr<ImageTexture> bound(const std::string& name, const std::string& bytes, uint32_t flags = 3)
    {
        const std::string path = dir.write(name, bytes);
        auto t = std::make_unique<ImageTexture>(engine, flags);
        EXPECT_TRUE(t->setFile(path.c_str(), files, false)) << name;
        return t;
    }

    // A texture whose image is given in memory.
    std::unique_ptr<ImageTexture> withImage(int32_t w, int32_t h, const std::vector<uint32_t>& pixels,
                                            uint32_t flags = 3)
    {
        auto t = std::make_unique<ImageTexture>(engine, flags);
        t->name = "made";
        t->image = makeImage(w, h, pixels);
        return t;
    }
};
}

TEST(ImageTextureSize, PowersOfTwoFromAWidthOf128)
{
    struct Case
    {
        int32_t w, h;
        bool keep;
        uint32_t max;
        int32_t tw, th;
    } cases[] = {
        {100, 60, false, 0, 128, 64},    {300, 200, false, 0, 512, 256}, {64, 64, false, 0, 128, 64},
        {1, 1, false, 0, 128, 1},        {129, 129, false, 0, 256, 256}, {100, 60, true, 0, 100, 60},
        {3000, 700, false, 2048, 2048, 1024}, {3000, 700, true, 2048, 2048, 700},
    };
    for (const Case& c : cases)
    {
        int32_t w = 0, h = 0;
        ImageTexture::textureSize(c.w, c.h, c.keep, c.max, c.max, &w, &h);
        EXPECT_EQ(w, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.th) << c.w << "x" << c.h;
    }
}

TEST_F(ImageTextureTest, ImagesGetTheTableSizeUnlessTheyMayKeepTheirs)
{
    struct Case
    {
        int32_t w, h;
        uint32_t flags;
        int32_t tw, th;
    } cases[] = {
        {100, 60, 3, 128, 64},
        {300, 200, 3, 512, 256},
        {64, 64, 3, 128, 64},
        {100, 60, 3 | TEXTURE_NON_POW2, 100, 60},
    };
    for (const Case& c : cases)
    {
        auto t = bound("i" + std::to_string(c.w) + "_" + std::to_string(c.flags) + ".bmp",
                       makeGreyBmp(c.w, c.h, [](int32_t x, int32_t) { return x; }), c.flags);
        t->load();
        ASSERT_NE(t->getPrimaryTexture(), nullptr);
        EXPECT_EQ(t->width, c.tw);
        EXPECT_EQ(t->height, c.th);
        EXPECT_EQ(t->getPrimaryTexture()->levelWidth(0), uint32_t(c.tw));
        EXPECT_EQ(t->getPrimaryTexture()->levelHeight(0), uint32_t(c.th));
    }
}

TEST_F(ImageTextureTest, PixelsAreSampledNearestLowerAndRowsKeepTheirOrder)
{
    // 64 × 2 image: column x has grey 4x in the top row, 4x + 1 below.
    auto t = bound("sampled.bmp", makeGreyBmp(64, 2, [](int32_t x, int32_t y) { return 4 * x + y; }));
    t->load();
    const std::vector<uint32_t> texels = level0(*t);
    ASSERT_EQ(texels.size(), 128u * 2u);
    EXPECT_EQ(texels[0], 0xFF000000u);
    EXPECT_EQ(texels[1], 0xFF000000u);  // every column twice
    EXPECT_EQ(texels[3], 0xFF040404u);
    EXPECT_EQ(texels[127], 0xFFFCFCFCu);
    EXPECT_EQ(texels[128 + 3], 0xFF050505u);
}

TEST_F(ImageTextureTest, AlphaRules)
{
    const std::vector<uint32_t> colour = {0x80102030, 0x40405060, 0x00708090, 0xFFA0B0C0};

    // The image's alpha is kept, or replaced by 255 in alpha mode 1.
    auto keep = withImage(2, 2, colour);
    keep->load();
    std::vector<uint32_t> texels = level0(*keep);
    EXPECT_EQ(texels[0], 0x80102030u);
    EXPECT_EQ(texels[128], 0x00708090u);
    auto opaque = withImage(2, 2, colour);
    opaque->alphaMode = 1;
    opaque->load();
    texels = level0(*opaque);
    EXPECT_EQ(texels[0], 0xFF102030u);
    EXPECT_EQ(texels[127], 0xFF405060u);

    // Alpha-only: inverted intensity in alpha, no colour.
    auto alphaOnly = withImage(2, 2, colour, 3 | TEXTURE_ALPHA_ONLY);
    alphaOnly->load();
    texels = level0(*alphaOnly);
    EXPECT_EQ(texels[0] >> 24, 255u - (0x10 + 0x20 + 0x30) / 3);
    EXPECT_EQ(texels[0] & 0xFFFFFF, 0u);
    EXPECT_EQ(texels[255] >> 24, 255u - (0xA0 + 0xB0 + 0xC0) / 3);

    // An alpha image: its intensity masks the colour image's alpha. The
    // alpha image is 4 × 4, so it is read at positions scaled to its size.
    auto mask = withImage(4, 4,
                          {0xFF0C0C0C, 0, 0xFF101010, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0xFF606060, 0, 0, 0, 0, 0});
    mask->load();
    auto masked = withImage(2, 2, colour);
    masked->alphaTexture = mask.get();
    masked->alphaMode = 1;
    masked->load();
    EXPECT_EQ(masked->alphaMode, 0);
    texels = level0(*masked);
    EXPECT_EQ(texels[0], 0x00102030u | ((0x80u & 0x0C) << 24));
    EXPECT_EQ(texels[127], 0x00405060u | ((0x40u & 0x10) << 24));
    EXPECT_EQ(texels[128], 0x00708090u);
    EXPECT_EQ(texels[255], 0x60A0B0C0u);
}

TEST_F(ImageTextureTest, LogoWithAlphaImageFromFiles)
{
    ReportCapture capture(REPORT_LOAD);
    // Colour from the JPEG, alpha from the BMP's intensity (a left-to-right ramp).
    auto alpha = bound("logo_alpha.bmp", makeGreyBmp(8, 8, [](int32_t x, int32_t) { return x * 32; }));
    auto logo = bound("logo.jpg", imageFixture("colour_baseline.jpg"));
    logo->alphaTexture = alpha.get();
    logo->load();
    ASSERT_NE(logo->getPrimaryTexture(), nullptr);
    EXPECT_TRUE(ReportCapture::shown().empty());
    const Image& source = *logo->getImage();
    const std::vector<uint32_t> texels = level0(*logo);
    EXPECT_EQ(texels[0] & 0xFFFFFF, source.pixels()[0] & 0xFFFFFF);
    EXPECT_EQ(texels[0] >> 24, 0u);
    const size_t right = size_t(logo->width - 1);
    EXPECT_EQ(texels[right] >> 24, 7u * 32u);
}

TEST_F(ImageTextureTest, MissingImagesAreReported)
{
    ReportCapture capture(REPORT_LOAD, true);
    ImageTexture none(engine);
    EXPECT_FALSE(none.setFile((dir / "absent.jpg").c_str(), files, true));
    none.load();
    EXPECT_EQ(none.getPrimaryTexture(), nullptr);
    EXPECT_EQ(std::string(lastError.c_str()), "Missing texture \"" + dir / "absent.jpg" + "\" !!!\n");

    ImageTexture noAlpha(engine);
    noAlpha.name = "alpha.bmp";
    auto t = withImage(2, 1, {0x80FFFFFF, 0x80FFFFFF});
    t->alphaTexture = &noAlpha;
    t->load();
    EXPECT_EQ(std::string(lastError.c_str()), "Missing alpha texture \"alpha.bmp\" !!!\n");
    // Loading went on without the alpha.
    ASSERT_NE(t->getPrimaryTexture(), nullptr);
    EXPECT_EQ(level0(*t)[0], 0x80FFFFFFu);
}

// One report per missing or damaged picture, however often it is loaded:
// a picture that does not decode is told by its decoder, with the cause.
TEST_F(ImageTextureTest, AMissingOrDamagedPictureIsReportedOnce)
{
    const std::string bmp = makeGreyBmp(8, 8, [](int32_t x, int32_t) { return x; });
    struct Case
    {
        const char* name;
        std::string bytes;  // none: the file is not there
        std::string report;
    } cases[] = {
        {"absent.jpg", "", "Missing texture \"" + dir / "absent.jpg" + "\" !!!\n"},
        {"cut.bmp", bmp.substr(0, bmp.size() / 2), "loadBMP: Truncated BMP file\n\"" + dir / "cut.bmp" + "\"\n"},
        {"noise.jpg", "no picture", ""},
        {"kind.png", "a picture of a kind that is not read", "Missing texture \"" + dir / "kind.png" + "\" !!!\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty())
            dir.write(c.name, c.bytes);
        ReportCapture capture(REPORT_LOAD);
        ImageTexture t(engine);
        EXPECT_FALSE(t.setFile((dir / c.name).c_str(), files, false));
        t.load();
        t.load();
        EXPECT_EQ(t.getPrimaryTexture(), nullptr);
        ASSERT_EQ(ReportCapture::shown().size(), 1u);
        if (!c.report.empty())
            EXPECT_EQ(ReportCapture::shown()[0].message, c.report);
        else
            EXPECT_EQ(ReportCapture::shown()[0].message.find("JPEG: "), 0u) << ReportCapture::shown()[0].message;
    }
}

TEST_F(ImageTextureTest, DdsCompanionIsPreferred)
{
    std::vector<uint32_t> pixels(8 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t(i) * 0x030201u;
    dir.write("wall.jpg.dds", makeDds(8, 4, pixels));
    auto t = bound("wall.jpg", "not a picture at all");
    EXPECT_NE(t->ddsData, nullptr);
    EXPECT_EQ(t->getImage(), nullptr);
    t->load();
    ASSERT_NE(t->getPrimaryTexture(), nullptr);
    EXPECT_EQ(t->width, 8);
    EXPECT_EQ(t->height, 4);
    EXPECT_EQ(t->levels, 4u);
    EXPECT_EQ(level0(*t), pixels);

    // The clone shares the file's bytes.
    std::unique_ptr<Texture> copy(t->clone());
    EXPECT_EQ(static_cast<ImageTexture*>(copy.get())->ddsData, t->ddsData);
    EXPECT_EQ(t->ddsData->refCount, 2);
}

TEST_F(ImageTextureTest, DamagedDdsIsReportedAndLeavesNoTexture)
{
    ReportCapture capture(REPORT_LOAD, true);
    const std::string good = makeDds(8, 4, std::vector<uint32_t>(32, 0xFF336699));
    int reported = 0;
    // A name of its own for each copy: a refused file is not read again in the run.
    int copy = 0;
    for (const std::string& damaged : damagedCopies(good))
    {
        const std::string name = "d" + std::to_string(copy++) + ".bmp";
        dir.write(name + ".dds", damaged);
        ImageTexture t(engine);
        ASSERT_TRUE(t.setFile((dir / name).c_str(), files, false));
        lastError = "";
        t.load();
        if (!t.getPrimaryTexture())
        {
            ++reported;
            EXPECT_EQ(std::string(lastError.c_str()),
                      "Loading texture \"" + dir / name + "\" from .dds-file failed!!!\n");
            // Another texture of the file (another meta's) says nothing more.
            ImageTexture again(engine);
            ASSERT_TRUE(again.setFile((dir / name).c_str(), files, false));
            lastError = "";
            again.load();
            EXPECT_EQ(again.getPrimaryTexture(), nullptr);
            EXPECT_EQ(std::string(lastError.c_str()), "");
        }
    }
    EXPECT_GT(reported, 0);
}

TEST_F(ImageTextureTest, DamagedImagesOfEveryKindFailCleanly)
{
    ReportCapture capture(REPORT_LOAD, true);
    const struct
    {
        const char* name;
        std::string bytes;
    } kinds[] = {
        {"damaged.bmp", makeGreyBmp(20, 9, [](int32_t x, int32_t y) { return x * y; })},
        {"damaged.jpg", imageFixture("colour_baseline.jpg")},
        {"damagedgrey.jpg", imageFixture("grey_progressive.jpg")},
    };
    // A name of its own for each copy: a picture that did not decode is not
    // read again in the run.
    int copy = 0;
    for (const auto& kind : kinds)
    {
        ASSERT_FALSE(kind.bytes.empty());
        for (const std::string& damaged : damagedCopies(kind.bytes))
        {
            const std::string path = dir.write(std::to_string(copy++) + kind.name, damaged);
            ImageTexture t(engine);
            if (t.setFile(path.c_str(), files, true))
            {
                t.load();
                ASSERT_NE(t.getPrimaryTexture(), nullptr);
                EXPECT_EQ(t.getPrimaryTexture()->levelHeight(0) >= uint32_t(t.getImage()->height) ||
                              t.getImage()->height > int32_t(engine->caps.maxTextureHeight),
                          true);
            }
            else
            {
                t.load();
                EXPECT_EQ(t.getPrimaryTexture(), nullptr);
            }
        }
    }
}

TEST_F(ImageTextureTest, TexturesLoadFromInsideAnArchive)
{
    const std::string bmp = makeGreyBmp(16, 16, [](int32_t x, int32_t y) { return x * 16 + y; });
    std::vector<uint32_t> ddsPixels(4 * 4, 0xFF224466);
    {
        ArchiveWriter writer(&files);
        ASSERT_TRUE(writer.openArchive((dir / "demo.sar").c_str()));
        const auto add = [&](const char* name, const std::string& bytes) {
            ASSERT_TRUE(writer.create(name));
            ASSERT_EQ(writer.write(bytes.data(), uint32_t(bytes.size())), uint32_t(bytes.size()));
            ASSERT_TRUE(writer.close()) << writer.error();
        };
        add("textures\\floor.bmp", bmp);
        add("textures\\sky.jpg.dds", makeDds(4, 4, ddsPixels));
        ASSERT_TRUE(writer.finish()) << writer.error();
    }
    ArchiveFile archive(&files);
    ASSERT_TRUE(archive.openArchive((dir / "demo.sar").c_str())) << archive.error();

    // A picture without a ".dds" companion loads without any report: the
    // companion is looked for, not opened blindly (the archive reports every
    // name it cannot open).
    ReportCapture capture(REPORT_LOAD);
    ImageTexture floor(engine);
    ASSERT_TRUE(floor.setFile("textures/floor.bmp", archive, false));
    floor.load();
    EXPECT_TRUE(ReportCapture::shown().empty()) << ReportCapture::shown()[0].message;
    ASSERT_NE(floor.getPrimaryTexture(), nullptr);
    EXPECT_EQ(floor.width, 128);
    EXPECT_EQ(floor.height, 16);
    const std::vector<uint32_t> texels = level0(floor);
    EXPECT_EQ(texels[0], 0xFF000000u);
    EXPECT_EQ(texels[127 + 128 * 15], 0xFFFFFFFFu);
    EXPECT_EQ(texels[16 + 128 * 3], 0xFF232323u);

    ImageTexture sky(engine);
    ASSERT_TRUE(sky.setFile("textures/sky.jpg", archive, false));
    sky.load();
    ASSERT_NE(sky.getPrimaryTexture(), nullptr);
    EXPECT_EQ(level0(sky), ddsPixels);
}
