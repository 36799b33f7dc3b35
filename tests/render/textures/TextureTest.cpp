#include "render/textures/Texture.h"

#include "FrameReadback.h"
#include "ReportCapture.h"
#include "TextureFixtures.h"
#include "render/textures/ImageTexture.h"
#include "render/textures/SequenceTexture.h"
#include "render/textures/SpecialTexture.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace
{
// A texture filled from given pixels, as the generated kinds fill theirs.
class FilledTexture : public Texture
{
public:
    FilledTexture(Engine* engine, uint32_t flags, int32_t w, int32_t h, std::vector<uint32_t> pixels)
        : Texture(engine, flags), m_w(w), m_h(h), m_pixels(std::move(pixels))
    {
    }
    Texture* clone() const override { return new FilledTexture(*this); }
    void load() override
    {
        if (create("(filled)", flags, m_w, m_h) && writeLevel0(m_pixels))
            generateMips();
    }

private:
    FilledTexture(const FilledTexture&) = default;
    int32_t m_w, m_h;
    std::vector<uint32_t> m_pixels;
};

using TextureTest = TextureFixture;
}

TEST_F(TextureTest, StagedTextureGetsAChosenFormatAnd8BitStorage)
{
    FilledTexture t(engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED, 8, 4, std::vector<uint32_t>(32, 0x80402010));
    t.load();
    ASSERT_NE(t.getPrimaryTexture(), nullptr);
    // The choice keeps its code; the device texture holds 8 bits per channel.
    EXPECT_NE(t.format, 0u);
    EXPECT_EQ(Texture::storageFormat(t.format), t.getPrimaryTexture()->format());
    EXPECT_NE(t.formatName(), "unknown");
    EXPECT_EQ(t.getPrimaryTexture()->pool(), uint32_t(gfx::POOL_MANAGED));
    EXPECT_EQ(t.levels, 4u);
    EXPECT_EQ(level0(t)[5], 0x80402010u);
    std::vector<uint32_t> last;
    ASSERT_TRUE(t.readLevel(0, 3, last));
    EXPECT_EQ(last, std::vector<uint32_t>{0x80402010u});
}

TEST_F(TextureTest, ATextureMadeBeforeTheDevicesExistLoadsOnceTheyDo)
{
    const std::vector<gfx::Device*> all = engine->devices;
    engine->devices.clear();
    FilledTexture t(engine, TEXTURE_STAGED, 4, 4, std::vector<uint32_t>(16, 0xFF00FF00));
    engine->devices = all;
    t.load();
    ASSERT_NE(t.getPrimaryTexture(), nullptr);
    EXPECT_EQ(level0(t)[0], 0xFF00FF00u);
}

TEST_F(TextureTest, FormatChoiceFollowsTheFlagsAndTheAlphaSettings)
{
    struct Case
    {
        uint32_t flags;
        int32_t alphaMode;
        bool alphaTexture;
        bool colour, alpha;
    } cases[] = {
        {TEXTURE_STAGED, 0, false, true, true},
        {TEXTURE_STAGED, 1, false, true, false},
        {TEXTURE_STAGED, 1, true, true, true},
        {TEXTURE_STAGED | TEXTURE_ALPHA_ONLY, 0, false, false, true},
        {TEXTURE_STAGED | TEXTURE_ALPHA_ONLY | TEXTURE_COLOR, 0, false, true, true},
    };
    SpecialTexture alphaSource(engine, 0);
    for (const Case& c : cases)
    {
        SpecialTexture t(engine, 0);
        t.flags = c.flags;
        t.alphaMode = c.alphaMode;
        t.alphaTexture = c.alphaTexture ? &alphaSource : nullptr;
        t.chooseFormat();
        const FormatDescription* chosen = findFormatDescription(t.format);
        ASSERT_NE(chosen, nullptr) << c.flags;
        // What is asked for is there; the rest is left to the scores.
        EXPECT_TRUE(!c.colour || channelBits(chosen->channels[1]) > 0) << t.formatName();
        EXPECT_TRUE(!c.alpha || channelBits(chosen->channels[0]) > 0) << t.formatName();
        EXPECT_EQ(t.pool, uint32_t(gfx::POOL_MANAGED));
    }

    // Without candidates nothing fits: format 0 and an assertion.
    ReportCapture capture(REPORT_ASSERT);
    AdapterInfo none;
    engine->adapterInfo = &none;
    FilledTexture t(engine, TEXTURE_STAGED, 4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
    t.load();
    EXPECT_EQ(t.format, 0u);
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].message, "device does not support appropriate texture formats!");
    // The content stays in the staging texture.
    ASSERT_NE(t.getPrimaryTexture(), nullptr);
    EXPECT_EQ(level0(t)[0], 0xFFFFFFFFu);
}

