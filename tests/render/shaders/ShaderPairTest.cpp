/*
 * Tests how a shader pair turns a surface and the engine's shared switches into device state. A
 * draw runs in a fixed order: setRenderStates reads the surface and writes the switches and blend
 * states, apply picks or compiles the variant for those switches, and setTextures binds what that
 * variant's samplers name. The switches belong to the engine and outlast a draw, so some tests
 * that set them by hand put them back to 0. Results are read from rendered pixels, device states,
 * compile counts and captured reports.
 */
#include "render/shaders/ShaderPair.h"

#include "ReportCapture.h"
#include "ShaderFixtures.h"
#include "render/shaders/FVFShaderPair.h"
#include "render/shaders/SurfaceBlend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace shadertest;

namespace
{
// The switches the entry-name rules read, as one record.
struct Switches
{
    int specular = 0, fog = 0, colr = 0, lumi = 0, diff = 0, refl = 0, spec = 0, tran = 0, trnl = 0, bump = 0;
    int spherical = 0, shadows = 0;

    // Every field is written, zeros included, so a case carries nothing over from the one before.
    void writeTo(ShaderStateFlags& f) const
    {
        *f.specularEnabled = specular;
        *f.isFogEnabled = fog;
        *f.numTexCOLR = colr;
        *f.numTexLUMI = lumi;
        *f.numTexDIFF = diff;
        *f.numTexREFL = refl;
        *f.numTexSPEC = spec;
        *f.numTexTRAN = tran;
        *f.numTexTRNL = trnl;
        *f.numTexBUMP = bump;
        *f.sphericalEnvmapAvailable = spherical;
        *f.numShadows = shadows;
    }
};

// A stand-in for the scene's spot light.
struct TestSpotLight : SpotLightSource
{
    Texture* image = nullptr;
    Texture* pattern = nullptr;
    gfx::Texture* depth = nullptr;
    Matrix toImage = Matrix::identity();

    Texture* projectedImage() override { return image; }
    Texture* spotPattern() override { return pattern; }
    gfx::Texture* shadowDepth() override { return depth; }
    Matrix worldToImage(double) override { return toImage; }
};
}

TEST(ShaderPairNames, EntryNamesFollowTheSwitches)
{
    Engine engine(nullptr);
    StandardShaderPair standard(&engine);
    BakeShaderPair bake(&engine);
    ShaderPair plain(&engine);
    MirrorShaderPair mirror(&engine);
    FVFShaderPair fixed(&engine);
    struct Case
    {
        const char* what;
        Switches s;
        const ShaderPair* pair;
        // S stands for specular and F for fog. The standard pair's number adds up layers,
        // reflection image and shadows, where a shadow counts 2 without specular and 3 with it;
        // the bake pair's number counts shadows alone. Both are held at 8, so 9 shadows give 8.
        const char* expected;
    } cases[] = {
        {"no switch", {}, &standard, "vshader0"},
        {"specular, three layers", {.specular = 1, .colr = 2, .diff = 1}, &standard, "vshaderS3"},
        // 2 + 1 + 4 for the bump frame + 3 for the specular shadow = 10.
        {"specular, fog, 2 COLR, 1 BUMP, 1 shadow", {.specular = 1, .fog = 1, .colr = 2, .bump = 1, .shadows = 1},
         &standard, "vshaderSF8"},
        {"one DIFF layer, reflection image", {.diff = 1, .spherical = 1}, &standard, "vshader2"},
        {"a shadow without specular", {.shadows = 1}, &standard, "vshader2"},
        {"every channel counts", {.lumi = 1, .refl = 1, .spec = 1, .tran = 1, .trnl = 1}, &standard, "vshader5"},
        {"bake, fog, 9 shadows", {.fog = 1, .shadows = 9}, &bake, "vshaderF8"},
        {"bake, no fog, layers do not count", {.colr = 3, .shadows = 1}, &bake, "vshader1"},
        {"plain", {.specular = 1, .colr = 3}, &plain, "vshader"},
        {"mirror", {.fog = 1}, &mirror, "vshader"},
        {"fixed function", {}, &fixed, "vshader"},
    };
    for (const Case& c : cases)
    {
        // The name is worked out from the engine's flags at the time of the call, so they have to
        // be written first.
        c.s.writeTo(*engine.shaderStateFlags);
        EXPECT_EQ(c.pair->vertexShaderName(), c.expected) << c.what;
        EXPECT_EQ(c.pair->pixelShaderName(), "pshader") << c.what;
    }
}

