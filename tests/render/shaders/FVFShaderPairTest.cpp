#include "render/shaders/FVFShaderPair.h"

#include "ShaderFixtures.h"
#include "animation/Envelope.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace shadertest;

namespace
{
struct ProjectingLight : SpotLightSource
{
    Texture* image = nullptr;
    Matrix toImage = Matrix::identity();

    Texture* projectedImage() override { return image; }
    Texture* spotPattern() override { return nullptr; }
    gfx::Texture* shadowDepth() override { return nullptr; }
    Matrix worldToImage(double) override { return toImage; }
};

bool near(const gfx::ColorValue& c, float r, float g, float b, float a)
{
    const float e = 1e-5f;
    return std::fabs(c.r - r) < e && std::fabs(c.g - g) < e && std::fabs(c.b - b) < e && std::fabs(c.a - a) < e;
}
}

struct FVFShaderPairTest : ShaderFixture
{
    std::unique_ptr<FVFShaderPair> pair;
    std::unique_ptr<PixelTexture> white;

    void SetUp() override
    {
        build(true);
        pair = std::make_unique<FVFShaderPair>(engine);
        white = std::make_unique<PixelTexture>(engine, 1, 1, std::vector<uint32_t>{0xFFFFFFFF});
    }

    static void setColour(Surface& s, float r, float g, float b)
    {
        s.color[0].value = r;
        s.color[1].value = g;
        s.color[2].value = b;
    }

    gfx::Material material() const
    {
        gfx::Material m;
        device->getMaterial(&m);
        return m;
    }

    // Global ambient grey and one white distant light shining along +z,
    // straight onto a quad that faces the camera.
    void light(uint32_t ambient)
    {
        gfx::Light l;
        l.type = gfx::LIGHT_DIRECTIONAL;
        l.diffuse = {1, 1, 1, 1};
        l.direction = {0, 0, 1};
        device->setLight(0, l);
        device->lightEnable(0, true);
        device->setRenderState(gfx::RS_LIGHTING, 1);
        device->setRenderState(gfx::RS_AMBIENT, ambient);
    }

    void drawSurface(Surface& s, float extent = 1.0f, float z = 0.5f)
    {
        pair->setRenderStates(&s, 0.0);
        ASSERT_TRUE(pair->apply());
        pair->setTextures(&s, 0.0);
        drawQuad(extent, z);
        read();
    }
};

