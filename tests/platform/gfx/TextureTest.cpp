#include "GfxFixture.h"

#include "platform/gfx/ImageCopy.h"
#include "platform/gfx/PixelFormat.h"

#include <cstring>

using namespace gfx;

namespace
{
// Four texels of distinct colours and alphas, one per quadrant of a 4 × 4 image.
uint32_t quadrantColour(uint32_t x, uint32_t y)
{
    static const uint32_t COLOURS[4] = {0xFFFF0000, 0x8000FF00, 0x400000FF, 0xFFFFFFFF};
    return COLOURS[(y / 2) * 2 + x / 2];
}

// Draws a texture over a 4 × 4 pixel square at the origin, one texel per pixel.
void drawTexture(GfxFixture& f, BaseTexture* texture)
{
    Device* d = f.device;
    d->setTexture(0, texture);
    d->setSamplerState(0, SAMP_MINFILTER, TEXF_POINT);
    d->setSamplerState(0, SAMP_MAGFILTER, TEXF_POINT);
    d->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    d->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    f.drawRect(0, 0, 4, 4, 0xFFFFFFFF);
    d->setTexture(0, nullptr);
}
}

TEST_F(GfxFixture, TexturesOfEachFormatReadBackTheColoursWritten)
{
    const uint32_t formats[] = {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5, FMT_A1R5G5B5,
                                FMT_A4R4G4B4, FMT_A8,       FMT_L8,     FMT_A8L8,     FMT_DXT1,
                                FMT_DXT2,     FMT_DXT3,     FMT_DXT4,   FMT_DXT5};
    uint32_t source[16];
    for (uint32_t i = 0; i < 16; ++i)
        source[i] = quadrantColour(i % 4, i / 4);
    for (uint32_t format : formats)
    {
        SCOPED_TRACE(pixelFormatInfo(format)->name);
        Texture* t = nullptr;
        ASSERT_EQ(device->createTexture(4, 4, 1, 0, format, POOL_MANAGED, &t), OK);
        std::vector<uint8_t> bytes(imageSize(format, 4, 4));
        ASSERT_TRUE(encodeImage(format, source, 4, 4, bytes.data(), rowPitch(format, 4)));
        LockedRect lr{};
        ASSERT_EQ(t->lockRect(0, &lr, nullptr, 0), OK);
        ASSERT_EQ(uint32_t(lr.pitch), rowPitch(format, 4));
        std::memcpy(lr.bits, bytes.data(), bytes.size());
        ASSERT_EQ(t->unlockRect(0), OK);

        // The lock hands the same bytes back.
        ASSERT_EQ(t->lockRect(0, &lr, nullptr, LOCK_READONLY), OK);
        EXPECT_EQ(std::memcmp(lr.bits, bytes.data(), bytes.size()), 0);
        t->unlockRect(0);

        // Drawn, each texel shows the colour the format holds (alpha-less
        // formats read opaque; A8 reads black with its alpha).
        uint32_t expected[16];
        decodeImage(format, bytes.data(), rowPitch(format, 4), 4, 4, expected);
        clearAll(0xFF000000);
        // Alpha goes to the frame through blending over black: rgb × alpha.
        device->setRenderState(RS_ALPHABLENDENABLE, 0);
        drawTexture(*this, t);
        read();
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                EXPECT_EQ(rgb(x, y), expected[y * 4 + x] & 0xFFFFFF) << x << "," << y;
        // The alpha channel through a blend of white over black.
        clearAll(0xFF000000);
        device->setRenderState(RS_ALPHABLENDENABLE, 1);
        device->setRenderState(RS_SRCBLEND, BLEND_ZERO);
        device->setRenderState(RS_DESTBLEND, BLEND_SRCALPHA);
        clearAll(0xFFFFFFFF);
        drawTexture(*this, t);
        device->setRenderState(RS_ALPHABLENDENABLE, 0);
        read();
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                EXPECT_NEAR(double(rgb(x, y) & 0xFF), double(expected[y * 4 + x] >> 24), 1.0) << x << "," << y;
        t->release();
    }
}