TEST_F(TextureTest, DynamicTextureIsNotStaged)
{
    FilledTexture t(engine, TEXTURE_DYNAMIC, 4, 4, std::vector<uint32_t>(16, 0x11223344));
    t.format = gfx::FMT_X8R8G8B8;
    t.load();
    ASSERT_NE(t.getPrimaryTexture(), nullptr);
    EXPECT_EQ(t.flags & TEXTURE_STAGED, 0u);
    EXPECT_EQ(t.format, uint32_t(gfx::FMT_X8R8G8B8));
    EXPECT_EQ(t.pool, uint32_t(gfx::POOL_DEFAULT));
    EXPECT_EQ(t.getPrimaryTexture()->pool(), uint32_t(gfx::POOL_DEFAULT));
    EXPECT_EQ(t.getPrimaryTexture()->usage(), uint32_t(gfx::USAGE_DYNAMIC));
    // A default-pool texture hands out its level 0.
    gfx::Surface* surface = t.getSurface();
    ASSERT_NE(surface, nullptr);
    surface->release();
}

TEST_F(TextureTest, EveryDeviceGetsTheSameTexture)
{
    useTwoHeads();
    ASSERT_EQ(engine->numDevices, 2);
    std::vector<uint32_t> pixels(16 * 8);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t(i * 0x020301);
    FilledTexture t(engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED, 16, 8, pixels);
    t.load();
    ASSERT_NE(t.textures[0], nullptr);
    ASSERT_NE(t.textures[1], nullptr);
    EXPECT_EQ(t.textures[0]->format(), t.textures[1]->format());
    EXPECT_EQ(t.textures[1]->getLevelCount(), 5u);
    EXPECT_EQ(t.textures[0]->getLevelCount(), 5u);
    EXPECT_EQ(t.textures[1]->getDevice(), engine->devices[1]);
    for (uint32_t level = 0; level < 5; ++level)
    {
        std::vector<uint32_t> a, b;
        ASSERT_TRUE(t.readLevel(0, level, a));
        ASSERT_TRUE(t.readLevel(1, level, b));
        EXPECT_EQ(a, b) << level;
    }
    EXPECT_EQ(t.getTexture(0.0), t.baseTextures[0]);
    engine->setCurrentDevice(1);
    EXPECT_EQ(t.getTexture(0.0), t.baseTextures[1]);

    // A clone has the settings and no device textures.
    std::unique_ptr<Texture> copy(t.clone());
    EXPECT_EQ(copy->format, t.format);
    EXPECT_EQ(copy->levels, t.levels);
    EXPECT_EQ(copy->name, "(filled)");
    EXPECT_EQ(copy->getTexture(0.0), nullptr);
    EXPECT_EQ(copy->textures.size(), 2u);
}

