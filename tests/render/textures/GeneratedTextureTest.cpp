#include "render/textures/GradientTexture.h"
#include "render/textures/ProceduralTexture.h"
#include "render/textures/SpecialTexture.h"
#include "render/textures/TargetTexture.h"

#include "TextureFixtures.h"
#include "foundation/Random.h"
#include "render/TextureLayer.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using GeneratedTextureTest = TextureFixture;

uint32_t texel(const std::vector<uint32_t>& texels, int32_t width, int32_t x, int32_t y)
{
    return texels[size_t(y) * size_t(width) + size_t(x)];
}

struct Identity : DynamicValue
{
    double evaluate(double t) const override { return t; }
};
}

TEST_F(GeneratedTextureTest, ParticleSprite)
{
    SpecialTexture particle(engine, SpecialTexture::KIND_PARTICLE);
    EXPECT_EQ(particle.name, "(particle)");
    EXPECT_EQ(particle.levels, 8u);
    const std::vector<uint32_t> t = level0(particle);
    ASSERT_EQ(t.size(), 128u * 128u);
    EXPECT_EQ(texel(t, 128, 64, 64), 0xACACACACu);  // 0.675 × 255 + 0.5 truncated = 172
    EXPECT_EQ(texel(t, 128, 0, 64), 0u);
    EXPECT_EQ(texel(t, 128, 64, 0), 0u);
    EXPECT_EQ(texel(t, 128, 127, 127), 0u);
    EXPECT_GT(texel(t, 128, 64, 1), 0u);
}

TEST_F(GeneratedTextureTest, TexcoordRamp)
{
    SpecialTexture ramp(engine, SpecialTexture::KIND_TEXCOORD_RAMP);
    EXPECT_EQ(ramp.name, "(texcoord 1D map)");
    const std::vector<uint32_t> t = level0(ramp);
    ASSERT_EQ(t.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(t[i], i * 0x01010101u);
    // Other kinds stay empty until drawn.
    SpecialTexture empty(engine, 3);
    EXPECT_EQ(empty.getPrimaryTexture(), nullptr);
}

TEST_F(GeneratedTextureTest, SpotCone)
{
    SpecialTexture spot(engine, 0);
    spot.createSpot(1.0f, 0.1f, 0.5f);
    EXPECT_EQ(spot.name, "(Spot)");
    const std::vector<uint32_t> t = level0(spot);
    ASSERT_EQ(t.size(), 512u * 512u);
    EXPECT_EQ(texel(t, 512, 256, 256), 0xFFFFFFFFu);
    // Outside the cone the whole texel is 0, alpha too.
    EXPECT_EQ(texel(t, 512, 0, 0), 0u);
    // In the soft edge: K × d ÷ E with K = 0.1, below full intensity.
    SpecialTexture dim(engine, 0);
    dim.createSpot(0.0125f, 0.5f, 0.5f);
    const uint32_t centre = texel(level0(dim), 512, 256, 256);
    EXPECT_EQ(centre >> 24, 255u);
    EXPECT_NEAR(double(centre & 255), 0.1 * 255, 1.0);
}

TEST_F(GeneratedTextureTest, FlareShapes)
{
    EXPECT_NEAR(SpecialTexture::noise(0.0), -0.2817909838631749, 1e-12);
    EXPECT_NEAR(SpecialTexture::noise(0.5), -0.30030905548483133, 1e-12);
    EXPECT_NEAR(SpecialTexture::noise(2.25), 0.6569883977063, 1e-12);

    struct Case
    {
        int32_t shape;
        const char* name;
        int32_t x, y;
        uint32_t value;
    } cases[] = {
        {1, "(flare BRIGHTCTR)", 256, 256, 0xFFFFFFFF},
        {1, "(flare BRIGHTCTR)", 0, 0, 0xFF000000},
        {2, "(flare EVENCTR)", 256, 256, 0xFFFEFEFE},
        {2, "(flare EVENCTR)", 0, 256, 0xFF000000},
        {3, "(flare DIMCTR)", 256, 256, 0xFFF1F1F1},
        {3, "(flare DIMCTR)", 511, 511, 0xFF000000},
        // The ring: radius 43.2 texels, half-width 3.024.
        {4, "(flare RING)", 300, 256, 0xFFE5E5E5},
        {4, "(flare RING)", 256 + 47, 256, 0xFF000000},
        {4, "(flare RING)", 256, 256, 0xFF000000},
    };
    for (const Case& c : cases)
    {
        SpecialTexture flare(engine, 0);
        flare.createFlare(c.shape);
        EXPECT_EQ(flare.name, c.name);
        EXPECT_EQ(texel(level0(flare), 512, c.x, c.y), c.value) << c.name << " " << c.x << "," << c.y;
    }

    SpecialTexture rays(engine, 0);
    rays.createFlare(0);
    EXPECT_EQ(rays.name, "(flare)");
    for (uint32_t v : level0(rays))
        ASSERT_EQ(v >> 24, 255u);
    SpecialTexture none(engine, 0);
    none.createFlare(5);
    EXPECT_EQ(none.getPrimaryTexture(), nullptr);
}

TEST_F(GeneratedTextureTest, ProceduralPatterns)
{
    TextureLayer layer;
    layer.proceduralName = "Crumple";
    runtimeSrand(1);
    ProceduralTexture crumple(engine, &layer);
    crumple.load();
    EXPECT_EQ(crumple.name, "(Procedural Crumple)");
    const std::vector<uint32_t> t = level0(crumple);
    ASSERT_EQ(t.size(), 128u * 128u);
    EXPECT_EQ(t[0], 0xFF292929u);
    EXPECT_EQ(t[1], 0xFF232323u);
    EXPECT_EQ(t[2], 0xFFBEBEBEu);
    EXPECT_EQ(crumple.levels, 8u);

    struct Case
    {
        const char* pattern;
        const char* name;
        int32_t w, h;
    } undrawn[] = {{"Turbulence", "(Procedural Texture)", 256, 256}, {"Value", "(Procedural Value)", 128, 1}};
    for (const Case& c : undrawn)
    {
        layer.proceduralName = c.pattern;
        ProceduralTexture p(engine, &layer);
        p.load();
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.width, c.w);
        EXPECT_EQ(p.height, c.h);
        for (uint32_t v : level0(p))
            ASSERT_EQ(v, 0u) << c.pattern;
    }

    for (const char* other : {"value", "Value ", ""})
    {
        layer.proceduralName = other;
        ProceduralTexture p(engine, &layer);
        p.load();
        EXPECT_EQ(p.getPrimaryTexture(), nullptr) << other;
    }

    // A clone keeps its own copy of the layer.
    layer.proceduralName = "Value";
    ProceduralTexture source(engine, &layer);
    layer.proceduralName = "Crumple";
    std::unique_ptr<Texture> copy(source.clone());
    EXPECT_EQ(static_cast<ProceduralTexture*>(copy.get())->layer.proceduralName, "Value");
    ProceduralTexture defaults(engine, nullptr);
    defaults.load();
    EXPECT_EQ(defaults.getPrimaryTexture(), nullptr);
}