TEST_F(GfxFixture, RenderTargetTextureIsUprightWhenDrawnAndLocked)
{
    Texture* target = nullptr;
    ASSERT_EQ(device->createTexture(16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &target), OK);
    Surface* level = nullptr;
    Surface* back = nullptr;
    ASSERT_EQ(target->getSurfaceLevel(0, &level), OK);
    ASSERT_EQ(device->getRenderTarget(0, &back), OK);
    ASSERT_EQ(device->setRenderTarget(0, level), OK);
    Viewport v{};
    device->getViewport(&v);
    EXPECT_EQ(v.width, 16u) << "setting a target sets the viewport to it";
    device->clear(0, nullptr, CLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    device->setRenderState(RS_ZENABLE, 0);
    drawRect(0, 0, 16, 8, 0xFFFF0000);  // red top half
    ASSERT_EQ(device->setRenderTarget(0, back), OK);
    device->setRenderState(RS_ZENABLE, 1);

    LockedRect lr{};
    ASSERT_EQ(target->lockRect(0, &lr, nullptr, LOCK_READONLY), OK);
    uint32_t first, last;
    std::memcpy(&first, lr.bits, 4);
    std::memcpy(&last, static_cast<uint8_t*>(lr.bits) + 15 * lr.pitch, 4);
    EXPECT_EQ(first, 0xFFFF0000u) << "row 0 is the top row";
    EXPECT_EQ(last, 0xFF0000FFu);
    target->unlockRect(0);

    clearAll(0xFF000000);
    device->setTexture(0, target);
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    drawRect(0, 0, 32, 32, 0xFFFFFFFF);
    device->setTexture(0, nullptr);
    read();
    EXPECT_EQ(rgb(16, 2), 0xFF0000u) << "the top of the target shows at the top";
    EXPECT_EQ(rgb(16, 30), 0x0000FFu);
    level->release();
    back->release();
    target->release();
}

TEST_F(GfxFixture, CubeFacesAndVolumeSlicesKeepTheirContents)
{
    CubeTexture* cube = nullptr;
    ASSERT_EQ(device->createCubeTexture(8, 0, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &cube), OK);
    EXPECT_EQ(cube->getLevelCount(), 4u);
    for (uint32_t face = 0; face < 6; ++face)
    {
        Surface* s = nullptr;
        ASSERT_EQ(cube->getCubeMapSurface(face, 0, &s), OK);
        ASSERT_EQ(device->setRenderTarget(0, s), OK);
        device->clear(0, nullptr, CLEAR_TARGET, 0xFF000000 | (face * 40), 1.0f, 0);
        s->release();
    }
    Surface* back = nullptr;
    device->getBackBuffer(0, &back);
    device->setRenderTarget(0, back);
    back->release();
    for (uint32_t face = 0; face < 6; ++face)
    {
        LockedRect lr{};
        ASSERT_EQ(cube->lockRect(face, 0, &lr, nullptr, LOCK_READONLY), OK);
        uint32_t v;
        std::memcpy(&v, lr.bits, 4);
        EXPECT_EQ(v, 0xFF000000 | (face * 40)) << "face " << face;
        cube->unlockRect(face, 0);
    }
    cube->release();

    VolumeTexture* volume = nullptr;
    ASSERT_EQ(device->createVolumeTexture(4, 4, 4, 1, 0, FMT_L8, POOL_MANAGED, &volume), OK);
    LockedBox box{};
    ASSERT_EQ(volume->lockBox(0, &box, nullptr, 0), OK);
    EXPECT_EQ(box.rowPitch, 4);
    EXPECT_EQ(box.slicePitch, 16);
    for (int i = 0; i < 64; ++i)
        static_cast<uint8_t*>(box.bits)[i] = uint8_t(i * 3);
    volume->unlockBox(0);
    const Box part{1, 2, 3, 4, 3, 4};
    ASSERT_EQ(volume->lockBox(0, &box, &part, LOCK_READONLY), OK);
    EXPECT_EQ(*static_cast<uint8_t*>(box.bits), uint8_t((3 * 16 + 2 * 4 + 1) * 3));
    volume->unlockBox(0);
    volume->release();
}

TEST_F(GfxFixture, AScratchVolumeIsHeldInMemoryBeyondTheDeviceLimit)
{
    Caps caps{};
    ASSERT_EQ(device->getDeviceCaps(&caps), OK);
    const uint32_t tooDeep = caps.maxVolumeExtent + 1;
    VolumeTexture* volume = nullptr;
    EXPECT_NE(device->createVolumeTexture(2, 2, tooDeep, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &volume), OK);
    EXPECT_EQ(volume, nullptr);

    ASSERT_EQ(device->createVolumeTexture(2, 2, tooDeep, 2, 0, FMT_A8R8G8B8, POOL_SCRATCH, &volume), OK);
    EXPECT_EQ(volume->pool(), uint32_t(POOL_SCRATCH));
    EXPECT_EQ(volume->getLevelCount(), 2u);
    VolumeDesc desc{};
    ASSERT_EQ(volume->getLevelDesc(1, &desc), OK);
    EXPECT_EQ(desc.depth, tooDeep / 2);
    // The last slice keeps what was written into it, level by level.
    for (uint32_t level = 0; level < 2; ++level)
    {
        const uint32_t back = volume->levelDepth(level);
        const Box last{0, 0, 1, 1, back - 1, back};
        LockedBox box{};
        ASSERT_EQ(volume->lockBox(level, &box, &last, 0), OK);
        EXPECT_EQ(*static_cast<uint32_t*>(box.bits), 0u) << "a new volume is clear";
        *static_cast<uint32_t*>(box.bits) = 0xFF102030 + level;
        ASSERT_EQ(volume->unlockBox(level), OK);
        ASSERT_EQ(volume->lockBox(level, &box, nullptr, LOCK_READONLY), OK);
        uint32_t texel = 0;
        std::memcpy(&texel, static_cast<uint8_t*>(box.bits) + size_t(back - 1) * uint32_t(box.slicePitch), 4);
        EXPECT_EQ(texel, 0xFF102030 + level) << "level " << level;
        volume->unlockBox(level);
    }
    ASSERT_EQ(volume->generateMips(), OK);
    volume->release();

    // Too large to hold (a GiB at most, all levels together), also where a
    // product of the sizes overflows 32 bits: refused before anything is
    // allocated.
    const uint32_t refused[][4] = {
        {1024, 1024, 1024, 1}, {0x10000, 0x10000, 1, 1}, {1, 1, 0xFFFFFFFFu, 1}, {512, 512, 1024, 0}};
    for (const auto& s : refused)
    {
        EXPECT_EQ(device->createVolumeTexture(s[0], s[1], s[2], s[3], 0, FMT_A8R8G8B8, POOL_SCRATCH, &volume),
                  OUTOFMEMORY)
            << s[0] << " × " << s[1] << " × " << s[2] << ", levels " << s[3];
        EXPECT_EQ(volume, nullptr);
    }
}

TEST_F(GfxFixture, MipLevelsComeFromABoxFilter)
{
    Texture* t = nullptr;
    ASSERT_EQ(device->createTexture(4, 2, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &t), OK);
    ASSERT_EQ(t->getLevelCount(), 3u);
    LockedRect lr{};
    t->lockRect(0, &lr, nullptr, 0);
    const uint32_t texels[8] = {0xFF000000, 0xFF0000FF, 0x00FFFFFF, 0x00FFFFFF,
                                0xFF00FF00, 0xFFFF0000, 0x00000000, 0x00000000};
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, texels + y * 4, 16);
    t->unlockRect(0);
    ASSERT_EQ(t->generateMips(), OK);
    t->lockRect(1, &lr, nullptr, LOCK_READONLY);
    uint32_t level1[2];
    std::memcpy(level1, lr.bits, 8);
    t->unlockRect(1);
    EXPECT_EQ(level1[0], 0xFF404040u);  // (0 + 255 + 0 + 255) / 4 per channel, rounded
    EXPECT_EQ(level1[1], 0x00808080u);
    t->lockRect(2, &lr, nullptr, LOCK_READONLY);
    uint32_t level2;
    std::memcpy(&level2, lr.bits, 4);
    t->unlockRect(2);
    EXPECT_EQ(level2, 0x80606060u);
    t->release();
}