TEST_F(TextureTest, HeightMapBecomesANormalMap)
{
    // Flat: every level is the neutral normal.
    FilledTexture flat(engine, TEXTURE_MIPMAPPED | TEXTURE_HEIGHT_MAP, 8, 8, std::vector<uint32_t>(64, 0xFF606060));
    flat.load();
    EXPECT_EQ(flat.format, uint32_t(gfx::FMT_A8R8G8B8));
    for (uint32_t level = 0; level < 4; ++level)
    {
        std::vector<uint32_t> texels;
        ASSERT_TRUE(flat.readLevel(0, level, texels));
        for (uint32_t v : texels)
            ASSERT_EQ(v, 0x008080FFu) << level;
    }

    // Heights rising to the right tilt the normal to the left (red below 128);
    // rows do not change, so green stays neutral.
    std::vector<uint32_t> ramp(8 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ramp[size_t(y * 8 + x)] = 0xFF000000u | uint32_t(x * 20) * 0x010101u;
    FilledTexture slope(engine, TEXTURE_HEIGHT_MAP, 8, 8, ramp);
    slope.load();
    const std::vector<uint32_t> normals = level0(slope);
    const uint32_t inner = normals[3 * 8 + 3];
    EXPECT_LT((inner >> 16) & 255, 128u);
    EXPECT_EQ((inner >> 8) & 255, 128u);
    EXPECT_GT(inner & 255, 128u);
    EXPECT_EQ(inner >> 24, 0u);

    // Neighbours wrap around the edges, also at a width that is not a power
    // of two: the last column's right neighbour is the raised first column.
    std::vector<uint32_t> edge(6 * 2, 0xFF000000);
    edge[0] = edge[6] = 0xFFFFFFFF;
    FilledTexture wrapped(engine, TEXTURE_HEIGHT_MAP, 6, 2, edge);
    wrapped.load();
    const std::vector<uint32_t> n = level0(wrapped);
    EXPECT_LT((n[5] >> 16) & 255, 128u);
    EXPECT_GT((n[1] >> 16) & 255, 128u);
    EXPECT_EQ((n[3] >> 16) & 255, 128u);
}

TEST_F(TextureTest, TestPatternAndFormatNames)
{
    SpecialTexture t(engine, 0);
    t.createTestPattern();
    const std::vector<uint32_t> texels = level0(t);
    ASSERT_EQ(texels.size(), 128u * 8u);
    EXPECT_EQ(texels[3], 9u);
    EXPECT_EQ(texels[1000], 1000000u);
    t.format = gfx::FMT_DXT5;
    EXPECT_EQ(t.formatName(), "DXT5");
    t.format = gfx::FMT_R5G6B5;
    EXPECT_EQ(t.formatName(), "R5G6B5");
    t.format = 12345;
    EXPECT_EQ(t.formatName(), "unknown");
}

TEST_F(TextureTest, VolumeTextureIsDrawnFromAndARefusedSizeFallsBackToScratch)
{
    SpecialTexture t(engine, 0);
    ASSERT_TRUE(t.createVolume("volume", TEXTURE_COLOR, 2, 2, 2));
    EXPECT_EQ(t.name, "volume");
    EXPECT_EQ(t.depth, 2);
    EXPECT_EQ(t.levels, 1u);
    EXPECT_EQ(t.flags, uint32_t(TEXTURE_COLOR));
    EXPECT_EQ(t.pool, uint32_t(gfx::POOL_MANAGED));
    gfx::VolumeTexture* volume = t.volumes[0];
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->pool(), uint32_t(gfx::POOL_MANAGED));
    EXPECT_EQ(t.getTexture(0.0), volume);
    EXPECT_EQ(t.getPrimaryTexture(), nullptr);

    // Slice 0 red, slice 1 green.
    gfx::LockedBox box{};
    ASSERT_EQ(volume->lockBox(0, &box, nullptr, 0), gfx::OK);
    for (uint32_t z = 0; z < 2; ++z)
        for (uint32_t y = 0; y < 2; ++y)
        {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(box.bits) + z * uint32_t(box.slicePitch) +
                                                    y * uint32_t(box.rowPitch));
            row[0] = row[1] = z ? 0xFF00FF00 : 0xFFFF0000;
        }
    volume->unlockBox(0);

    // A quad over the whole target, sampling the texture's volume at depth
    // w: the colour at the centre.
    gfx::Device& device = *engine->d3ddevice;
    device.setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    device.setTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    const auto sampled = [&](float w) {
        struct Vertex
        {
            float x, y, z, rhw, u, v, w;
        };
        const float r = float(WIDTH) - 0.5f, b = float(HEIGHT) - 0.5f;
        const Vertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0, w},
                                {r, -0.5f, 0.5f, 1, 1, 0, w},
                                {-0.5f, b, 0.5f, 1, 0, 1, w},
                                {r, b, 0.5f, 1, 1, 1, w}};
        clearFrame(*engine, 0xFF000000);
        device.setTexture(0, t.getTexture(0.0));
        device.setFVF(gfx::FVF_XYZRHW | (1 << gfx::FVF_TEXCOUNT_SHIFT) | gfx::fvfTexCoordSize(1, 0));
        EXPECT_EQ(device.drawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), gfx::OK);
        device.setTexture(0, nullptr);
        return FrameReadback(*engine).rgb(int(WIDTH / 2), int(HEIGHT / 2));
    };
    EXPECT_EQ(sampled(0.25f), 0xFF0000u);
    EXPECT_EQ(sampled(0.75f), 0x00FF00u);

    // Deeper than the device takes: made again in the scratch pool, which
    // holds it in memory, and marked staged. It is locked like any volume,
    // but a draw takes nothing from it.
    const int32_t tooDeep = int32_t(engine->caps.maxVolumeExtent) + 1;
    ASSERT_TRUE(t.createVolume("other", TEXTURE_COLOR, 1, 1, tooDeep));
    EXPECT_EQ(t.name, "volume");
    EXPECT_EQ(t.depth, tooDeep);
    EXPECT_EQ(t.levels, 1u);
    EXPECT_EQ(t.flags, uint32_t(TEXTURE_COLOR | TEXTURE_STAGED));
    EXPECT_EQ(t.pool, uint32_t(gfx::POOL_SCRATCH));
    volume = t.volumes[0];
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->pool(), uint32_t(gfx::POOL_SCRATCH));
    EXPECT_EQ(volume->levelDepth(0), uint32_t(tooDeep));
    EXPECT_EQ(t.getTexture(0.0), volume);
    ASSERT_EQ(volume->lockBox(0, &box, nullptr, 0), gfx::OK);
    for (int32_t z = 0; z < tooDeep; ++z)
        *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(box.bits) + z * box.slicePitch) = 0xFFFF0000;
    volume->unlockBox(0);
    const gfx::Box last{0, 0, 1, 1, uint32_t(tooDeep) - 1, uint32_t(tooDeep)};
    ASSERT_EQ(volume->lockBox(0, &box, &last, gfx::LOCK_READONLY), gfx::OK);
    EXPECT_EQ(*static_cast<uint32_t*>(box.bits), 0xFFFF0000u);
    volume->unlockBox(0);
    EXPECT_EQ(sampled(0.5f), 0x000000u);

    // A size that cannot be held even in memory: nothing is made.
    EXPECT_FALSE(t.createVolume("other", TEXTURE_COLOR, tooDeep, tooDeep, tooDeep));
    EXPECT_EQ(t.flags, uint32_t(TEXTURE_COLOR | TEXTURE_STAGED));
    EXPECT_EQ(t.volumes[0], nullptr);
    EXPECT_EQ(t.getTexture(0.0), nullptr);
    EXPECT_EQ(t.levels, 0u);
}

