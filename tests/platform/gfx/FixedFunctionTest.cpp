/*
 * Renders small scenes through the device's fixed-function path, samples a few pixels and compares
 * them with colours worked out in double precision. A test sets lights, material, transforms or
 * stage states, then a draw helper clears the target, draws and calls read(), after which rgb()
 * gives the pixels that near() checks against the expected colour. Device state carries over from
 * one step of a test to the next, so the later expectations in a test rest on the states set
 * before them. The TextureStages fixture builds on FixedFunction by keeping a one-texel texture
 * bound to stage 0. One test looks at the number of shader programs built instead, to show which
 * state changes need new code.
 */
#include "GfxFixture.h"

#include "platform/gfx/FixedFunctionEmulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace gfx;

// The fixed-function emulation against values computed here from the
// Direct3D 9 formulas. Lit geometry is a quad whose four corners see the
// light alike (the light on the axis through its centre), so per-vertex
// lighting gives one colour over the whole quad: the formula's value.
namespace
{
constexpr double PI = 3.14159265358979323846;

// Holds unclamped values: expected sums may go past 1 and are limited when channel() converts
// them, as the render target does.
struct Rgb
{
    double r, g, b;
};

struct Vec
{
    double x, y, z;
};

Vec sub(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Needs a vector of non-zero length, since it divides by that length.
Vec normalised(Vec a)
{
    const double l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// Clamps before scaling, so an expected 1.51 becomes 255 instead of wrapping round in the byte.
// Rounds to nearest: 0.5 gives 127.5 and so 128.
uint8_t channel(double v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Leaves the top byte zero, the same 0x00RRGGBB layout that the tests compare rgb() with.
uint32_t pack(Rgb c)
{
    return uint32_t(channel(c.r)) << 16 | uint32_t(channel(c.g)) << 8 | channel(c.b);
}

// Direct3D attenuation: nothing beyond the range, else 1 / (a0 + a1 d + a2 d²).
double attenuation(const Light& l, double d)
{
    return d > l.range ? 0.0 : 1.0 / (l.attenuation0 + l.attenuation1 * d + l.attenuation2 * d * d);
}

// Direct3D spot factor for rho, the cosine between the spot axis and the
// direction from the light to the vertex.
double spotFactor(const Light& l, double rho)
{
    // The light holds full cone angles, so each is halved before it is compared with the angle off
    // the axis. Cosines fall as angles grow, which makes inner the larger of the two.
    const double inner = std::cos(l.theta / 2.0), outer = std::cos(l.phi / 2.0);
    if (rho > inner)
        return 1.0;
    // Both early returns come before the division and the power. What is left has outer < rho <=
    // inner, so the base lies in (0, 1], and equal cone angles can't lead to a division by zero.
    // With theta 40°, phi 80° and a vertex 30° off the axis: (0.866 - 0.766) / (0.940 - 0.766) is
    // about 0.576, or 0.332 with falloff 2.
    if (rho <= outer)
        return 0.0;
    return std::pow((rho - outer) / (inner - outer), l.falloff);
}

float radians(double degrees)
{
    return float(degrees * PI / 180.0);
}

// Compares channel by channel, so a small difference in blue can't carry into green as it would in
// a plain subtraction of the packed values. The tolerance is in steps of 1/255 and leaves room for
// rounding in the shader and the render target. It returns an AssertionResult so that a failing
// EXPECT_TRUE prints both colours.
testing::AssertionResult near(uint32_t actual, Rgb expected, int tolerance = 2)
{
    const uint32_t e = pack(expected);
    for (int shift : {16, 8, 0})
    {
        const int a = int((actual >> shift) & 255), b = int((e >> shift) & 255);
        if (std::abs(a - b) > tolerance)
        {
            char text[96];
            std::snprintf(text, sizeof text, "pixel %06X, expected %06X", actual, e);
            return testing::AssertionFailure() << text;
        }
    }
    return testing::AssertionSuccess();
}

// The field order has to match the FVF below: position, normal, then diffuse colour. The size of
// the struct is passed as the stride, so a new field needs a matching FVF flag.
struct LitVertex
{
    float x, y, z, nx, ny, nz;
    uint32_t color;
};
constexpr uint32_t LIT_FVF = FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE;

// A quad in the plane z = 0.5 facing the camera (normal towards -z), corners
// at x, y = ±0.5; with identity transforms it covers pixels 16..47 × 12..35.
constexpr double QUAD_Z = 0.5, QUAD_HALF = 0.5;
}

struct FixedFunction : GfxFixture
{
    void SetUp() override
    {
        // The base set-up runs first because the next line already uses the device.
        GfxFixture::SetUp();
        // With culling off, the winding of the quads in these tests doesn't matter.
        device->setRenderState(RS_CULLMODE, CULL_NONE);
    }

    // The ASSERT macros return from this helper and not from the calling test. After a failed
    // draw, read() is skipped and the test still goes on to its own pixel checks.
    void drawLitQuad(uint32_t color = 0xFFFFFFFF, Vec normal = {0, 0, -1})
    {
        const float h = float(QUAD_HALF), z = float(QUAD_Z);
        const float nx = float(normal.x), ny = float(normal.y), nz = float(normal.z);
        // Strip order: top left, top right, bottom left, bottom right. All four vertices share one
        // normal and one colour, so differences between corners could come just from the light or
        // the viewer.
        const LitVertex quad[4] = {{-h, h, z, nx, ny, nz, color},
                                   {h, h, z, nx, ny, nz, color},
                                   {-h, -h, z, nx, ny, nz, color},
                                   {h, -h, z, nx, ny, nz, color}};
        clearAll(0xFF000000);
        ASSERT_EQ(device->setFVF(LIT_FVF), OK);
        ASSERT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex)), OK);
        read();
    }