TEST(ShaderPairReports, ParseErrorsNameTheEffect)
{
    ReportCapture reports(2);
    Engine engine(nullptr);
    ShaderPair pair(&engine);
    pair.name = "standard.fx";
    // A message that starts at the bracket gets the effect's name in front; the second already has
    // it and keeps it as it is. Both gain a leading newline.
    pair.reportParseError("(12): error: unexpected token");
    pair.reportParseError("standard.fx(3,1): error: syntax error");
    ASSERT_EQ(ReportCapture::shown().size(), 2u);
    EXPECT_EQ(ReportCapture::shown()[0].message, "\nstandard.fx(12): error: unexpected token");
    EXPECT_EQ(ReportCapture::shown()[0].caption, "Parse Error");
    EXPECT_EQ(ReportCapture::shown()[1].message, "\nstandard.fx(3,1): error: syntax error");

    // Below level 2 nothing shows.
    ReportCapture quiet(1);
    pair.reportParseError("(1): error");
    EXPECT_TRUE(ReportCapture::shown().empty());
}

// The probe effect shows what `setRenderStates` wrote and `apply` uploaded.
struct ProbeTest : ShaderFixture
{
    // As members of the derived fixture these are destroyed before the base's engine, which they
    // were created with.
    std::unique_ptr<ShaderPair> pair;
    std::unique_ptr<PixelTexture> texture;

    void SetUp() override
    {
        ShaderFixture::SetUp();
        pair = std::make_unique<ShaderPair>(engine);
        ASSERT_TRUE(load(*pair, "probe.fx"));
        texture = std::make_unique<PixelTexture>(engine, 1, 1, std::vector<uint32_t>{0xFFFFFFFF});
    }

    // Value i of the probe for a draw of `s`, 0..255.
    std::vector<int> probe(Surface& s)
    {
        pair->setRenderStates(&s, 0.0);
        EXPECT_TRUE(pair->apply());
        // setRenderStates may have turned blending or the alpha test on, and either could alter or
        // drop the values that the probe writes as colours.
        device->setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
        device->setRenderState(gfx::RS_ALPHATESTENABLE, 0);
        clear(0xFF000000);
        drawQuad();
        read();
        std::vector<int> values;
        // The probe shows one value per pixel column, so a single row holds them all; a value of 1
        // reads as 255.
        for (uint32_t x = 0; x < 45; ++x)
            values.push_back(channel(x, 24, 0));
        return values;
    }

    TextureLayer* layer(Surface& s, int32_t channel, float opacity)
    {
        return addLayer(s, channel, texture.get(), opacity);
    }
};