TEST_F(TextureTest, ClipValuesAreSharedWithClones)
{
    struct Counter : DynamicValue
    {
        explicit Counter(int& alive) : alive(alive) { ++alive; }
        ~Counter() override { --alive; }
        double evaluate(double t) const override { return t * 2.0; }
        int& alive;
    };
    int alive = 0;
    auto original = std::make_unique<SpecialTexture>(engine, 0);
    original->hue.envelope = std::make_shared<Counter>(alive);
    EXPECT_DOUBLE_EQ(original->gamma.get(3.0), 1.0);
    std::unique_ptr<Texture> copy(original->clone());
    original.reset();
    EXPECT_EQ(alive, 1);
    EXPECT_DOUBLE_EQ(copy->hue.get(1.5), 3.0);
    copy.reset();
    EXPECT_EQ(alive, 0);
}

TEST(TextureWithoutDevices, NothingIsCreatedOrLocked)
{
    HeadlessEngine none(0);
    SpecialTexture t(none.engine.get(), SpecialTexture::KIND_PARTICLE);
    EXPECT_EQ(t.getPrimaryTexture(), nullptr);
    EXPECT_EQ(t.getTexture(0.0), nullptr);
    EXPECT_EQ(t.getSurface(), nullptr);
    t.generateMips();
    t.normalMapFromHeights();
    t.createOnOtherDevices();
}