    // Uses slot 0 each time, so a second call replaces the earlier light. Tests that loop over
    // cases rely on this.
    void setOnlyLight(const Light& light)
    {
        device->setLight(0, light);
        device->lightEnable(0, true);
    }

    // Diffuse-only material, lit by material colours.
    void setMaterial(Rgb diffuse)
    {
        Material m;
        m.diffuse = {float(diffuse.r), float(diffuse.g), float(diffuse.b), 1};
        device->setMaterial(m);
        // The lit vertices carry a diffuse colour, and Direct3D takes the diffuse material from it
        // by default. Without this state the material set above would be ignored in favour of the
        // vertex colour.
        device->setRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_MATERIAL);
    }

    // Gives null when the device runs another kind of fixed-function pipeline, so the caller has
    // to check before use.
    FixedFunctionEmulation* emulation()
    {
        return dynamic_cast<FixedFunctionEmulation*>(device->fixedFunctionPipeline());
    }

    // The caller owns the returned reference and has to release it. Texels are given as tightly
    // packed ARGB rows. The creation check is an EXPECT because ASSERT can't be used in a function
    // that returns a value.
    Texture* makeTexture(uint32_t width, uint32_t height, const uint32_t* texels)
    {
        Texture* t = nullptr;
        EXPECT_EQ(device->createTexture(width, height, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t), OK);
        LockedRect lr{};
        t->lockRect(0, &lr, nullptr, 0);
        // Copies row by row because the pitch of the locked level may be larger than width * 4.
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.bits) + size_t(y) * size_t(lr.pitch), texels + y * width, width * 4);
        t->unlockRect(0);
        return t;
    }
};

TEST_F(FixedFunction, PointLightAttenuationAndRange)
{
    // The light on the axis, h in front of the quad: every corner is at
    // distance d with N·L = h / d.
    struct Case
    {
        const char* what;
        double h;
        float a0, a1, a2, range;
    } cases[] = {
        {"constant", 0.5, 2.0f, 0.0f, 0.0f, 100.0f},
        {"linear", 0.5, 0.0f, 1.0f, 0.0f, 100.0f},
        {"quadratic", 1.0, 0.0f, 0.0f, 1.0f, 100.0f},
        {"all three", 0.8, 0.5f, 0.25f, 0.125f, 100.0f},
        {"inside the range", 0.5, 1.0f, 0.0f, 0.0f, 0.9f},
        {"beyond the range", 0.5, 1.0f, 0.0f, 0.0f, 0.8f},
    };
    const Rgb material{1.0, 0.5, 0.25};
    setMaterial(material);
    for (const Case& c : cases)
    {
        Light l;
        l.type = LIGHT_POINT;
        l.diffuse = {1, 1, 1, 1};
        // The normal points towards -z, so the light has to sit at a smaller z than the quad to
        // reach its front: h = 1 puts it at z = -0.5.
        l.position = {0, 0, float(QUAD_Z - c.h)};
        l.attenuation0 = c.a0, l.attenuation1 = c.a1, l.attenuation2 = c.a2, l.range = c.range;
        setOnlyLight(l);
        drawLitQuad();
        // Each corner is sqrt(0.5) away from the axis. For the "constant" case d = 0.866, the
        // attenuation is 1 / 2 and N·L = 0.5 / 0.866 = 0.577, so f = 0.289 and a full red channel
        // comes out as 74.
        const double d = std::sqrt(2 * QUAD_HALF * QUAD_HALF + c.h * c.h);
        const double f = attenuation(l, d) * (c.h / d);
        // The centre has the same value as the corners because lighting is done per vertex and
        // interpolated. Lighting per pixel would give 0.5 here in the "constant" case, where d =
        // 0.5 and N·L = 1, so this pixel tells the two apart.
        EXPECT_TRUE(near(rgb(32, 24), {material.r * f, material.g * f, material.b * f})) << c.what;
        EXPECT_TRUE(near(rgb(17, 13), {material.r * f, material.g * f, material.b * f})) << c.what << " near a corner";
    }
}

// The corner angle stays at 30° while the cone changes around it. Half angles of 40° and 50°
// contain it, 20° and 40° put it in the falloff band, and 10° and 20° leave it in the dark.
TEST_F(FixedFunction, SpotLightInsideEdgeAndOutsideItsCone)
{
    // The spot points along +z from the axis; the corners lie 30° off it.
    const double h = QUAD_HALF * std::sqrt(2.0) / std::tan(30.0 * PI / 180.0);
    struct Case
    {
        const char* what;
        double theta, phi, falloff;
    } cases[] = {
        {"inside", 80, 100, 1},
        {"edge", 40, 80, 1},
        {"edge with falloff 2", 40, 80, 2},
        {"outside", 20, 40, 1},
    };
    setMaterial({1, 1, 1});
    for (const Case& c : cases)
    {
        Light l;
        l.type = LIGHT_SPOT;
        l.diffuse = {0.8f, 0.6f, 1.0f, 1};
        l.position = {0, 0, float(QUAD_Z - h)};
        l.direction = {0, 0, 1};
        // A constant attenuation of 1 and a long range keep distance out of the result, so f below
        // is just the spot factor times N·L.
        l.attenuation0 = 1, l.range = 100;
        l.theta = radians(c.theta), l.phi = radians(c.phi), l.falloff = float(c.falloff);
        setOnlyLight(l);
        drawLitQuad();
        const double d = std::sqrt(2 * QUAD_HALF * QUAD_HALF + h * h);
        const double rho = h / d;  // cos 30°
        // The light points along the quad's axis, so h / d serves both as rho and as N·L: the
        // angle to the spot axis equals the angle to the normal.
        const double f = spotFactor(l, rho) * (h / d);
        EXPECT_TRUE(near(rgb(32, 24), {0.8 * f, 0.6 * f, 1.0 * f})) << c.what;
    }
}