TEST_F(ProbeTest, SurfaceColourAlphaAndLighting)
{
    // Expected bytes are 255 times the value: 0.8 gives 204, and alpha 1 − 0.3 gives 178.5, read
    // as 179. Transparency 0.5 scales both, so red falls to 102 and alpha to 128, while additive
    // 0.25 leaves the colour and gives alpha 0.75 · 255, about 191.
    struct Case
    {
        const char* what;
        float reflectivity;
        int32_t reflectionOptions;
        float transparency, additive;
        int colour[4];  // "srfColor" of a surface of colour (0.8, 0.4, 0.2)
    } cases[] = {
        {"mirror backdrop: alpha 1 - reflectivity", 0.3f, 0, 0.0f, 0.0f, {204, 102, 51, 179}},
        {"reflectivity with ray tracing draws opaque", 0.3f, 1, 0.0f, 0.0f, {204, 102, 51, 255}},
        {"transparency halves colour and alpha", 0.0f, 1, 0.5f, 0.0f, {102, 51, 26, 128}},
        {"additive transparency lowers alpha only", 0.0f, 1, 0.0f, 0.25f, {204, 102, 51, 191}},
    };
    for (const Case& c : cases)
    {
        Surface s(nullptr, "s");
        s.color[0].value = 0.8f;
        s.color[1].value = 0.4f;
        s.color[2].value = 0.2f;
        s.reflectivity.value = c.reflectivity;
        s.reflectionOptions = c.reflectionOptions;
        s.transparency.value = c.transparency;
        s.additiveTransparency.value = c.additive;
        const std::vector<int> v = probe(s);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(v[size_t(i)], c.colour[i], 1) << c.what << ", srfColor[" << i << "]";
        EXPECT_NEAR(v[42], int(c.additive * 255 + 0.5f), 1) << c.what;
        EXPECT_NEAR(v[43], int(c.reflectivity * 255 + 0.5f), 1) << c.what;
    }

    struct Lighting
    {
        // The rows with specularity fit a power of 2^(10 · glossiness + 2): 0.4 gives 2^6 = 64 and
        // 0.5 gives 2^7. Without specularity the power is 0 whatever the glossiness.
        float specularity, glossiness;
        bool specLayer;
        float power;  // the exponent uploaded
        int specularEnabled;
    } lighting[] = {
        {0.5f, 0.5f, false, 127.9961f, 1},  // 2^7 = 128, held below it
        {0.5f, 0.4f, false, 64.0f, 1},
        {0.0f, 0.4f, true, 0.0f, 1},  // a SPEC layer makes it specular, but no power
        {0.0f, 0.9f, false, 0.0f, 0},
    };
    for (const Lighting& l : lighting)
    {
        Surface s(nullptr, "s");
        s.luminosity.value = 0.25f;
        s.diffuse.value = 0.75f;
        s.specularity.value = l.specularity;
        s.glossiness.value = l.glossiness;
        if (l.specLayer)
            layer(s, TextureLayer::CHANNEL_SPEC, 1.0f);
        const std::vector<int> v = probe(s);
        EXPECT_NEAR(v[4], 64, 1);
        EXPECT_NEAR(v[5], 191, 1);
        EXPECT_NEAR(v[6], int(l.specularity * 255 + 0.5f), 1);
        // The probe shows the power divided by 255, so the byte read back is the power itself,
        // unlike the values around it.
        EXPECT_NEAR(v[7], l.power, 1) << "glossiness " << l.glossiness;
        EXPECT_EQ(v[44], 255 * l.specularEnabled) << "glossiness " << l.glossiness;
    }
}

TEST_F(ProbeTest, LayerSlots)
{
    // Two COLR layers and a DIFF layer between them: COLR slots 0 and 1,
    // DIFF slot 0; a gradient's end gives 1 / end, others 0.
    Surface s(nullptr, "s");
    TextureLayer* first = layer(s, TextureLayer::CHANNEL_COLR, 0.5f);
    layer(s, TextureLayer::CHANNEL_DIFF, 0.25f);
    // This is below 1 even as a float, so it counts as full opacity only because that test leaves
    // a small margin.
    TextureLayer* second = layer(s, TextureLayer::CHANNEL_COLR, 0.9999995f);
    first->opacityType = 3;
    second->opacityType = 5;
    second->gradientEnd = 2.0f;
    std::vector<int> v = probe(s);
    // Each COLR slot fills three probe values with its opacity: slot 0 is 8 to 10, slot 1 is 11 to
    // 13, and so on up to slot 3 at 17 to 19.
    for (int i = 8; i < 11; ++i)
        EXPECT_NEAR(v[size_t(i)], 128, 1) << "COLR slot 0";
    for (int i = 11; i < 14; ++i)
        EXPECT_EQ(v[size_t(i)], 255) << "COLR slot 1";
    for (int i = 14; i < 20; ++i)
        EXPECT_EQ(v[size_t(i)], 0) << "COLR slots 2 and 3";
    EXPECT_NEAR(v[20], 64, 1) << "DIFF slot 0";
    EXPECT_EQ(v[21], 0);
    EXPECT_EQ(v[24], 0) << "not a gradient: 0, not infinity";
    EXPECT_NEAR(v[25], 128, 1) << "1 / gradient end 2";
    EXPECT_EQ(v[32], 0) << "0.5 is not full opacity";
    EXPECT_EQ(v[33], 255) << "0.9999995 is";
    // Blend types and layer counts show as eighths: 3 / 8 · 255 is about 96, 5 / 8 · 255 about
    // 159, and a count of 2 gives 64.
    EXPECT_NEAR(v[36], 96, 1) << "blend type 3";
    EXPECT_NEAR(v[37], 159, 1) << "blend type 5";
    EXPECT_NEAR(v[40], 64, 1) << "numTexCOLR 2";
    EXPECT_NEAR(v[41], 32, 1) << "numTexDIFF 1";

    // Five COLR layers describe four slots and write nothing past them.
    Surface five(nullptr, "five");
    for (float o : {0.1f, 0.2f, 0.3f, 0.4f, 0.6f})
        layer(five, TextureLayer::CHANNEL_COLR, o);
    v = probe(five);
    // The count still says 5, as checked below, but slots are filled only for the first four
    // layers; 0.4 · 255 = 102.
    EXPECT_NEAR(v[17], 102, 1) << "slot 3 is the fourth layer";
    // The fifth layer's 0.6, or 153, could turn up among these if it were written past the COLR
    // slots.
    for (int i = 28; i < 32; ++i)
        EXPECT_EQ(v[size_t(i)], 0) << "LUMI opacity after the COLR slots";
    EXPECT_EQ(*engine->shaderStateFlags->metaTexLUMIFullOpacity, 0);
    EXPECT_NEAR(v[40], 160, 1) << "numTexCOLR 5";

    // A surface with fewer layers after it: the slots past its count are 0.
    Surface one(nullptr, "one");
    layer(one, TextureLayer::CHANNEL_COLR, 0.5f);
    v = probe(one);
    for (int i = 11; i < 20; ++i)
        EXPECT_EQ(v[size_t(i)], 0) << "COLR value " << i;
    ShaderStateFlags& f = *engine->shaderStateFlags;
    // The switches are checked as well as the uploads, because a leftover blend type or
    // full-opacity flag would select another variant for the same surface. The OR is 0 only if
    // both are.
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(f.metaTexCOLRBlendop[k] | f.metaTexCOLRFullOpacity[k], 0) << "slot " << k;
}