TEST_F(GfxFixture, StretchRectCopiesWithPointOrLinearFiltering)
{
    Texture* small = nullptr;
    ASSERT_EQ(device->createTexture(2, 1, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &small), OK);
    LockedRect lr{};
    ASSERT_EQ(small->lockRect(0, &lr, nullptr, 0), OK);
    const uint32_t pair[2] = {0xFF000000, 0xFFFFFFFF};
    std::memcpy(lr.bits, pair, 8);
    small->unlockRect(0);
    Surface* source = nullptr;
    Surface* back = nullptr;
    small->getSurfaceLevel(0, &source);
    device->getBackBuffer(0, &back);
    clearAll(0xFF0000FF);
    const Rect point{0, 0, 8, 2}, linear{0, 4, 8, 6};
    ASSERT_EQ(device->stretchRect(source, nullptr, back, &point, TEXF_POINT), OK);
    ASSERT_EQ(device->stretchRect(source, nullptr, back, &linear, TEXF_LINEAR), OK);
    read();
    EXPECT_EQ(rgb(3, 0), 0u);
    EXPECT_EQ(rgb(4, 0), 0xFFFFFFu);
    const uint32_t mid = rgb(3, 4) & 0xFF;
    EXPECT_GT(mid, 0x10u);
    EXPECT_LT(mid, 0xF0u) << "linear filtering blends the two texels";
    EXPECT_EQ(rgb(3, 2), 0x0000FFu) << "outside the rectangles";
    const Rect outside{0, 0, 100, 2};
    EXPECT_EQ(device->stretchRect(source, nullptr, back, &outside, TEXF_POINT), INVALIDCALL);
    source->release();
    back->release();
    small->release();
}