// Walks one scene through a chain of state changes. The red base of 0.3 is global ambient 0.2 plus
// light ambient 0.1, the green 0.2 is light ambient, and the blue 0.2 is emissive.
TEST_F(FixedFunction, DirectionalLightAmbientEmissiveAndVertexColour)
{
    Light l;
    l.type = LIGHT_DIRECTIONAL;
    l.diffuse = {1, 1, 1, 1};
    l.ambient = {0.1f, 0.2f, 0.0f, 1};
    l.direction = {1, 0, 1};  // 45° to the normal; Direct3D normalises the direction
    setOnlyLight(l);
    Material m;
    m.diffuse = {0.5f, 0.5f, 0.5f, 1};
    m.ambient = {1, 1, 1, 1};
    m.emissive = {0.0f, 0.0f, 0.2f, 1};
    device->setMaterial(m);
    device->setRenderState(RS_AMBIENT, colorARGB(255, 51, 0, 0));  // global ambient 0.2 red
    const double nl = std::cos(PI / 4);

    device->setRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_MATERIAL);
    // The green vertex colour differs from the grey material, so a diffuse term wrongly taken from
    // the vertex would show up in this check.
    drawLitQuad(0xFF00FF00);
    // emissive + ambient × (global + light ambient) + diffuse × N·L
    EXPECT_TRUE(near(rgb(32, 24), {0.2 + 0.1 + 0.5 * nl, 0.2 + 0.5 * nl, 0.2 + 0.5 * nl})) << "material";

    // Vertex colour 1 as the diffuse source.
    device->setRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1);
    drawLitQuad(0xFF40C080);
    const Rgb v{0x40 / 255.0, 0xC0 / 255.0, 0x80 / 255.0};
    EXPECT_TRUE(near(rgb(32, 24), {0.3 + v.r * nl, 0.2 + v.g * nl, 0.2 + v.b * nl})) << "vertex colour";

    // Without COLORVERTEX the material holds again.
    device->setRenderState(RS_COLORVERTEX, 0);
    drawLitQuad(0xFF40C080);
    EXPECT_TRUE(near(rgb(32, 24), {0.3 + 0.5 * nl, 0.2 + 0.5 * nl, 0.2 + 0.5 * nl})) << "colour vertex off";

    // A light that is not enabled adds nothing.
    device->lightEnable(0, false);
    drawLitQuad(0xFF40C080);
    // The light's ambient part goes out together with its diffuse part. Global ambient (red 0.2)
    // and emissive (blue 0.2) don't belong to a light and stay.
    EXPECT_TRUE(near(rgb(32, 24), {0.2, 0.0, 0.2})) << "light off";

    // Lighting off: the vertex colour as it is.
    device->setRenderState(RS_LIGHTING, 0);
    drawLitQuad(0xFF40C080);
    EXPECT_TRUE(near(rgb(32, 24), v)) << "unlit";
}

// Checks the half-vector highlight with the viewer at the camera position. The four corners mirror
// each other about the view axis, so they get the same highlight and the centre pixel can be
// compared with the value for one corner.
TEST_F(FixedFunction, SpecularHighlightWithLocalViewer)
{
    Light l;
    l.type = LIGHT_DIRECTIONAL;
    l.specular = {0.5f, 1.0f, 0.75f, 1};
    // A black diffuse light leaves the highlight as the sole contribution, which is why the pixel
    // must be exactly black once specular is switched off.
    l.diffuse = {0, 0, 0, 1};
    l.direction = {0, 0, 1};
    setOnlyLight(l);
    Material m;
    m.specular = {1, 1, 1, 1};
    m.power = 10;
    device->setMaterial(m);
    device->setRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_MATERIAL);
    device->setRenderState(RS_SPECULARENABLE, 1);
    drawLitQuad();
    // At a corner: N = (0, 0, -1), L = -direction, V towards the camera at the origin.
    const Vec corner{QUAD_HALF, QUAD_HALF, QUAD_Z};
    const Vec toLight{0, 0, -1};
    const Vec toViewer = normalised(sub({0, 0, 0}, corner));
    // The half vector is the normalised sum of the two unit directions. Here it is (-0.577,
    // -0.577, -1.577) / 1.776, so N·H = 0.888 and its tenth power is about 0.305.
    const Vec half = normalised({toLight.x + toViewer.x, toLight.y + toViewer.y, toLight.z + toViewer.z});
    const double s = std::pow(dot({0, 0, -1}, half), 10.0);
    EXPECT_TRUE(near(rgb(32, 24), {0.5 * s, 1.0 * s, 0.75 * s}));

    // Without SPECULARENABLE the highlight is not added.
    device->setRenderState(RS_SPECULARENABLE, 0);
    drawLitQuad();
    EXPECT_EQ(rgb(32, 24), 0u);
}