TEST_F(FVFShaderPairTest, MaterialFromTheSurface)
{
    Surface s(nullptr, "s");
    setColour(s, 0.8f, 0.4f, 0.2f);
    s.diffuse.value = 0.75f;
    s.luminosity.value = 0.5f;
    s.specularity.value = 0.5f;
    s.glossiness.value = 0.7f;
    s.colorHighlights.value = 0.5f;
    pair->setRenderStates(&s, 0.0);
    gfx::Material m = material();
    EXPECT_TRUE(near(m.diffuse, 0.6f, 0.3f, 0.15f, 1.0f));
    EXPECT_TRUE(near(m.ambient, 0.6f, 0.3f, 0.15f, 1.0f));
    // Highlights halfway to the surface colour: 1 − (1 − c) × 0.5.
    EXPECT_TRUE(near(m.specular, 0.45f, 0.35f, 0.3f, 1.0f));
    EXPECT_TRUE(near(m.emissive, 0.4f, 0.2f, 0.1f, 1.0f));
    EXPECT_FLOAT_EQ(m.power, 255.0f) << "min(2^9, 255)";
    EXPECT_EQ(state(gfx::RS_SPECULARENABLE), 1u);
    EXPECT_EQ(state(gfx::RS_CULLMODE), engine->cullMode);
    EXPECT_EQ(state(gfx::RS_DIFFUSEMATERIALSOURCE), uint32_t(gfx::MCS_MATERIAL));

    // A SPEC layer takes the highlight into its stage.
    addLayer(s, TextureLayer::CHANNEL_SPEC, white.get());
    s.glossiness.value = 0.4f;
    pair->setRenderStates(&s, 0.0);
    EXPECT_EQ(state(gfx::RS_SPECULARENABLE), 0u);
    EXPECT_FLOAT_EQ(material().power, 64.0f);
    s.specularity.value = 0.0f;
    pair->setRenderStates(&s, 0.0);
    EXPECT_FLOAT_EQ(material().power, 0.0f);

    // Transparency 0.5 halves the colour and gives alpha 0.5.
    Surface glass(nullptr, "glass");
    setColour(glass, 0.8f, 0.4f, 0.2f);
    glass.transparency.value = 0.5f;
    pair->setRenderStates(&glass, 0.0);
    EXPECT_TRUE(near(material().diffuse, 0.4f, 0.2f, 0.1f, 0.5f));
    EXPECT_EQ(state(gfx::RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(state(gfx::RS_SRCBLEND), uint32_t(gfx::BLEND_ONE));
    EXPECT_EQ(state(gfx::RS_DESTBLEND), uint32_t(gfx::BLEND_INVSRCALPHA));
}

TEST_F(FVFShaderPairTest, BaseColourAndMaterialSources)
{
    struct Case
    {
        const char* what;
        bool colrLayer;
        int32_t opacityType;
        bool vertexColours, textures;
        float diffuse, luminosity;
        bool white;
        uint32_t diffuseSource, emissiveSource;
    } cases[] = {
        {"plain", false, 0, false, true, 1.0f, 0.0f, false, gfx::MCS_MATERIAL, gfx::MCS_MATERIAL},
        {"COLR layer", true, 0, false, true, 1.0f, 0.0f, true, gfx::MCS_MATERIAL, gfx::MCS_MATERIAL},
        {"COLR layer multiplying", true, 3, false, true, 1.0f, 0.0f, false, gfx::MCS_MATERIAL, gfx::MCS_MATERIAL},
        {"COLR layer, textures off", true, 0, false, false, 1.0f, 0.0f, false, gfx::MCS_MATERIAL, gfx::MCS_MATERIAL},
        {"vertex colours, diffuse 0.5", false, 0, true, true, 0.5f, 0.5f, true, gfx::MCS_MATERIAL, gfx::MCS_MATERIAL},
        {"vertex colours, diffuse 0.6", false, 0, true, true, 0.6f, 0.6f, true, gfx::MCS_COLOR1, gfx::MCS_COLOR1},
    };
    for (const Case& c : cases)
    {
        Surface s(nullptr, "s");
        setColour(s, 0.8f, 0.4f, 0.2f);
        s.diffuse.value = 1.0f;
        s.luminosity.value = c.luminosity;
        s.diffuse.value = c.diffuse;
        if (c.colrLayer)
            addLayer(s, TextureLayer::CHANNEL_COLR, white.get())->opacityType = c.opacityType;
        if (c.vertexColours)
            s.vertexColorMaps.emplace_back();
        engine->textures = c.textures;
        pair->setRenderStates(&s, 0.0);
        engine->textures = true;
        const gfx::Material m = material();
        const float d = c.diffuse;
        const float r = c.white ? 1.0f : 0.8f, g = c.white ? 1.0f : 0.4f, b = c.white ? 1.0f : 0.2f;
        EXPECT_TRUE(near(m.diffuse, r * d, g * d, b * d, 1.0f)) << c.what;
        EXPECT_EQ(state(gfx::RS_AMBIENTMATERIALSOURCE), c.diffuseSource) << c.what;
        EXPECT_EQ(state(gfx::RS_DIFFUSEMATERIALSOURCE), c.diffuseSource) << c.what;
        EXPECT_EQ(state(gfx::RS_EMISSIVEMATERIALSOURCE), c.emissiveSource) << c.what;
    }
}

TEST_F(FVFShaderPairTest, ReflectionFactorFromReflectivity)
{
    for (const auto& [reflectivity, factor] :
         {std::pair{1.2f, 0xFFFFFFFFu}, std::pair{0.5f, 0x7F7F7F7Fu}, std::pair{-0.3f, 0u}, std::pair{NAN, 0u}})
    {
        Surface s(nullptr, "s");
        s.reflectionImage = white.get();
        s.reflectionOptions = 2;
        s.reflectivity.value = reflectivity;
        pair->setTextures(&s, 0.0);
        EXPECT_EQ(state(gfx::RS_TEXTUREFACTOR), factor) << reflectivity;
        EXPECT_EQ(stage(0, gfx::TSS_COLOROP), uint32_t(gfx::TOP_MULTIPLYADD));
    }
}

TEST_F(FVFShaderPairTest, StagesOfTwoColourLayersAndADiffuseLayer)
{
    Surface s(nullptr, "s");
    addLayer(s, TextureLayer::CHANNEL_COLR, white.get());
    addLayer(s, TextureLayer::CHANNEL_DIFF, white.get());
    addLayer(s, TextureLayer::CHANNEL_COLR, white.get())->negative = true;
    pair->setTextures(&s, 0.0);
    // Each layer its own coordinate set: COLR 0 and 1, DIFF 2.
    const uint32_t coords[3] = {0, 1, 2};
    const uint32_t ops[3] = {gfx::TOP_MODULATE, gfx::TOP_MODULATE, gfx::TOP_MODULATE2X};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(stage(i, gfx::TSS_TEXCOORDINDEX), coords[i]) << "stage " << i;
        EXPECT_EQ(stage(i, gfx::TSS_COLOROP), ops[i]) << "stage " << i;
        EXPECT_EQ(stage(i, gfx::TSS_TEXTURETRANSFORMFLAGS), uint32_t(gfx::TTFF_DISABLE)) << "stage " << i;
        EXPECT_EQ(stage(i, gfx::TSS_ALPHAOP), uint32_t(gfx::TOP_MODULATE)) << "stage " << i;
        EXPECT_EQ(boundTexture(i), white->getTexture(0.0)) << "stage " << i;
    }
    EXPECT_EQ(stage(0, gfx::TSS_COLORARG1), uint32_t(gfx::TA_TEXTURE));
    EXPECT_EQ(stage(1, gfx::TSS_COLORARG1), uint32_t(gfx::TA_TEXTURE | gfx::TA_COMPLEMENT)) << "negative";
    EXPECT_EQ(stage(1, gfx::TSS_COLORARG2), uint32_t(gfx::TA_CURRENT));
    EXPECT_EQ(stage(1, gfx::TSS_ALPHAARG1), uint32_t(gfx::TA_TEXTURE)) << "negative turns the colour over only";
    EXPECT_EQ(stage(3, gfx::TSS_COLOROP), uint32_t(gfx::TOP_DISABLE));
    EXPECT_EQ(boundTexture(3), nullptr);

    // Textures off: stage 0 ends the chain at once.
    engine->textures = false;
    pair->setTextures(&s, 0.0);
    engine->textures = true;
    EXPECT_EQ(stage(0, gfx::TSS_COLOROP), uint32_t(gfx::TOP_DISABLE));
    EXPECT_EQ(stage(0, gfx::TSS_TEXTURETRANSFORMFLAGS), uint32_t(gfx::TTFF_DISABLE));
    EXPECT_EQ(boundTexture(0), nullptr);
}

TEST_F(FVFShaderPairTest, EveryRowInOrder)
{
    Surface s(nullptr, "s");
    addLayer(s, TextureLayer::CHANNEL_TRAN, white.get())->negative = true;
    addLayer(s, TextureLayer::CHANNEL_SPEC, white.get());
    addLayer(s, TextureLayer::CHANNEL_DIFF, white.get());
    TextureLayer* colr = addLayer(s, TextureLayer::CHANNEL_COLR, white.get());
    colr->projection = TextureLayer::PROJECTION_PLANAR;
    colr->axis = TextureLayer::AXIS_Y;
    s.reflectionImage = white.get();
    s.reflectionOptions = 2;
    ProjectingLight light;
    light.image = white.get();
    s.spotLight = &light;
    engine->effectParameters->setView(Matrix::translation(5, -3, 10));
    pair->setTextures(&s, 0.0);

    struct Row
    {
        uint32_t coords, op, arg0, arg1, arg2, alphaOp, alphaArg1, transform;
    } rows[] = {
        {0, gfx::TOP_MODULATE, 0, gfx::TA_TEXTURE, gfx::TA_CURRENT, gfx::TOP_MODULATE, gfx::TA_TEXTURE,
         gfx::TTFF_DISABLE},
        {1, gfx::TOP_MODULATE2X, 0, gfx::TA_TEXTURE, gfx::TA_CURRENT, gfx::TOP_MODULATE, gfx::TA_TEXTURE,
         gfx::TTFF_DISABLE},
        {2, gfx::TOP_MULTIPLYADD, gfx::TA_CURRENT, gfx::TA_SPECULAR, gfx::TA_TEXTURE, gfx::TOP_SELECTARG1,
         gfx::TA_CURRENT, gfx::TTFF_DISABLE},
        {gfx::TSS_TCI_CAMERASPACEREFLECTIONVECTOR, gfx::TOP_MULTIPLYADD, gfx::TA_CURRENT, gfx::TA_TEXTURE,
         gfx::TA_TFACTOR, gfx::TOP_SELECTARG1, gfx::TA_CURRENT, gfx::TTFF_COUNT2},
        {3, gfx::TOP_MODULATE, 0, gfx::TA_TEXTURE | gfx::TA_ALPHAREPLICATE | gfx::TA_COMPLEMENT, gfx::TA_CURRENT,
         gfx::TOP_MODULATE, gfx::TA_TEXTURE | gfx::TA_COMPLEMENT, gfx::TTFF_DISABLE},
        {gfx::TSS_TCI_CAMERASPACEPOSITION, gfx::TOP_MODULATE, 0, gfx::TA_TEXTURE, gfx::TA_CURRENT,
         gfx::TOP_MODULATE, gfx::TA_TEXTURE, gfx::TTFF_COUNT4 | gfx::TTFF_PROJECTED},
    };
    for (uint32_t i = 0; i < std::size(rows); ++i)
    {
        const Row& r = rows[i];
        EXPECT_EQ(stage(i, gfx::TSS_TEXCOORDINDEX), r.coords) << "stage " << i;
        EXPECT_EQ(stage(i, gfx::TSS_COLOROP), r.op) << "stage " << i;
        if (r.arg0)
        {
            EXPECT_EQ(stage(i, gfx::TSS_COLORARG0), r.arg0) << "stage " << i;
        }
        EXPECT_EQ(stage(i, gfx::TSS_COLORARG1), r.arg1) << "stage " << i;
        EXPECT_EQ(stage(i, gfx::TSS_COLORARG2), r.arg2) << "stage " << i;
        EXPECT_EQ(stage(i, gfx::TSS_ALPHAOP), r.alphaOp) << "stage " << i;
        EXPECT_EQ(stage(i, gfx::TSS_ALPHAARG1), r.alphaArg1) << "stage " << i;
        EXPECT_EQ(stage(i, gfx::TSS_TEXTURETRANSFORMFLAGS), r.transform) << "stage " << i;
        EXPECT_NE(boundTexture(i), nullptr) << "stage " << i;
    }
    EXPECT_EQ(stage(6, gfx::TSS_COLOROP), uint32_t(gfx::TOP_DISABLE));
    EXPECT_EQ(sampler(3, gfx::SAMP_ADDRESSU), uint32_t(gfx::TADDRESS_WRAP));
    EXPECT_EQ(sampler(5, gfx::SAMP_ADDRESSU), uint32_t(gfx::TADDRESS_BORDER));

    // The reflection's matrix maps world directions around the COLR layer's
    // axis (Y: x and z) to the map; the camera's position moves nothing.
    Matrix expected{};
    expected(0, 0) = expected(2, 1) = 0.5f;
    expected(3, 0) = expected(3, 1) = 0.5f;
    expected(3, 3) = 1.0f;
    EXPECT_EQ(engine->effectParameters->textureMatrices[3], expected);
    gfx::Matrix onDevice;
    device->getTransform(gfx::TS_TEXTURE0 + 3, &onDevice);
    EXPECT_EQ(std::bit_cast<Matrix>(onDevice), expected);

    // Without the reflection switch, or with reflection option 3, no
    // reflection stage: the TRAN layer moves up.
    for (int variant = 0; variant < 2; ++variant)
    {
        engine->reflections = variant != 0;
        s.reflectionOptions = variant == 0 ? 2 : 3;
        pair->setTextures(&s, 0.0);
        EXPECT_EQ(stage(3, gfx::TSS_TEXCOORDINDEX), 3u) << variant;
        EXPECT_EQ(stage(5, gfx::TSS_COLOROP), uint32_t(gfx::TOP_DISABLE)) << variant;
    }
    engine->reflections = true;
}

// A layer's stage samples as the layer says; a COLR layer's border is the
// surface colour, the others' black; the projected image is black outside.
TEST_F(FVFShaderPairTest, StageSamplerStates)
{
    Surface s(nullptr, "s");
    setColour(s, 1.0f, 0.4f, 0.0f);
    TextureLayer* colr = addLayer(s, TextureLayer::CHANNEL_COLR, white.get());
    colr->addressU = gfx::TADDRESS_BORDER;
    colr->addressV = gfx::TADDRESS_CLAMP;
    colr->antialias = true;
    colr->pixelBlending = false;
    TextureLayer* diff = addLayer(s, TextureLayer::CHANNEL_DIFF, white.get());
    diff->addressU = gfx::TADDRESS_MIRROR;
    diff->addressV = gfx::TADDRESS_BORDER;
    ProjectingLight light;
    light.image = white.get();
    s.spotLight = &light;

    struct Row
    {
        uint32_t addressU, addressV, border, mip, mag, min;
    } rows[] = {
        {gfx::TADDRESS_BORDER, gfx::TADDRESS_CLAMP, 0xFFFF6600, gfx::TEXF_LINEAR, gfx::TEXF_POINT, gfx::TEXF_POINT},
        {gfx::TADDRESS_MIRROR, gfx::TADDRESS_BORDER, 0, gfx::TEXF_NONE, gfx::TEXF_LINEAR, gfx::TEXF_ANISOTROPIC},
        {gfx::TADDRESS_BORDER, gfx::TADDRESS_BORDER, 0, gfx::TEXF_LINEAR, gfx::TEXF_LINEAR, gfx::TEXF_ANISOTROPIC},
    };
    // Over a border colour that is wrong for every stage.
    for (uint32_t i = 0; i < std::size(rows); ++i)
        device->setSamplerState(i, gfx::SAMP_BORDERCOLOR, 0x12345678);
    pair->setTextures(&s, 0.0);
    for (uint32_t i = 0; i < std::size(rows); ++i)
    {
        const Row& r = rows[i];
        EXPECT_EQ(sampler(i, gfx::SAMP_ADDRESSU), r.addressU) << "stage " << i;
        EXPECT_EQ(sampler(i, gfx::SAMP_ADDRESSV), r.addressV) << "stage " << i;
        EXPECT_EQ(sampler(i, gfx::SAMP_BORDERCOLOR), r.border) << "stage " << i;
        EXPECT_EQ(sampler(i, gfx::SAMP_MIPFILTER), r.mip) << "stage " << i;
        EXPECT_EQ(sampler(i, gfx::SAMP_MAGFILTER), r.mag) << "stage " << i;
        EXPECT_EQ(sampler(i, gfx::SAMP_MINFILTER), r.min) << "stage " << i;
    }
}

TEST_F(FVFShaderPairTest, TheChainEndsAtTheDeviceStageCount)
{
    ASSERT_EQ(engine->textureStageCount, 8);
    Surface s(nullptr, "s");
    for (int i = 0; i < 6; ++i)
        addLayer(s, TextureLayer::CHANNEL_COLR, white.get());
    addLayer(s, TextureLayer::CHANNEL_SPEC, white.get());
    addLayer(s, TextureLayer::CHANNEL_TRAN, white.get());
    s.reflectionImage = white.get();
    s.reflectionOptions = 2;
    ProjectingLight light;
    light.image = white.get();
    s.spotLight = &light;
    pair->setTextures(&s, 0.0);
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(stage(i, gfx::TSS_COLOROP), uint32_t(gfx::TOP_MODULATE)) << i;
        EXPECT_EQ(stage(i, gfx::TSS_TEXCOORDINDEX), i) << i;
    }
    EXPECT_EQ(stage(6, gfx::TSS_COLOROP), uint32_t(gfx::TOP_MULTIPLYADD));
    EXPECT_EQ(stage(6, gfx::TSS_TEXCOORDINDEX), 6u);
    EXPECT_EQ(stage(7, gfx::TSS_COLOROP), uint32_t(gfx::TOP_DISABLE));
    EXPECT_EQ(boundTexture(7), nullptr);
}

