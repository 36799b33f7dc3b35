#include "ReportCapture.h"
#include "ShaderFixtures.h"
#include "render/shaders/FVFShaderPair.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace shadertest;

namespace
{
void setSwitch(int32_t* field, int32_t value)
{
    *field = value;
}

// Point p (w 1) or direction (w 0) times m, row vector.
void transform(const float p[3], float w, const Matrix& m, float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = p[0] * m(0, c) + p[1] * m(1, c) + p[2] * m(2, c) + w * m(3, c);
}

// A perspective projection, depth 0 at `zn` and 1 at `zf`.
Matrix perspective(float scale, float zn, float zf)
{
    Matrix m{};
    m(0, 0) = m(1, 1) = scale;
    m(2, 2) = zf / (zf - zn);
    m(2, 3) = 1.0f;
    m(3, 2) = -zn * zf / (zf - zn);
    return m;
}
}

// Every vertex entry that the entry-name rules can ask of the four files
// compiles with the pixel entry, on switches that ask for it by name.
TEST_F(ShaderFixture, EveryEntryOfTheEffectFilesCompiles)
{
    ReportCapture reports(3);
    ShaderStateFlags& f = *engine->shaderStateFlags;
    // Lights of every kind and falloff, and two bones, in every variant.
    setSwitch(f.numActiveDistantLights, 2);
    setSwitch(f.numActivePointLights, 3);
    setSwitch(f.numActiveSpotLights, 3);
    for (int i = 0; i < 3; ++i)
        f.pointLightFalloffType[i] = f.spotLightFalloffType[i] = i;
    setSwitch(f.numBoneWeights, 2);
    setSwitch(f.isLocalViewer, 1);

    int compiled = 0;
    StandardShaderPair standard(engine);
    ASSERT_TRUE(load(standard, "standard.fx"));
    for (int specular = 0; specular < 2; ++specular)
        for (int fog = 0; fog < 2; ++fog)
            for (int n = 0; n <= 8; ++n)
            {
                setSwitch(f.specularEnabled, specular);
                setSwitch(f.isFogEnabled, fog);
                setSwitch(f.numTexCOLR, std::min(n, 4));
                setSwitch(f.numTexDIFF, std::max(n - 4, 0));
                const std::string entry = std::string("vshader") + (specular ? "S" : "") + (fog ? "F" : "") +
                                          std::to_string(n);
                EXPECT_EQ(standard.vertexShaderName(), entry);
                EXPECT_TRUE(standard.apply()) << entry;
                compiled += standard.currentVariant != nullptr;
            }
    setSwitch(f.numTexCOLR, 0);
    setSwitch(f.numTexDIFF, 0);
    setSwitch(f.specularEnabled, 0);

    BakeShaderPair bake(engine);
    ASSERT_TRUE(load(bake, "bake.fx"));
    for (int fog = 0; fog < 2; ++fog)
        for (int n = 0; n <= 8; ++n)
        {
            setSwitch(f.isFogEnabled, fog);
            setSwitch(f.numShadows, n);
            const std::string entry = std::string("vshader") + (fog ? "F" : "") + std::to_string(n);
            EXPECT_EQ(bake.vertexShaderName(), entry);
            EXPECT_TRUE(bake.apply()) << entry;
            compiled += bake.currentVariant != nullptr;
        }
    setSwitch(f.numShadows, 0);

    ShaderPair depth(engine);
    MirrorShaderPair mirror(engine);
    ASSERT_TRUE(load(depth, "nullshader.fx"));
    ASSERT_TRUE(load(mirror, "mirrorshader.fx"));
    for (ShaderPair* pair : {static_cast<ShaderPair*>(&depth), static_cast<ShaderPair*>(&mirror)})
    {
        EXPECT_TRUE(pair->apply()) << pair->name;
        compiled += pair->currentVariant != nullptr;
    }
    EXPECT_EQ(compiled, 56);
    EXPECT_TRUE(ReportCapture::shown().empty()) << ReportCapture::shown().front().message;
}