// Fogs a blue quad towards red, so the blue channel shows the fog factor directly and the red
// channel shows its complement.
TEST_F(FixedFunction, LinearFogOnDeviceDepthAndEyeDepth)
{
    device->setRenderState(RS_LIGHTING, 0);
    device->setRenderState(RS_FOGENABLE, 1);
    device->setRenderState(RS_FOGTABLEMODE, 3);
    device->setRenderState(RS_FOGCOLOR, 0xFFFF0000);

    // Identity projection: not perspective, so fog runs on z (0.5 here).
    device->setRenderState(RS_FOGSTART, floatBits(0.25f));
    device->setRenderState(RS_FOGEND, floatBits(1.0f));
    drawLitQuad(0xFF0000FF);
    // The factor is (end - depth) / (end - start) = 0.5 / 0.75 = 0.667, so two thirds of the blue
    // remain.
    const double f = (1.0 - 0.5) / (1.0 - 0.25);
    EXPECT_TRUE(near(rgb(32, 24), {1 - f, 0, f})) << "device depth";

    // A perspective projection fogs on the distance along the view axis.
    const float zn = 1, zf = 10;
    Matrix projection{};
    projection.m[0][0] = projection.m[1][1] = 1;
    projection.m[2][2] = zf / (zf - zn);
    // With row vectors this entry copies view z into w, which makes the projection a perspective
    // one. An affine projection has w = 1 instead.
    projection.m[2][3] = 1;
    projection.m[3][2] = -zn * zf / (zf - zn);
    device->setTransform(TS_PROJECTION, projection);
    Matrix world = Matrix::identity();
    world.m[0][0] = world.m[1][1] = 4;  // corners at ±2 …
    world.m[3][2] = 3.5f;               // … and depth 4: the same place on the screen
    device->setTransform(TS_WORLD, world);
    device->setRenderState(RS_FOGSTART, floatBits(2.0f));
    device->setRenderState(RS_FOGEND, floatBits(7.0f));
    drawLitQuad(0xFF0000FF);
    // Eye depth 4 gives 3 / 5 = 0.6. The device depth at this place is (4 × 1.111 - 1.111) / 4 =
    // 0.833, which lies before the fog start of 2 and would leave the quad pure blue, so the check
    // tells the two depths apart.
    const double g = (7.0 - 4.0) / (7.0 - 2.0);
    EXPECT_TRUE(near(rgb(32, 24), {1 - g, 0, g})) << "eye depth";
    EXPECT_EQ(rgb(10, 24), 0u) << "outside the quad stays clear";

    // Fog off.
    device->setRenderState(RS_FOGENABLE, 0);
    drawLitQuad(0xFF0000FF);
    EXPECT_EQ(rgb(32, 24), 0x0000FFu);
}

namespace
{
// Vertices already in screen space, laid out in the order the FVF below asks for: position with
// rhw, diffuse, specular, one pair of texture coordinates.
struct StageVertex
{
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
constexpr uint32_t STAGE_FVF = FVF_XYZRHW | FVF_DIFFUSE | FVF_SPECULAR | (1 << FVF_TEXCOUNT_SHIFT);

struct Rgba
{
    double r, g, b, a;
};

Rgba unpack(uint32_t argb)
{
    return {((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0, (argb & 255) / 255.0, (argb >> 24) / 255.0};
}
}

// Gives each source a stage can read its own constant colour with its own alpha, so a mixed-up
// argument changes the result. value() models the arguments on the CPU from the same constants,
// which means a test that binds another texture can't use it for TA_TEXTURE.
struct TextureStages : FixedFunction
{
    static constexpr uint32_t DIFFUSE = 0xC0408040, SPECULAR = 0x00302010, FACTOR = 0x40C0C000, TEXEL = 0x80A06020;

    void SetUp() override
    {
        FixedFunction::SetUp();
        texture = makeTexture(1, 1, &TEXEL);
        device->setTexture(0, texture);
        device->setRenderState(RS_TEXTUREFACTOR, FACTOR);
    }

    void TearDown() override
    {
        // Unbinds and releases the texture before the base class tears down. The null checks cover
        // a set-up that stopped before the device or the texture existed.
        if (device)
            device->setTexture(0, nullptr);
        if (texture)
            texture->release();
        FixedFunction::TearDown();
    }

    void drawQuad()
    {
        // Direct3D 9 puts pixel centres at whole coordinates. Moving the edges by half a pixel
        // makes the quad cover pixels 0 to 63 and 0 to 47 exactly.
        const StageVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, DIFFUSE, SPECULAR, 0, 0},
                                  {63.5f, -0.5f, 0.5f, 1, DIFFUSE, SPECULAR, 1, 0},
                                  {-0.5f, 47.5f, 0.5f, 1, DIFFUSE, SPECULAR, 0, 1},
                                  {63.5f, 47.5f, 0.5f, 1, DIFFUSE, SPECULAR, 1, 1}};
        clearAll(0xFF000000);
        ASSERT_EQ(device->setFVF(STAGE_FVF), OK);
        ASSERT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(StageVertex)), OK);
        read();
    }

    // Computes what a stage 0 argument should read as. On later stages TA_CURRENT is the result of
    // the stage before, so this function doesn't apply there.
    static Rgba value(uint32_t arg)
    {
        Rgba v{};
        switch (arg & TA_SELECTMASK)
        {
        case TA_DIFFUSE:
        case TA_CURRENT: v = unpack(DIFFUSE); break;  // current is the diffuse colour on stage 0
        case TA_TEXTURE: v = unpack(TEXEL); break;
        case TA_TFACTOR: v = unpack(FACTOR); break;
        case TA_SPECULAR: v = unpack(SPECULAR); break;
        }
        // The modifiers are applied after the source is chosen, the complement first. Diffuse
        // alpha 0xC0 with both flags gives 1 - 0.753 = 0.247 in every channel.
        if (arg & TA_COMPLEMENT)
            v = {1 - v.r, 1 - v.g, 1 - v.b, 1 - v.a};
        if (arg & TA_ALPHAREPLICATE)
            v = {v.a, v.a, v.a, v.a};
        return v;
    }

    Texture* texture = nullptr;
};