TEST_F(FVFShaderPairTest, AnimatedLayersKeepTheirTransform)
{
    Surface s(nullptr, "s");
    TextureLayer* layer = addLayer(s, TextureLayer::CHANNEL_COLR, white.get());
    layer->axis = TextureLayer::AXIS_Z;
    auto e = std::make_unique<Envelope>();
    e->addKeyLinear(0, 0.25f);
    e->addKeyLinear(1, 0.75f);
    layer->center[0].envelope = std::move(e);
    pair->setTextures(&s, 1.0);
    EXPECT_EQ(stage(0, gfx::TSS_TEXTURETRANSFORMFLAGS), uint32_t(gfx::TTFF_COUNT2));
    // Columns 0 and 1 of the layer matrix at t = 1: the centre's x moved to 0.75.
    const Matrix m = layer->computeTransform(1.0);
    const Matrix& t = engine->effectParameters->textureMatrices[0];
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_FLOAT_EQ(t(r, 0), m(r, 0)) << r;
        EXPECT_FLOAT_EQ(t(r, 1), m(r, 1)) << r;
        EXPECT_FLOAT_EQ(t(r, 2), 0.0f) << r;
    }
    EXPECT_FLOAT_EQ(t(3, 3), 1.0f);
    EXPECT_FLOAT_EQ(t(3, 0), -0.75f + 0.5f);
}