TEST_F(GeneratedTextureTest, GradientRampRunsFromTheEnd)
{
    TextureLayer layer;
    layer.gradientStart = 0.0f;
    layer.gradientEnd = 1.0f;
    layer.gradientColor[0].envelope = std::make_unique<Identity>();
    layer.gradientColor[1].value = 0.5f;
    layer.gradientColor[2].value = 2.0f;
    layer.gradientColor[3].value = 1.0f;
    GradientTexture gradient(engine, &layer);
    gradient.load();
    EXPECT_EQ(gradient.name, "(gradient texture)");
    std::vector<uint32_t> t = level0(gradient);
    ASSERT_EQ(t.size(), 1024u);
    EXPECT_EQ(t[1023], 0xFF0080FFu);  // input 0
    EXPECT_EQ(t[0], 0xFFFF80FFu);     // input 1023/1024
    EXPECT_EQ(t[511], 0xFF8080FFu);   // input 1/2
    // The evaluated value is stored back into the layer.
    EXPECT_FLOAT_EQ(layer.gradientColor[0].value, 1023.0f / 1024.0f);

    // On the transparency channel alpha follows red.
    layer.channel = TextureLayer::CHANNEL_TRAN;
    GradientTexture transparency(engine, &layer);
    transparency.load();
    t = level0(transparency);
    EXPECT_EQ(t[1023], 0x000080FFu);
    EXPECT_EQ(t[0], 0xFFFF80FFu);
}

TEST_F(GeneratedTextureTest, RenderTargetsOnEveryDevice)
{
    useTwoHeads();
    TargetTexture sized(engine, "scene1", 32, 16);
    EXPECT_EQ(sized.name, "scene1");
    EXPECT_EQ(sized.flags, 0u);
    EXPECT_EQ(sized.format, uint32_t(gfx::FMT_A8R8G8B8));
    EXPECT_EQ(sized.pool, uint32_t(gfx::POOL_DEFAULT));
    for (gfx::Texture* t : sized.textures)
    {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->usage(), uint32_t(gfx::USAGE_RENDERTARGET));
        EXPECT_EQ(t->levelWidth(0), 32u);
        EXPECT_EQ(t->getLevelCount(), 1u);
    }
    EXPECT_EQ(sized.textures[1]->getDevice(), engine->devices[1]);
    gfx::Surface* surface = sized.getSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->width(), 32u);
    surface->release();

    // The back buffer's size where any size is allowed, else 512 × 512.
    TargetTexture screen(engine, "scene2");
    EXPECT_EQ(screen.width, int32_t(WIDTH));
    EXPECT_EQ(screen.height, int32_t(HEIGHT));
    engine->caps.textureCaps &= ~uint32_t(gfx::PTEXTURECAPS_NONPOW2CONDITIONAL);
    TargetTexture square(engine, "scene3");
    EXPECT_EQ(square.width, 512);
    EXPECT_EQ(square.textures[0]->levelHeight(0), 512u);

    std::unique_ptr<Texture> copy(sized.clone());
    EXPECT_EQ(copy->name, "scene1");
    EXPECT_EQ(copy->getPrimaryTexture(), nullptr);
}