// Sets one colour operation at a time on stage 0 and repeats its arithmetic on the CPU. Arguments
// an operation doesn't read are given as 0.
TEST_F(TextureStages, ColourOperationsAndArguments)
{
    struct Case
    {
        uint32_t op, arg1, arg2, arg0;
    } cases[] = {
        {TOP_SELECTARG1, TA_TEXTURE, 0, 0},
        {TOP_SELECTARG2, TA_TEXTURE, TA_DIFFUSE, 0},
        {TOP_SELECTARG1, TA_TFACTOR, 0, 0},
        {TOP_SELECTARG1, TA_SPECULAR, 0, 0},
        {TOP_SELECTARG1, TA_CURRENT, 0, 0},
        {TOP_SELECTARG1, TA_TEXTURE | TA_COMPLEMENT, 0, 0},
        {TOP_SELECTARG1, TA_TEXTURE | TA_ALPHAREPLICATE, 0, 0},
        {TOP_SELECTARG1, TA_DIFFUSE | TA_ALPHAREPLICATE | TA_COMPLEMENT, 0, 0},
        {TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, 0},
        {TOP_MODULATE2X, TA_TEXTURE, TA_DIFFUSE, 0},
        {TOP_ADD, TA_TEXTURE, TA_DIFFUSE, 0},
        {TOP_ADD, TA_TFACTOR, TA_SPECULAR, 0},
        {TOP_MULTIPLYADD, TA_SPECULAR, TA_TEXTURE, TA_CURRENT},
        {TOP_MULTIPLYADD, TA_TEXTURE, TA_TFACTOR, TA_CURRENT},
        {TOP_DOTPRODUCT3, TA_TEXTURE, TA_TFACTOR, 0},
        {TOP_DOTPRODUCT3, TA_TEXTURE, TA_TEXTURE, 0},
    };
    for (const Case& c : cases)
    {
        device->setTextureStageState(0, TSS_COLOROP, c.op);
        device->setTextureStageState(0, TSS_COLORARG1, c.arg1);
        device->setTextureStageState(0, TSS_COLORARG2, c.arg2);
        device->setTextureStageState(0, TSS_COLORARG0, c.arg0);
        drawQuad();
        const Rgba a = value(c.arg1), b = value(c.arg2), z = value(c.arg0);
        Rgb e{};
        switch (c.op)
        {
        case TOP_SELECTARG1: e = {a.r, a.g, a.b}; break;
        case TOP_SELECTARG2: e = {b.r, b.g, b.b}; break;
        case TOP_MODULATE: e = {a.r * b.r, a.g * b.g, a.b * b.b}; break;
        case TOP_MODULATE2X: e = {2 * a.r * b.r, 2 * a.g * b.g, 2 * a.b * b.b}; break;
        case TOP_ADD: e = {a.r + b.r, a.g + b.g, a.b + b.b}; break;
        // The extra argument is the addend: arg0 + arg1 × arg2. For current, texture and factor
        // the red channel is 0.251 + 0.627 × 0.753 = 0.723.
        case TOP_MULTIPLYADD: e = {z.r + a.r * b.r, z.g + a.g * b.g, z.b + a.b * b.b}; break;
        case TOP_DOTPRODUCT3:
        {
            // Each colour is shifted from 0..1 to a signed range before the dot product, and the
            // factor 4 scales both halves back up. Texture with factor gives 4 × (0.032 - 0.031 +
            // 0.187), about 0.753, copied to all channels.
            const double d = 4 * ((a.r - 0.5) * (b.r - 0.5) + (a.g - 0.5) * (b.g - 0.5) + (a.b - 0.5) * (b.b - 0.5));
            e = {d, d, d};
            break;
        }
        }
        EXPECT_TRUE(near(rgb(32, 24), e)) << "op " << c.op << " args " << c.arg1 << ", " << c.arg2 << ", " << c.arg0;
    }
}

TEST_F(TextureStages, AlphaOperationsShownThroughASecondStage)
{
    // Stage 1 shows the alpha that stage 0 produced.
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->setTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    device->setTextureStageState(1, TSS_COLOROP, TOP_SELECTARG1);
    device->setTextureStageState(1, TSS_COLORARG1, TA_CURRENT | TA_ALPHAREPLICATE);
    // Stage 1 passes alpha on unchanged and turns it into grey, since the alpha of a pixel can't
    // be seen in the RGB value that is compared.
    device->setTextureStageState(1, TSS_ALPHAOP, TOP_SELECTARG1);
    device->setTextureStageState(1, TSS_ALPHAARG1, TA_CURRENT);
    struct Case
    {
        uint32_t op, arg1, arg2;
    } cases[] = {
        {TOP_SELECTARG1, TA_TEXTURE, 0},
        {TOP_SELECTARG2, 0, TA_TFACTOR},
        {TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE},
        {TOP_MODULATE2X, TA_TEXTURE, TA_DIFFUSE},
        {TOP_ADD, TA_TEXTURE | TA_COMPLEMENT, TA_TFACTOR},
    };
    for (const Case& c : cases)
    {
        device->setTextureStageState(0, TSS_ALPHAOP, c.op);
        device->setTextureStageState(0, TSS_ALPHAARG1, c.arg1);
        device->setTextureStageState(0, TSS_ALPHAARG2, c.arg2);
        drawQuad();
        const double a = value(c.arg1).a, b = value(c.arg2).a;
        double e = 0;
        switch (c.op)
        {
        case TOP_SELECTARG1: e = a; break;
        case TOP_SELECTARG2: e = b; break;
        case TOP_MODULATE: e = a * b; break;
        case TOP_MODULATE2X: e = 2 * a * b; break;
        // The texture's complemented alpha is 0.498 and the factor's alpha 0.251, so the sum of
        // 0.749 stays below the clamp.
        case TOP_ADD: e = a + b; break;
        }
        EXPECT_TRUE(near(rgb(32, 24), {e, e, e})) << "alpha op " << c.op;
    }
    // DOTPRODUCT3 in the colour operation fills alpha too.
    device->setTextureStageState(0, TSS_COLOROP, TOP_DOTPRODUCT3);
    device->setTextureStageState(0, TSS_COLORARG1, TA_TFACTOR);
    device->setTextureStageState(0, TSS_COLORARG2, TA_TFACTOR);
    // The alpha operation asks for the diffuse alpha, 0.753. The dot product of the factor with
    // itself is about 1.51 and clamps to 1, so white shows that DOTPRODUCT3 has overridden the
    // alpha operation.
    device->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    device->setTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
    drawQuad();
    const Rgba f = unpack(FACTOR);
    const double d = 4 * ((f.r - 0.5) * (f.r - 0.5) + (f.g - 0.5) * (f.g - 0.5) + (f.b - 0.5) * (f.b - 0.5));
    EXPECT_TRUE(near(rgb(32, 24), {d, d, d}));
}