// --- pixels ------------------------------------------------------------------

TEST_F(FVFShaderPairTest, LitSurfaceColour)
{
    light(0xFF333333);  // 0.2 grey
    Surface s(nullptr, "s");
    setColour(s, 0.8f, 0.4f, 0.2f);
    s.diffuse.value = 0.75f;
    clear(0xFF000000);
    drawSurface(s);
    EXPECT_NEAR(channel(32, 24, 0), 184, 2);
    EXPECT_NEAR(channel(32, 24, 1), 92, 2);
    EXPECT_NEAR(channel(32, 24, 2), 46, 2);
}

TEST_F(FVFShaderPairTest, ImageLayerQuadrants)
{
    light(0);
    const std::vector<uint32_t> texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    PixelTexture image(engine, 2, 2, texels);
    Surface s(nullptr, "s");
    s.diffuse.value = 0.9f;
    addLayer(s, TextureLayer::CHANNEL_COLR, &image)->pixelBlending = false;
    clear(0xFF000000);
    drawSurface(s);
    const uint32_t at[4][2] = {{16, 12}, {48, 12}, {16, 36}, {48, 36}};
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(channel(at[q][0], at[q][1], k), 0.9 * double((texels[size_t(q)] >> (16 - 8 * k)) & 255), 2)
                << "quadrant " << q << ", channel " << k;

    // Textures off: the plain surface colour.
    setColour(s, 0.8f, 0.4f, 0.2f);
    s.diffuse.value = 1.0f;
    engine->textures = false;
    clear(0xFF000000);
    drawSurface(s);
    engine->textures = true;
    EXPECT_NEAR(channel(16, 12, 0), 204, 2);
    EXPECT_NEAR(channel(48, 36, 1), 102, 2);
    EXPECT_NEAR(channel(48, 12, 2), 51, 2);
}