TEST_F(ShaderFixture, VariantsCompileOncePerSwitchSet)
{
    StandardShaderPair pair(engine);
    ASSERT_TRUE(load(pair, "standard.fx"));
    EXPECT_EQ(pair.compileCount(), 1) << "the all-zero variant, at load";
    PixelTexture white(engine, 1, 1, {0xFFFFFFFF});
    Surface two(nullptr, "two"), one(nullptr, "one");
    // Type 5 on both layers leaves a nonzero blend switch in slot 1, which the later draw with one
    // layer has to clear.
    addLayer(two, TextureLayer::CHANNEL_COLR, &white)->opacityType = 5;
    addLayer(two, TextureLayer::CHANNEL_COLR, &white)->opacityType = 5;
    addLayer(one, TextureLayer::CHANNEL_COLR, &white);
    const auto draw = [&](Surface& s) {
        pair.setRenderStates(&s, 0.0);
        EXPECT_TRUE(pair.apply());
    };
    draw(one);
    draw(one);
    // The first draw compiles the one-layer variant beside the one from load; the second draw
    // finds it.
    EXPECT_EQ(pair.compileCount(), 2);
    draw(two);
    EXPECT_EQ(pair.compileCount(), 3);
    // The second layer's blend type, left from the draw before, is cleared.
    draw(one);
    // A type 5 left in slot 1 would make a new switch set here and raise the count to 4.
    EXPECT_EQ(pair.compileCount(), 3);
    EXPECT_EQ(pair.variantCount(), 3u);

    // A second load drops the variants.
    ASSERT_TRUE(load(pair, "standard.fx"));
    EXPECT_EQ(pair.variantCount(), 1u);
}