// "standard.fx" lights a quad that faces the camera (world, view and
// projection the identity): surface colour (0.8, 0.4, 0.2).
TEST_F(ShaderFixture, StandardShadingOfTheLightKinds)
{
    ReportCapture reports(3);
    StandardShaderPair pair(engine);
    ASSERT_TRUE(load(pair, "standard.fx"));
    ShaderStateFlags& f = *engine->shaderStateFlags;
    EffectParameters& p = *engine->effectParameters;

    struct Case
    {
        const char* what;
        float ambient;
        int distant, point, spot;
        int falloff;              // of the point or spot light
        float attenuation[3];     // of the point or spot light
        float diffuse, luminosity;
        float centre, corner;     // expected light on the surface colour
    } cases[] = {
        // N·L = 1: 0.2 + 0.75 × 1 of (0.8, 0.4, 0.2) × 0.75, as the fixed-function path.
        {"ambient and a distant light", 0.2f, 1, 0, 0, 0, {1, 0, 0}, 0.75f, 0.0f, 0.9f, 0.9f},
        {"luminosity alone", 0.0f, 0, 0, 0, 0, {1, 0, 0}, 1.0f, 0.5f, 0.5f, 0.5f},
        // Range 4, linear: half at the centre, 2 away.
        {"point light, linear falloff", 0.0f, 0, 1, 0, 1, {1, -0.25f, 0}, 1.0f, 0.0f, 0.5f, -1},
        // Range 1, inverse distance: 1 / 2.
        {"point light, inverse distance", 0.0f, 0, 1, 0, 2, {0, 1, 0}, 1.0f, 0.0f, 0.5f, -1},
        // Inner 15°, outer 20°: the centre in the cone, the corner (32°) outside.
        {"spot light", 0.0f, 0, 0, 1, 0, {1, 0, 0}, 1.0f, 0.0f, 1.0f, 0.0f},
    };
    const float colour[3] = {0.8f, 0.4f, 0.2f};
    for (const Case& c : cases)
    {
        Surface s(nullptr, "s");
        for (int i = 0; i < 3; ++i)
            s.color[i].value = colour[i];
        s.diffuse.value = c.diffuse;
        s.luminosity.value = c.luminosity;
        *f.numActiveDistantLights = c.distant;
        *f.numActivePointLights = c.point;
        *f.numActiveSpotLights = c.spot;
        f.pointLightFalloffType[0] = f.spotLightFalloffType[0] = c.falloff;
        std::fill_n(p.ambientLightColor, 3, c.ambient);
        const float white[3] = {1, 1, 1}, towardsViewer[3] = {0, 0, -1}, behindViewer[3] = {0, 0, -1.5f};
        std::copy_n(white, 3, p.distantLightColor);
        std::copy_n(towardsViewer, 3, p.distantLightDir);
        std::copy_n(white, 3, p.pointLightColor);
        std::copy_n(behindViewer, 3, p.pointLightPos);
        std::copy_n(c.attenuation, 3, p.pointLightAttenuation);
        std::copy_n(white, 3, p.spotLightColor);
        std::copy_n(behindViewer, 3, p.spotLightPos);
        std::copy_n(towardsViewer, 3, p.spotLightDir);
        std::copy_n(c.attenuation, 3, p.spotLightAttenuation);
        p.spotLightCosTheta[0] = float(std::cos(15.0 * M_PI / 180.0));
        p.spotLightCosThetaMinusCosPhi[0] = p.spotLightCosTheta[0] - float(std::cos(20.0 * M_PI / 180.0));

        pair.setRenderStates(&s, 0.0);
        ASSERT_TRUE(pair.apply()) << c.what;
        pair.setTextures(&s, 0.0);
        clear(0xFF000000);
        drawQuad();
        read();
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(channel(32, 24, k), 255.0 * colour[k] * c.centre, 2.0) << c.what << ", channel " << k;
            if (c.corner >= 0)
            {
                EXPECT_NEAR(channel(1, 1, k), 255.0 * colour[k] * c.corner, 2.0) << c.what << ", channel " << k;
            }
        }
    }
    EXPECT_TRUE(ReportCapture::shown().empty());
}

// COLR and DIFF layers of blend type 0 mix over the surface by their
// opacity, each through its own coordinate set.
TEST_F(ShaderFixture, StandardColourAndDiffuseLayers)
{
    StandardShaderPair pair(engine);
    ASSERT_TRUE(load(pair, "standard.fx"));
    PixelTexture red(engine, 1, 1, {0xFFFF0000});
    PixelTexture grey(engine, 1, 1, {0xFF808080});
    Surface s(nullptr, "s");
    s.color[0].value = 0.0f;
    s.color[1].value = 0.0f;
    s.color[2].value = 1.0f;
    s.luminosity.value = 1.0f;  // unlit: the colour as it is
    s.diffuse.value = 0.0f;
    addLayer(s, TextureLayer::CHANNEL_COLR, &red, 0.5f);
    pair.setRenderStates(&s, 0.0);
    ASSERT_TRUE(pair.apply());
    pair.setTextures(&s, 0.0);
    clear(0xFF000000);
    drawQuad();
    read();
    EXPECT_NEAR(channel(32, 24, 0), 128, 2);
    EXPECT_NEAR(channel(32, 24, 2), 128, 2);

    // A DIFF layer of grey 0.5 at full opacity sets the diffuse level: lit
    // by a white distant light face on, the colour is half bright.
    Surface d(nullptr, "d");
    d.color[0].value = d.color[1].value = d.color[2].value = 1.0f;
    addLayer(d, TextureLayer::CHANNEL_DIFF, &grey);
    *engine->shaderStateFlags->numActiveDistantLights = 1;
    const float white[3] = {1, 1, 1}, towardsViewer[3] = {0, 0, -1};
    std::copy_n(white, 3, engine->effectParameters->distantLightColor);
    std::copy_n(towardsViewer, 3, engine->effectParameters->distantLightDir);
    pair.setRenderStates(&d, 0.0);
    ASSERT_TRUE(pair.apply());
    pair.setTextures(&d, 0.0);
    clear(0xFF000000);
    drawQuad();
    read();
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(channel(32, 24, k), 128, 3) << k;
}