TEST_F(FVFShaderPairTest, TransparencyBlendsPremultiplied)
{
    light(0);
    Surface s(nullptr, "s");
    setColour(s, 0.8f, 0.4f, 0.2f);
    s.transparency.value = 0.5f;
    clear(0xFF646464);
    drawSurface(s);
    // colour × (1 − 0.5) + grey 100 × (1 − alpha 0.5)
    EXPECT_NEAR(channel(32, 24, 0), 0.8 * 0.5 * 255 + 50, 2);
    EXPECT_NEAR(channel(32, 24, 1), 0.4 * 0.5 * 255 + 50, 2);
    EXPECT_NEAR(channel(32, 24, 2), 0.2 * 0.5 * 255 + 50, 2);
}

// A negative colour layer turns its texels' colour over but keeps their
// alpha: a transparent surface with it blends by its own transparency.
TEST_F(FVFShaderPairTest, NegativeColourLayerKeepsTheTexelAlpha)
{
    light(0xFF000000);
    PixelTexture black(engine, 1, 1, {0xFF000000});
    Surface s(nullptr, "s");
    s.transparency.value = 0.5f;
    addLayer(s, TextureLayer::CHANNEL_COLR, &black)->negative = true;
    clear(0xFF646464);
    drawSurface(s);
    // white × (1 − 0.5) + grey 100 × (1 − alpha 0.5)
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(channel(32, 24, k), 0.5 * 255 + 50, 2) << "channel " << k;
}