// Grey 0x80 is 128 / 255 = 0.502, so doubling gives a factor of 1.004 and not exactly 1. A base
// channel of 128 becomes 128.5, which the tolerance of near() absorbs.
TEST_F(TextureStages, ModulateTwiceOfMidGreyGivesTheBaseBack)
{
    const uint32_t grey = 0xFF808080;
    texture->release();
    // Replaces the fixture's own pointer, so TearDown releases this texture and the test needs no
    // clean-up.
    texture = makeTexture(1, 1, &grey);
    device->setTexture(0, texture);
    device->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE2X);
    device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device->setTextureStageState(0, TSS_COLORARG2, TA_CURRENT);
    drawQuad();
    const Rgba base = unpack(DIFFUSE);
    EXPECT_TRUE(near(rgb(32, 24), {base.r, base.g, base.b}));
}

TEST_F(TextureStages, TwoStagesTempResultSpecularAndMissingTexture)
{
    // Stage 0 into the temporary register, stage 1 adds it to the diffuse colour.
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device->setTextureStageState(0, TSS_RESULTARG, TA_TEMP);
    device->setTextureStageState(1, TSS_COLOROP, TOP_ADD);
    device->setTextureStageState(1, TSS_COLORARG1, TA_TEMP);
    // Stage 0 wrote to the temporary register and left current alone, so current is still the
    // diffuse colour here.
    device->setTextureStageState(1, TSS_COLORARG2, TA_CURRENT);
    drawQuad();
    const Rgba t = unpack(TEXEL), d = unpack(DIFFUSE), s = unpack(SPECULAR);
    EXPECT_TRUE(near(rgb(32, 24), {t.r + d.r, t.g + d.g, t.b + d.b}));

    // The specular colour is added after the stages when enabled.
    device->setTextureStageState(0, TSS_RESULTARG, TA_CURRENT);
    device->setTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    device->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    device->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    device->setRenderState(RS_SPECULARENABLE, 1);
    drawQuad();
    EXPECT_TRUE(near(rgb(32, 24), {t.r * d.r + s.r, t.g * d.g + s.g, t.b * d.b + s.b}));
    device->setRenderState(RS_SPECULARENABLE, 0);

    // A stage that reads a texture where none is bound passes the current colour on.
    device->setTexture(0, nullptr);
    device->setTextureStageState(0, TSS_COLOROP, TOP_ADD);
    drawQuad();
    EXPECT_TRUE(near(rgb(32, 24), {d.r, d.g, d.b}));

    // COLOROP DISABLE on stage 0 draws the diffuse colour.
    device->setTextureStageState(0, TSS_COLOROP, TOP_DISABLE);
    drawQuad();
    EXPECT_TRUE(near(rgb(32, 24), {d.r, d.g, d.b}));
}

TEST_F(FixedFunction, PretransformedQuadWithTextureAndColour)
{
    const uint32_t texels[2] = {0xFFFF0000, 0xFFFFFFFF};
    Texture* t = makeTexture(2, 1, texels);
    device->setTexture(0, t);
    clearAll(0xFF000000);
    drawRect(8, 8, 24, 16, 0xFF808040);  // default stage 0: texture × diffuse
    read();
    // The left texel is red, so only the red part of the diffuse colour is left. The right texel
    // is white and lets the diffuse colour through unchanged at the next sample.
    EXPECT_TRUE(near(rgb(10, 10), {0x80 / 255.0, 0, 0}));
    EXPECT_TRUE(near(rgb(20, 10), {0x80 / 255.0, 0x80 / 255.0, 0x40 / 255.0}));
    EXPECT_EQ(rgb(30, 10), 0u);
    device->setTexture(0, nullptr);
    t->release();
}