// The depth effect writes the mesh's depth (and white); the mirror effect
// writes colour 0 at the far depth, whatever lies in front.
TEST_F(ShaderFixture, DepthAndMirrorEffects)
{
    ShaderPair depth(engine);
    MirrorShaderPair mirror(engine);
    StandardShaderPair standard(engine);
    ASSERT_TRUE(load(depth, "nullshader.fx"));
    ASSERT_TRUE(load(mirror, "mirrorshader.fx"));
    ASSERT_TRUE(load(standard, "standard.fx"));
    Surface s(nullptr, "s");
    clear(0xFF000000);
    depth.setRenderStates(&s, 0.0);
    ASSERT_TRUE(depth.apply());
    drawQuad(1.0f, 0.25f);

    // The mirror's outline, the centre half, over it with the depth test off.
    mirror.setRenderStates(&s, 0.0);
    ASSERT_TRUE(mirror.apply());
    device->setRenderState(gfx::RS_ZFUNC, gfx::CMP_ALWAYS);
    drawQuad(0.5f, 0.25f);
    device->setRenderState(gfx::RS_ZFUNC, gfx::CMP_LESSEQUAL);
    read();
    EXPECT_EQ(channel(32, 24, 0), 0) << "colour 0 inside the outline";
    EXPECT_EQ(channel(2, 2, 0), 255) << "the depth pass's white outside it";

    // A red quad at depth 0.9 shows only where the mirror left depth 1.
    Surface red(nullptr, "red");
    red.color[0].value = 1.0f;
    red.color[1].value = red.color[2].value = 0.0f;
    red.luminosity.value = 1.0f;
    red.diffuse.value = 0.0f;
    standard.setRenderStates(&red, 0.0);
    ASSERT_TRUE(standard.apply());
    drawQuad(1.0f, 0.9f);
    read();
    EXPECT_EQ(channel(32, 24, 0), 255);
    EXPECT_EQ(channel(32, 24, 1), 0);
    EXPECT_EQ(channel(2, 2, 1), 255) << "behind the depth pass's 0.25";
}