// A spot light at the camera, looking where it looks with the same
// projection, lays its image exactly over the view.
TEST_F(FVFShaderPairTest, ProjectedSpotImage)
{
    light(0);
    const std::vector<uint32_t> texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    PixelTexture image(engine, 2, 2, texels);
    Matrix projection{};
    projection(0, 0) = projection(1, 1) = 1.0f;
    projection(2, 2) = 10.0f / 9.0f;
    projection(2, 3) = 1.0f;
    projection(3, 2) = -10.0f / 9.0f;
    Matrix bias{};
    bias(0, 0) = 0.5f;
    bias(1, 1) = -0.5f;
    bias(2, 2) = 1.0f;
    bias(3, 0) = bias(3, 1) = 0.5f;
    bias(3, 3) = 1.0f;
    ProjectingLight spot;
    spot.image = &image;
    spot.toImage = projection * bias;
    Surface s(nullptr, "s");
    setColour(s, 1.0f, 1.0f, 1.0f);
    s.spotLight = &spot;
    // The camera somewhere else, looking the same way: the view moves the
    // surface and the light alike.
    engine->effectParameters->setView(Matrix::translation(-3, 2, 0));
    engine->effectParameters->setWorld(Matrix::translation(3, -2, 0));
    engine->effectParameters->setProjection(projection);
    spot.toImage = Matrix::translation(-3, 2, 0) * projection * bias;
    clear(0xFF000000);
    drawSurface(s, 2.5f, 2.0f);
    const uint32_t at[4][2] = {{16, 12}, {48, 12}, {16, 36}, {48, 36}};
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(channel(at[q][0], at[q][1], k), double((texels[size_t(q)] >> (16 - 8 * k)) & 255), 8)
                << "quadrant " << q << ", channel " << k;
}