// The vertices all carry texture coordinates (0, 0), so a pattern on the quad has to come from the
// generated coordinates. The quad fills the whole target, and pixel x maps to x / 32 - 1 in camera
// space, pixel y to 1 - y / 24.
TEST_F(FixedFunction, CameraSpaceCoordinatesWithTextureTransforms)
{
    // 2 × 2 texture: red, green / blue, white; clamped, point sampled.
    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    Texture* t = makeTexture(2, 2, texels);
    device->setTexture(0, t);
    device->setSamplerState(0, SAMP_ADDRESSU, TADDRESS_CLAMP);
    device->setSamplerState(0, SAMP_ADDRESSV, TADDRESS_CLAMP);
    device->setRenderState(RS_LIGHTING, 0);
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->setTextureStageState(0, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACEPOSITION);
    struct Vertex
    {
        float x, y, z, nx, ny, nz, u, v;
    };
    auto draw = [&](Vec normal) {
        const float nx = float(normal.x), ny = float(normal.y), nz = float(normal.z);
        const Vertex quad[4] = {{-1, 1, 0.5f, nx, ny, nz, 0, 0},
                                {1, 1, 0.5f, nx, ny, nz, 0, 0},
                                {-1, -1, 0.5f, nx, ny, nz, 0, 0},
                                {1, -1, 0.5f, nx, ny, nz, 0, 0}};
        clearAll(0xFF000000);
        device->setFVF(FVF_XYZ | FVF_NORMAL | (1 << FVF_TEXCOUNT_SHIFT));
        device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        read();
    };

    // COUNT2: u = x / 2 + 0.5, v = -y / 2 + 0.5 from the camera-space position.
    Matrix m{};
    m.m[0][0] = 0.5f;
    m.m[1][1] = -0.5f;
    // The generated position has three components and takes part with a fourth of 1, so the
    // offsets belong in the fourth row.
    m.m[3][0] = m.m[3][1] = 0.5f;
    device->setTransform(TS_TEXTURE0, m);
    device->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
    draw({0, 0, -1});
    // Pixel (8, 8) is at x = -0.75, y = 0.667, giving u = 0.125 and v = 0.167: the red texel. The
    // other three samples land in the other quadrants.
    EXPECT_EQ(rgb(8, 8), 0xFF0000u);
    EXPECT_EQ(rgb(56, 8), 0x00FF00u);
    EXPECT_EQ(rgb(8, 40), 0x0000FFu);
    EXPECT_EQ(rgb(56, 40), 0xFFFFFFu);

    // COUNT3 | PROJECTED: (x + 1, 1 - y, 4z) divided by its third component, 2 here.
    Matrix p{};
    p.m[0][0] = 1;
    p.m[1][1] = -1;
    p.m[2][2] = 4;
    p.m[3][0] = p.m[3][1] = 1;
    device->setTransform(TS_TEXTURE0, p);
    device->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT3 | TTFF_PROJECTED);
    draw({0, 0, -1});
    // At x = -0.25 the first component is 0.75, which alone would pick the right column. Divided
    // by 4z = 2 it is 0.375 and picks the left one.
    EXPECT_EQ(rgb(24, 8), 0xFF0000u) << "x = -0.25 reads the left column only after the division";
    EXPECT_EQ(rgb(40, 40), 0xFFFFFFu);

    // Reflection vector, viewer at infinity: with N = (±1, 0, -1)/√2 the
    // view direction (0, 0, 1) reflects to (±1, 0, 0); u = Rx / 4 + 0.5, v = 0.25.
    device->setRenderState(RS_LOCALVIEWER, 0);
    Matrix r{};
    r.m[0][0] = 0.25f;
    r.m[3][0] = 0.5f;
    r.m[3][1] = 0.25f;
    device->setTransform(TS_TEXTURE0, r);
    device->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
    device->setTextureStageState(0, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    const double k = 1 / std::sqrt(2.0);
    draw({k, 0, -k});
    // Rx = 1 gives u = 0.75, the green column, and the mirrored normal gives u = 0.25, the red
    // one. With the viewer at infinity the reflection is the same at each vertex, so one sample is
    // enough.
    EXPECT_EQ(rgb(32, 24), 0x00FF00u);
    draw({-k, 0, -k});
    EXPECT_EQ(rgb(32, 24), 0xFF0000u);

    device->setTexture(0, nullptr);
    t->release();
}

// The two rectangles differ by one step of alpha around the reference, which pins the comparison
// as strictly greater.
TEST_F(FixedFunction, AlphaTestKeepsOnlyPassingPixels)
{
    device->setRenderState(RS_ALPHATESTENABLE, 1);
    device->setRenderState(RS_ALPHAFUNC, CMP_GREATER);
    device->setRenderState(RS_ALPHAREF, 0x80);
    clearAll(0xFF000000);
    drawRect(0, 0, 10, 10, 0x80FFFFFF);  // equal to the reference: fails
    drawRect(10, 0, 20, 10, 0x81FFFFFF);
    read();
    EXPECT_EQ(rgb(5, 5), 0u);
    EXPECT_EQ(rgb(15, 5), 0xFFFFFFu);
}

TEST_F(FixedFunction, ClipPlanesAreInWorldSpace)
{
    device->setRenderState(RS_LIGHTING, 0);
    Matrix world = Matrix::identity();
    world.m[3][0] = 0.5f;  // the object moves right by 0.5
    device->setTransform(TS_WORLD, world);
    const float keepLeft[4] = {-1, 0, 0, 0.25f};  // world x <= 0.25 stays
    device->setClipPlane(0, keepLeft);
    // This state is a bit mask: bit 0 switches on plane 0, the one set above.
    device->setRenderState(RS_CLIPPLANEENABLE, 1);
    struct Vertex
    {
        // In world space the quad runs from x = -0.5 to 1, the right edge of the target. Black at
        // pixel 45 therefore comes from the clip plane and not from the end of the quad.
        float x, y, z;
    } quad[4] = {{-1, 1, 0.5f}, {0.5f, 1, 0.5f}, {-1, -1, 0.5f}, {0.5f, -1, 0.5f}};
    clearAll(0xFF000000);
    // Vertices without a diffuse colour count as white when lighting is off, which is the colour
    // expected where the quad is kept.
    device->setFVF(FVF_XYZ);
    device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    read();
    EXPECT_EQ(rgb(35, 24), 0xFFFFFFu) << "world x 0.1";
    EXPECT_EQ(rgb(45, 24), 0u) << "world x 0.4 lies beyond the plane (object x -0.1 would not)";
}