TEST_F(ShaderFixture, AFailingSwitchSetReportsOnceAndStaysFailed)
{
    ReportCapture reports(3);
    ShaderPair pair(engine);
    ASSERT_TRUE(load(pair, "limited.fx"));
    // The count is set directly, without a surface or setRenderStates: limited.fx compiles with a
    // LUMI count of 2 and fails with 3.
    ShaderStateFlags& f = *engine->shaderStateFlags;
    *f.numTexLUMI = 3;
    EXPECT_FALSE(pair.apply());
    EXPECT_EQ(device->getProgram(), nullptr) << "the batch draws fixed-function then";
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].caption, "Parse Error");
    // File and line are enough to match; the wording after them comes from the shader compiler and
    // can differ between drivers.
    EXPECT_NE(ReportCapture::shown()[0].message.find("limited.fx(9,"), std::string::npos)
        << ReportCapture::shown()[0].message;
    EXPECT_EQ(pair.compileCount(), 2);

    // The failure is kept for this switch set, so the second call neither compiles nor reports but
    // still returns false.
    EXPECT_FALSE(pair.apply());
    EXPECT_EQ(ReportCapture::shown().size(), 1u) << "reported once";
    EXPECT_EQ(pair.compileCount(), 2) << "not compiled again";
    // Nothing to bind for a failed variant.
    Surface s(nullptr, "s");
    pair.setTextures(&s, 0.0);
    ASSERT_EQ(ReportCapture::shown().size(), 2u);
    EXPECT_EQ(ReportCapture::shown()[1].message, "no shader set");

    *f.numTexLUMI = 2;
    // A failed switch set blocks only itself; another one still compiles from the same effect.
    EXPECT_TRUE(pair.apply());
    EXPECT_NE(device->getProgram(), nullptr);
    *f.numTexLUMI = 0;
}

TEST_F(ShaderFixture, SamplersBindTheTexturesTheirNamesAskFor)
{
    ReportCapture reports(3);
    ShaderPair pair(engine);
    ASSERT_TRUE(load(pair, "samplers.fx"));
    // Red, green and blue carry 0x40 = 64 in one channel each, so the expected pixel (64, 64, 64)
    // shows that all three were bound and added up. Grey marks textures that must not be seen in
    // that first draw; its 128 would spoil the sum.
    PixelTexture red(engine, 1, 1, {0xFF400000}), green(engine, 1, 1, {0xFF004000}),
        blue(engine, 1, 1, {0xFF000040}), grey(engine, 1, 1, {0xFF808080});
    Surface s(nullptr, "s");
    addLayer(s, TextureLayer::CHANNEL_COLR, &red);
    // This layer only takes the first DIFF slot, so that green becomes the second one and answers
    // to texDIFF1.
    addLayer(s, TextureLayer::CHANNEL_DIFF, &grey);
    addLayer(s, TextureLayer::CHANNEL_DIFF, &green)->pixelBlending = false;
    addLayer(s, TextureLayer::CHANNEL_TRAN, &grey)->enabled = false;  // switched off after it was taken
    s.reflectionImage = &blue;
    TestSpotLight light;
    light.pattern = &grey;
    s.spotLight = &light;

    pair.setRenderStates(&s, 0.0);
    ASSERT_TRUE(pair.apply());
    pair.setTextures(&s, 0.0);
    const ShaderVariant& variant = *pair.currentVariant;
    const auto unit = [&](const char* name) {
        const auto& names = variant.samplerNames();
        // A sampler's place in the name list is its texture unit. A name that is not in the list
        // gives the list's size, one past the last unit in use.
        return uint32_t(std::find(names.begin(), names.end(), name) - names.begin());
    };
    ASSERT_EQ(variant.samplerNames().size(), 6u);
    EXPECT_EQ(boundTexture(unit("texCOLR0")), red.getTexture(0.0));
    EXPECT_EQ(boundTexture(unit("texDIFF1")), green.getTexture(0.0));
    EXPECT_EQ(sampler(unit("texDIFF1"), gfx::SAMP_MAGFILTER), uint32_t(gfx::TEXF_POINT));
    EXPECT_EQ(sampler(unit("texDIFF1"), gfx::SAMP_MAXANISOTROPY), 8u);
    EXPECT_EQ(boundTexture(unit("texZIMG0")), blue.getTexture(0.0));
    EXPECT_EQ(sampler(unit("texZIMG0"), gfx::SAMP_ADDRESSU), uint32_t(gfx::TADDRESS_WRAP));
    EXPECT_EQ(boundTexture(unit("texTRAN0")), nullptr) << "a disabled layer binds nothing";
    EXPECT_EQ(boundTexture(unit("texZMAP0")), nullptr) << "no shadows";
    EXPECT_EQ(boundTexture(unit("texSPOT0")), nullptr) << "no shadows";

    device->setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    clear(0xFF000000);
    drawQuad();
    read();
    EXPECT_NEAR(channel(32, 24, 0), 64, 1);
    EXPECT_NEAR(channel(32, 24, 1), 64, 1);
    EXPECT_NEAR(channel(32, 24, 2), 64, 1);
    EXPECT_TRUE(ReportCapture::shown().empty()) << "no assertion without shadows";

    // With a shadow the spot pattern binds, and the missing depth map is an
    // assertion that binds nothing.
    *engine->shaderStateFlags->numShadows = 1;
    // The shadow count is one of the switches, so apply has to run again before the textures are
    // bound.
    ASSERT_TRUE(pair.apply());
    pair.setTextures(&s, 0.0);
    EXPECT_EQ(boundTexture(unit("texSPOT0")), grey.getTexture(0.0));
    // Border addressing keeps the pattern from repeating outside the spot's image.
    EXPECT_EQ(sampler(unit("texSPOT0"), gfx::SAMP_ADDRESSU), uint32_t(gfx::TADDRESS_BORDER));
    EXPECT_EQ(boundTexture(unit("texZMAP0")), nullptr);
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].caption, "Assertion failed");
    *engine->shaderStateFlags->numShadows = 0;
}