TEST_F(GfxFixture, DepthTexturesServeAsDepthStencilSurfaces)
{
    for (uint32_t format : {uint32_t(FMT_D24S8), uint32_t(FMT_D16), uint32_t(FMT_D32F_LOCKABLE)})
    {
        SCOPED_TRACE(pixelFormatInfo(format)->name);
        Texture* depth = nullptr;
        ASSERT_EQ(device->createTexture(WIDTH, HEIGHT, 1, USAGE_DEPTHSTENCIL, format, POOL_DEFAULT, &depth), OK);
        Surface* level = nullptr;
        Surface* previous = nullptr;
        depth->getSurfaceLevel(0, &level);
        device->getDepthStencilSurface(&previous);
        ASSERT_EQ(device->setDepthStencilSurface(level), OK);
        ASSERT_EQ(device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
        EXPECT_EQ(device->clear(0, nullptr, CLEAR_STENCIL, 0, 1.0f, 0), format == FMT_D24S8 ? OK : INVALIDCALL);
        drawRect(0, 0, 16, 16, 0xFF00FF00, 0.3f);
        drawRect(0, 0, 16, 16, 0xFFFF0000, 0.6f);
        read();
        EXPECT_EQ(rgb(8, 8), 0x00FF00u);
        device->setDepthStencilSurface(previous);
        previous->release();
        level->release();
        depth->release();
    }
    Texture* wrong = nullptr;
    EXPECT_EQ(device->createTexture(8, 8, 1, USAGE_DEPTHSTENCIL, FMT_A8R8G8B8, POOL_DEFAULT, &wrong), INVALIDCALL);
    EXPECT_EQ(device->createTexture(8, 8, 1, USAGE_RENDERTARGET, FMT_DXT1, POOL_DEFAULT, &wrong), INVALIDCALL);
    EXPECT_EQ(device->createTexture(0, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &wrong), INVALIDCALL);
}

TEST_F(GfxFixture, BadLocksAreRefused)
{
    Texture* t = nullptr;
    ASSERT_EQ(device->createTexture(8, 8, 1, 0, FMT_DXT1, POOL_MANAGED, &t), OK);
    LockedRect lr{};
    const Rect misaligned{1, 0, 4, 4}, outside{0, 0, 9, 4}, aligned{4, 4, 8, 8};
    EXPECT_EQ(t->lockRect(0, &lr, &misaligned, 0), INVALIDCALL);
    EXPECT_EQ(t->lockRect(0, &lr, &outside, 0), INVALIDCALL);
    EXPECT_EQ(t->lockRect(1, &lr, nullptr, 0), INVALIDCALL);
    ASSERT_EQ(t->lockRect(0, &lr, &aligned, 0), OK);
    EXPECT_EQ(lr.pitch, 16);
    EXPECT_EQ(t->lockRect(0, &lr, nullptr, 0), INVALIDCALL) << "already locked";
    EXPECT_EQ(t->unlockRect(0), OK);
    EXPECT_EQ(t->unlockRect(0), INVALIDCALL);
    t->release();
}

TEST_F(GfxFixture, ImagesLoadIntoSurfacesWithConversionAndScaling)
{
    // A 2 × 2 ARGB image into the level of a 4 × 4 R5G6B5 texture, scaled with point sampling.
    const uint32_t image[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    Texture* t = nullptr;
    ASSERT_EQ(device->createTexture(4, 4, 1, 0, FMT_R5G6B5, POOL_MANAGED, &t), OK);
    Surface* level = nullptr;
    t->getSurfaceLevel(0, &level);
    Surface* again = nullptr;
    t->getSurfaceLevel(0, &again);
    EXPECT_EQ(level, again) << "one surface object per level";
    again->release();
    ASSERT_EQ(loadSurfaceFromMemory(level, nullptr, image, FMT_A8R8G8B8, 8, Rect{0, 0, 2, 2}, TEXF_POINT), OK);
    LockedRect lr{};
    ASSERT_EQ(level->lockRect(&lr, nullptr, LOCK_READONLY), OK);
    uint32_t argb[16];
    decodeImage(FMT_R5G6B5, static_cast<uint8_t*>(lr.bits), uint32_t(lr.pitch), 4, 4, argb);
    level->unlockRect();
    EXPECT_EQ(argb[0], 0xFFFF0000u);
    EXPECT_EQ(argb[3], 0xFF00FF00u);
    EXPECT_EQ(argb[12], 0xFF0000FFu);
    EXPECT_EQ(argb[15], 0xFFFFFFFFu);

    // Surface to surface: a red and white image into a DXT5 texture, and a part of it back.
    const uint32_t redWhite[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFFFFFF, 0xFFFFFFFF};
    ASSERT_EQ(loadSurfaceFromMemory(level, nullptr, redWhite, FMT_A8R8G8B8, 8, Rect{0, 0, 2, 2}, TEXF_POINT), OK);
    Texture* compressed = nullptr;
    ASSERT_EQ(device->createTexture(4, 4, 1, 0, FMT_DXT5, POOL_MANAGED, &compressed), OK);
    Surface* block = nullptr;
    compressed->getSurfaceLevel(0, &block);
    ASSERT_EQ(loadSurfaceFromSurface(block, nullptr, level, nullptr, TEXF_POINT), OK);
    ASSERT_EQ(block->lockRect(&lr, nullptr, LOCK_READONLY), OK);
    decodeImage(FMT_DXT5, static_cast<uint8_t*>(lr.bits), uint32_t(lr.pitch), 4, 4, argb);
    block->unlockRect();
    EXPECT_EQ(argb[0], 0xFFFF0000u);
    EXPECT_EQ(argb[15], 0xFFFFFFFFu);
    const Rect part{0, 0, 2, 2};
    EXPECT_EQ(loadSurfaceFromSurface(block, &part, level, &part, TEXF_LINEAR), OK);
    const Rect bad{0, 0, 5, 5};
    EXPECT_EQ(loadSurfaceFromSurface(block, nullptr, level, &bad, TEXF_POINT), INVALIDCALL);
    block->release();
    compressed->release();
    level->release();
    t->release();
}