TEST_F(FixedFunction, ADisabledClipPlaneLeftSetCutsNothing)
{
    device->setRenderState(RS_LIGHTING, 0);
    // The plane equation gives -1 at every point, so the quad would vanish if the plane were still
    // applied with its enable bit clear.
    const float cutEverything[4] = {0, 0, 0, -1};
    device->setClipPlane(0, cutEverything);
    device->setRenderState(RS_CLIPPLANEENABLE, 0);
    struct Vertex
    {
        float x, y, z;
    } quad[4] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    clearAll(0xFF000000);
    device->setFVF(FVF_XYZ);
    device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    read();
    EXPECT_EQ(rgb(32, 24), 0xFFFFFFu);
}

// Separates state that shapes the shader code from state that is passed in as data. Counts are
// compared with the number after a first draw, so programs built earlier don't matter.
TEST_F(FixedFunction, OneProgramPerDistinctState)
{
    FixedFunctionEmulation* ff = emulation();
    ASSERT_NE(ff, nullptr) << "the emulation is every device's default";
    clearAll(0xFF000000);
    drawRect(0, 0, 4, 4, 0xFFFFFFFF);
    const uint32_t first = ff->programsBuilt();
    // Five different vertex colours: vertex data must not lead to new programs.
    for (int i = 0; i < 5; ++i)
        drawRect(0, 0, 4, 4, 0xFF000000 | uint32_t(i));
    device->setRenderState(RS_TEXTUREFACTOR, 0xFF123456);  // a uniform, not code
    drawRect(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(ff->programsBuilt(), first);

    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->setTextureStageState(0, TSS_COLORARG1, TA_TFACTOR);
    drawRect(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(ff->programsBuilt(), first + 1);
    device->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    drawRect(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(ff->programsBuilt(), first + 2);
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    drawRect(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(ff->programsBuilt(), first + 2) << "states seen before reuse their programs";
    read();
    // The last draw reused a program and shows the RGB part of the current texture factor.
    EXPECT_EQ(rgb(1, 1), 0x123456u);
}

TEST_F(FixedFunction, VolumeTextureWithThreeComponentTransform)
{
    // 2 × 2 × 2 texels: slice 0 black, slice 1 red in column 0 and green in column 1.
    VolumeTexture* volume = nullptr;
    ASSERT_EQ(device->createVolumeTexture(2, 2, 2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &volume), OK);
    LockedBox box{};
    ASSERT_EQ(volume->lockBox(0, &box, nullptr, 0), OK);
    for (uint32_t z = 0; z < 2; ++z)
        for (uint32_t y = 0; y < 2; ++y)
        {
            // Slices and rows are found through the pitches of the locked box, which may be larger
            // than the packed texel data.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(box.bits) + z * uint32_t(box.slicePitch) +
                                                    y * uint32_t(box.rowPitch));
            row[0] = z ? 0xFFFF0000 : 0xFF000000;
            row[1] = z ? 0xFF00FF00 : 0xFF000000;
        }
    volume->unlockBox(0);
    device->setTexture(0, volume);
    device->setRenderState(RS_LIGHTING, 0);
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    struct Vertex
    {
        float x, y, z, u, v, w;
    };
    // Coordinates (0.25 + x/4 … , 0.25, 0.25): the left half reads column 0, the right column 1.
    const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0.25f, 0.25f},
                            {1, 1, 0.5f, 1, 0.25f, 0.25f},
                            {-1, -1, 0.5f, 0, 0.25f, 0.25f},
                            {1, -1, 0.5f, 1, 0.25f, 0.25f}};
    auto draw = [&] {
        clearAll(0xFF000000);
        // The vertex holds three floats of texture coordinates, so their size has to be declared.
        // By default an FVF set has two, and w would not be read.
        device->setFVF(FVF_XYZ | (1 << FVF_TEXCOUNT_SHIFT) | fvfTexCoordSize(1, 0));
        device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        read();
    };
    draw();
    EXPECT_EQ(rgb(16, 24), 0u) << "slice 0";
    // COUNT3: the fourth row moves w by 0.5, into slice 1.
    Matrix m = Matrix::identity();
    m.m[3][2] = 0.5f;
    device->setTransform(TS_TEXTURE0, m);
    device->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT3);
    draw();
    EXPECT_EQ(rgb(16, 24), 0xFF0000u);
    EXPECT_EQ(rgb(48, 24), 0x00FF00u);
    device->setTexture(0, nullptr);
    volume->release();
}

TEST_F(FixedFunction, NormalsFollowTheInverseTransposeUnlessNormalised)
{
    // Halving the object doubles its normals' length (inverse transpose):
    // unnormalised, N·L is 2 with the light straight on.
    Matrix world = Matrix::identity();
    // The scaled quad still covers the centre pixel, with its corners at ±0.25. The light colours
    // are kept low so that doubling them to 0.6, 0.4 and 0.2 doesn't reach the clamp and hide the
    // effect.
    world.m[0][0] = world.m[1][1] = world.m[2][2] = 0.5f;
    device->setTransform(TS_WORLD, world);
    Light l;
    l.type = LIGHT_DIRECTIONAL;
    l.diffuse = {0.3f, 0.2f, 0.1f, 1};
    l.direction = {0, 0, 1};
    setOnlyLight(l);
    setMaterial({1, 1, 1});
    drawLitQuad();
    EXPECT_TRUE(near(rgb(32, 24), {0.6, 0.4, 0.2})) << "as Direct3D lights unnormalised normals";
    // Bringing the normal back to unit length makes N·L equal to 1, so the light's own colour
    // comes out.
    device->setRenderState(RS_NORMALIZENORMALS, 1);
    drawLitQuad();
    EXPECT_TRUE(near(rgb(32, 24), {0.3, 0.2, 0.1}));
}