TEST(ShaderVariantBindings, SamplerNamesAreReadFromTheirEnd)
{
    struct Case
    {
        // The last character is the index and the four before it are the channel; a name too short
        // for both, such as COLR, gives no binding. The layer is the index plus one, so that 0 can
        // mean none: texCOLR0 gives 1 and texSPOT1 gives 2. Shadow depth and spot pattern keep the
        // index itself and are −1 for other channels.
        const char* name;
        int32_t channel, layer;
        bool image, cube;
        int32_t depth, spot;
    } cases[] = {
        {"texCOLR0", TextureLayer::CHANNEL_COLR, 1, false, false, -1, -1},
        {"texDIFF1", TextureLayer::CHANNEL_DIFF, 2, false, false, -1, -1},
        {"texZIMG0", fourCharCode("ZIMG"), 1, true, false, -1, -1},
        {"texCUBE0", fourCharCode("CUBE"), 1, false, true, -1, -1},
        {"texZMAP0", fourCharCode("ZMAP"), 1, false, false, 0, -1},
        {"texSPOT1", fourCharCode("SPOT"), 2, false, false, -1, 1},
        {"COLR", 0, 0, false, false, -1, -1},
        {"", 0, 0, false, false, -1, -1},
    };
    for (const Case& c : cases)
    {
        const ShaderVariant::SamplerBinding b = ShaderVariant::bindingFor(c.name);
        EXPECT_EQ(b.channel, c.channel) << c.name;
        EXPECT_EQ(b.layer, c.layer) << c.name;
        EXPECT_EQ(b.reflectionImage, c.image) << c.name;
        EXPECT_EQ(b.reflectionCube, c.cube) << c.name;
        EXPECT_EQ(b.shadowDepth, c.depth) << c.name;
        EXPECT_EQ(b.spotPattern, c.spot) << c.name;
    }
}