// Under a world, view and projection that are no identity, "standard.fx"
// puts the quad where the fixed-function pipeline puts it and lights it the
// same: the matrix forms of the effect files match what the program
// uploads.
TEST_F(ShaderFixture, StandardShadingFollowsTheTransforms)
{
    StandardShaderPair standard(engine);
    ASSERT_TRUE(load(standard, "standard.fx"));
    FVFShaderPair fixed(engine);
    EffectParameters& p = *engine->effectParameters;
    ShaderStateFlags& f = *engine->shaderStateFlags;
    const Matrix world = Matrix::rotationY(0.5f) * Matrix::rotationX(-0.3f) * Matrix::translation(0.3f, -0.2f, 0.5f);
    const Matrix view = Matrix::rotationZ(0.25f) * Matrix::translation(0.1f, 0.1f, 3.0f);
    const Matrix projection = perspective(1.2f, 0.5f, 20.0f);
    p.setWorld(world);
    p.setView(view);
    p.setProjection(projection);

    Surface s(nullptr, "s");
    s.color[0].value = 0.8f;
    s.color[1].value = 0.4f;
    s.color[2].value = 0.2f;
    s.diffuse.value = 0.75f;

    // Ambient 0.2 and a white distant light travelling along d (world).
    const float d[3] = {0.3f, -0.4f, 0.866f};
    gfx::Light light;
    light.type = gfx::LIGHT_DIRECTIONAL;
    light.diffuse = {1, 1, 1, 1};
    light.direction = {d[0], d[1], d[2]};
    device->setLight(0, light);
    device->lightEnable(0, true);
    device->setRenderState(gfx::RS_LIGHTING, 1);
    device->setRenderState(gfx::RS_AMBIENT, 0xFF333333);
    *f.numActiveDistantLights = 1;
    std::fill_n(p.distantLightColor, 3, 1.0f);
    std::fill_n(p.ambientLightColor, 3, 0.2f);
    float towardsLight[4];
    transform(d, 0.0f, view, towardsLight);
    for (int i = 0; i < 3; ++i)
        p.distantLightDir[i] = -towardsLight[i];

    const auto draw = [&](ShaderPair& pair) {
        clear(0xFF000000);
        pair.setRenderStates(&s, 0.0);
        EXPECT_TRUE(pair.apply());
        pair.setTextures(&s, 0.0);
        drawQuad(1.0f, 0.0f);
        read();
        return pixels;
    };
    const std::vector<uint8_t> expected = draw(fixed);
    const std::vector<uint8_t> shaded = draw(standard);
    int covered = 0, different = 0;
    for (size_t i = 0; i < expected.size(); i += 4)
    {
        covered += expected[i + 2] != 0;
        for (size_t k = 0; k < 3; ++k)
            if (std::abs(int(expected[i + k]) - int(shaded[i + k])) > 2)
            {
                ++different;
                break;
            }
    }
    EXPECT_GT(covered, 300) << "the quad is in view";
    EXPECT_LT(covered, int(WIDTH * HEIGHT) / 2) << "and not all of it";
    EXPECT_LE(different, 4) << "of " << covered << " pixels";

    // A point light one unit in front of the quad's centre (view space),
    // falling off with the distance: at the centre N·L = 1 and d = 1.
    *f.numActiveDistantLights = 0;
    *f.numActivePointLights = 1;
    f.pointLightFalloffType[0] = 2;
    const float origin[3] = {0, 0, 0}, normal[3] = {0, 0, -1}, attenuation[3] = {0, 1, 0};
    const Matrix worldView = world * view;
    float centre[4], n[4], clip[4];
    transform(origin, 1.0f, worldView, centre);
    transform(normal, 0.0f, worldView, n);
    for (int i = 0; i < 3; ++i)
        p.pointLightPos[i] = centre[i] + n[i];
    std::fill_n(p.pointLightColor, 3, 1.0f);
    std::copy_n(attenuation, 3, p.pointLightAttenuation);
    draw(standard);
    transform(centre, 1.0f, projection, clip);
    const uint32_t x = uint32_t((clip[0] / clip[3] + 1.0f) * 0.5f * WIDTH);
    const uint32_t y = uint32_t((1.0f - clip[1] / clip[3]) * 0.5f * HEIGHT);
    const float colour[3] = {0.8f, 0.4f, 0.2f};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(channel(x, y, k), 255.0 * colour[k] * 0.75 * (0.2 + 1.0), 3) << "channel " << k;
    *f.numActivePointLights = 0;
}

// The depth effect moves each vertex by its weighted bones, row vectors as
// everywhere: a bar along +x, turned a quarter towards +y by bone 1 and
// moved right by bones 1 and 3 (weights 0.75 and 0.25, so by 0.6).
TEST_F(ShaderFixture, DepthEffectSkinsByTheBones)
{
    ShaderPair depth(engine);
    ASSERT_TRUE(load(depth, "nullshader.fx"));
    EffectParameters& p = *engine->effectParameters;
    const float quarter = float(M_PI / 2);
    p.setBone(1, Matrix::rotationZ(quarter) * Matrix::translation(0.5f, 0, 0));
    p.setBone(3, Matrix::rotationZ(quarter) * Matrix::translation(0.9f, 0, 0));
    *engine->shaderStateFlags->numBoneWeights = 2;

    struct SkinnedVertex
    {
        float x, y, z, weight[2];
        uint8_t bones[4];
    };
    const SkinnedVertex bar[4] = {
        {0.0f, 0.05f, 0.5f, {0.75f, 0.25f}, {1, 3, 0, 0}},
        {0.4f, 0.05f, 0.5f, {0.75f, 0.25f}, {1, 3, 0, 0}},
        {0.0f, -0.05f, 0.5f, {0.75f, 0.25f}, {1, 3, 0, 0}},
        {0.4f, -0.05f, 0.5f, {0.75f, 0.25f}, {1, 3, 0, 0}},
    };
    Surface s(nullptr, "s");
    clear(0xFF000000);
    depth.setRenderStates(&s, 0.0);
    ASSERT_TRUE(depth.apply());
    device->setRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    ASSERT_EQ(device->setFVF(gfx::FVF_XYZB3 | gfx::FVF_LASTBETA_UBYTE4), gfx::OK);
    ASSERT_EQ(device->drawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, bar, sizeof(SkinnedVertex)), gfx::OK);
    read();
    *engine->shaderStateFlags->numBoneWeights = 0;
    // Clip x 0.6 is pixel 51, clip y 0.2 row 19 and −0.2 row 28; x 0.5 (bone 1 alone) is pixel 48.
    EXPECT_EQ(channel(51, 19, 0), 255) << "the bar points up from x 0.6";
    EXPECT_EQ(channel(51, 28, 0), 0) << "not down";
    EXPECT_EQ(channel(48, 19, 0), 0) << "both bones count";
    EXPECT_EQ(channel(60, 24, 0), 0) << "not along x";
}