// The blend decision, read back through the device's render states.
TEST_F(ShaderFixture, BlendStatesOfTheSurfaceRule)
{
    constexpr uint32_t ONE = gfx::BLEND_ONE, INV = gfx::BLEND_INVSRCALPHA, ZERO = gfx::BLEND_ZERO;
    PixelTexture white(engine, 1, 1, {0xFFFFFFFF});
    ShaderPair plain(engine);
    BakeShaderPair bake(engine);
    MirrorShaderPair mirror(engine);
    struct Case
    {
        const char* what;
        ShaderPair* pair;
        float reflectivity;
        int32_t options;
        // Transparency stops depth writes and also takes the alpha test away from a TRAN layer.
        // The depth-only pass keeps that layer's test and blend factors but turns blending off.
        // The bake pair adds to the target with ONE, ONE and no depth test, while the mirror pair
        // replaces what is there with ONE, ZERO.
        float transparency;
        bool tranLayer, depthOnly;
        uint32_t zwrite, alphaTest, blend, src, dest, zenable, cull;
    } cases[] = {
        {"opaque", &plain, 0, 1, 0, false, false, 1, 0, 0, ZERO, ZERO, 1, 3},
        {"mirror backdrop", &plain, 0.3f, 0, 0, false, false, 1, 0, 1, ONE, INV, 1, 3},
        {"reflectivity with ray tracing", &plain, 0.3f, 1, 0, false, false, 1, 0, 0, ZERO, ZERO, 1, 3},
        {"transparent", &plain, 0, 1, 0.5f, false, false, 0, 0, 1, ONE, INV, 1, 3},
        {"TRAN layer, alpha tested", &plain, 0, 1, 0, true, false, 1, 1, 1, ONE, INV, 1, 3},
        {"TRAN layer with transparency", &plain, 0, 1, 0.5f, true, false, 0, 0, 1, ONE, INV, 1, 3},
        {"depth-only pass", &plain, 0, 1, 0, true, true, 1, 1, 0, ONE, INV, 1, 3},
        {"bake", &bake, 0, 1, 0, false, false, 0, 0, 1, ONE, ONE, 0, 1},
        {"mirror pair over a transparent surface", &mirror, 0, 1, 0.5f, false, false, 0, 0, 1, ONE, ZERO, 1, 3},
    };
    for (const Case& c : cases)
    {
        // Start from states that no case leaves as they are.
        device->setRenderState(gfx::RS_ZENABLE, 1);
        // With blending off, both factors still read as the ZERO written here, which is what the
        // opaque rows expect.
        device->setRenderState(gfx::RS_SRCBLEND, ZERO);
        device->setRenderState(gfx::RS_DESTBLEND, ZERO);
        device->setRenderState(gfx::RS_SPECULARENABLE, 1);
        // These stand for values left by an earlier fixed-function draw: the pair has to put stage
        // 2 back to its own coordinate set, with no transform.
        device->setTextureStageState(2, gfx::TSS_TEXCOORDINDEX, 7);
        device->setTextureStageState(2, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
        Surface s(nullptr, "s");
        s.reflectivity.value = c.reflectivity;
        s.reflectionOptions = c.options;
        s.transparency.value = c.transparency;
        if (c.tranLayer)
            addLayer(s, TextureLayer::CHANNEL_TRAN, &white);
        // The pass flag lives on the engine, so it is cleared right after the call that reads it
        // and cannot reach the next case.
        engine->depthOnlyPass = c.depthOnly;
        c.pair->setRenderStates(&s, 0.0);
        engine->depthOnlyPass = false;
        EXPECT_EQ(state(gfx::RS_ZWRITEENABLE), c.zwrite) << c.what;
        EXPECT_EQ(state(gfx::RS_ALPHATESTENABLE), c.alphaTest) << c.what;
        EXPECT_EQ(state(gfx::RS_ALPHABLENDENABLE), c.blend) << c.what;
        EXPECT_EQ(state(gfx::RS_SRCBLEND), c.src) << c.what;
        EXPECT_EQ(state(gfx::RS_DESTBLEND), c.dest) << c.what;
        EXPECT_EQ(state(gfx::RS_ZENABLE), c.zenable) << c.what;
        EXPECT_EQ(state(gfx::RS_CULLMODE), c.cull) << c.what;
        if (c.alphaTest)
        {
            // Greater than 0 drops only the pixels whose alpha is 0.
            EXPECT_EQ(state(gfx::RS_ALPHAFUNC), uint32_t(gfx::CMP_GREATER)) << c.what;
            EXPECT_EQ(state(gfx::RS_ALPHAREF), 0u) << c.what;
        }
        EXPECT_EQ(state(gfx::RS_SPECULARENABLE), 0u) << c.what;
        EXPECT_EQ(stage(2, gfx::TSS_TEXCOORDINDEX), 2u) << c.what;
        EXPECT_EQ(stage(2, gfx::TSS_TEXTURETRANSFORMFLAGS), uint32_t(gfx::TTFF_DISABLE)) << c.what;
    }
}

TEST_F(ShaderFixture, LoadEffectsReadsTheFilesOfTheMode)
{
    TempDir dir;
    // The standard, null and bake effects are left out at first, so a load that asks for one of
    // them fails.
    for (const char* name : {"effect.fxh", "lighting.fxh", "surface.fxh", "mirrorshader.fx"})
        dir.write(name, readWholeFile(archiveDir() + name));
    DiskFile search((dir.path() + "/").c_str());

    // Fixed-function mode reads the mirror effect only.
    build(true);
    ReportCapture reports(3);
    EXPECT_EQ(engine->nullPair, nullptr);
    EXPECT_EQ(engine->bakePair, nullptr);
    // A fixed-function engine has a pair that needs no effect file in place of the standard one,
    // and no null or bake pair at all.
    EXPECT_NE(dynamic_cast<FVFShaderPair*>(engine->standardPair.get()), nullptr);
    EXPECT_TRUE(engine->loadEffects(search)) << "no standard.fx needed";
    EXPECT_EQ(engine->mirrorPair->name, "mirrorshader.fx");
    EXPECT_EQ(engine->mirrorPair->variantCount(), 1u);

    // Shader mode needs the others, and stops at the first that fails.
    build(false);
    EXPECT_NE(dynamic_cast<StandardShaderPair*>(engine->standardPair.get()), nullptr);
    EXPECT_NE(dynamic_cast<BakeShaderPair*>(engine->bakePair.get()), nullptr);
    EXPECT_NE(dynamic_cast<MirrorShaderPair*>(engine->mirrorPair.get()), nullptr);
    EXPECT_FALSE(engine->loadEffects(search)) << "no standard.fx";
    EXPECT_TRUE(ReportCapture::shown().empty()) << "a missing file is not reported here";
    // The default name shows that the null pair was not loaded: standard.fx comes before it, and
    // its failure ends the load.
    EXPECT_EQ(engine->nullPair->name, "<shader>");

    for (const char* name : {"standard.fx", "nullshader.fx", "bake.fx"})
        dir.write(name, readWholeFile(archiveDir() + name));
    EXPECT_TRUE(engine->loadEffects(search));
    for (ShaderPair* pair : {engine->standardPair.get(), engine->nullPair.get(), engine->bakePair.get()})
        EXPECT_EQ(pair->variantCount(), 1u) << pair->name;

    // A syntax error fails start-up with the file and the line.
    std::string broken = readWholeFile(archiveDir() + "standard.fx");
    broken.insert(broken.find('\n') + 1, "this is no GLSL\n");
    dir.write("standard.fx", broken);
    EXPECT_FALSE(engine->loadEffects(search));
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].caption, "Parse Error");
    // The search text ends after the 2, so it matches whether or not a column follows.
    EXPECT_NE(ReportCapture::shown()[0].message.find("standard.fx(2"), std::string::npos)
        << ReportCapture::shown()[0].message;
    EXPECT_EQ(engine->bakePair->variantCount(), 1u) << "not loaded again after the failure";
}

// One program serves every head: applying on head 1 binds the variant
// compiled for head 0 there, without compiling again.
TEST(ShaderPairHeads, OneVariantForEveryHead)
{
    HeadlessEngine headless(2, 32, 24);
    ASSERT_TRUE(headless.ready()) << window::lastError();
    // This is set before the engine is built, because the engine already chooses its pairs by it
    // when constructed.
    headless.display.settings->fixedFunction = 0;
    headless.engine = std::make_unique<Engine>(&headless.display);
    Engine& engine = *headless.engine;
    ASSERT_EQ(engine.numDevices, 2);
    DiskFile search(effectSearchPath().c_str());
    ASSERT_TRUE(engine.loadEffects(search));
    ShaderPair& pair = *engine.standardPair;
    Surface s(nullptr, "s");
    // A surface without layers asks for the all-zero switch set, so the variant compiled by the
    // load is used and the count below stays at 1.
    pair.setRenderStates(&s, 0.0);
    ASSERT_TRUE(pair.apply());
    gfx::Program* program = engine.devices[0]->getProgram();
    ASSERT_NE(program, nullptr);
    // Render states and program go to the current device, so both calls are repeated for head 1.
    engine.setCurrentDevice(1);
    pair.setRenderStates(&s, 0.0);
    ASSERT_TRUE(pair.apply());
    EXPECT_EQ(engine.devices[1]->getProgram(), program);
    EXPECT_EQ(pair.compileCount(), 1) << "the variant of load";
    engine.setCurrentDevice(0);
}
