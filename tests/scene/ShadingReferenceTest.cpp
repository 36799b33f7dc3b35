// "standard.fx" against a reference written here: the lights write their
// shader constants as the renderer's lights do, the surface its switches
// and parameters; the expected pixel follows from the shading formulas of
// the effect files (lighting.fxh, surface.fxh), evaluated at the pixel's
// centre with the texels as the device stores them.
#include "ReportCapture.h"
#include "render/shaders/ShaderFixtures.h"
#include "render/textures/SpecialTexture.h"
#include "scene/Light.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using namespace shadertest;

namespace
{
constexpr float DEGREE = std::numbers::pi_v<float> / 180.0f;

struct V3
{
    double x = 0, y = 0, z = 0;
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(double s) const { return {x * s, y * s, z * s}; }
    V3 operator*(const V3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    double dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
    double length() const { return std::sqrt(dot(*this)); }
    V3 unit() const { return *this * (1.0 / length()); }
};

V3 slot3(const float* a, int i)
{
    return {a[3 * i], a[3 * i + 1], a[3 * i + 2]};
}

V3 mixV(const V3& a, const V3& b, double t)
{
    return a + (b - a) * t;
}

double lum(const V3& c)
{
    return c.x * 0.299 + c.y * 0.587 + c.z * 0.114;
}

// A byte of a texel as the shader reads it.
double texel(uint32_t argb, int shift)
{
    return double((argb >> shift) & 255) / 255.0;
}
V3 texelRgb(uint32_t argb)
{
    return {texel(argb, 16), texel(argb, 8), texel(argb, 0)};
}

// The layer blend of surface.fxh.
V3 blend(int op, const V3& below, const V3& before, const V3& v, double a)
{
    switch (op)
    {
    case 1:
        return below - v * a;
    case 2:
        return mixV(below, {std::fabs(below.x - v.x), std::fabs(below.y - v.y), std::fabs(below.z - v.z)}, a);
    case 3:
        return mixV(below, below * v, a);
    case 4:
    {
        const double m = 1.0 / 255.0;
        return mixV(below, {below.x / std::max(v.x, m), below.y / std::max(v.y, m), below.z / std::max(v.z, m)}, a);
    }
    case 5:
        return mixV(before, below, 1.0 + (lum(v) - 1.0) * a);
    case 6:
        return below;
    case 7:
        return below + v * a;
    default:
        return mixV(below, v, a);
    }
}

struct LayerSpec
{
    int32_t channel;
    int op;
    float opacity;
    uint32_t argb;
    bool negative = false;
};

// A channel's value after its layers (the full-opacity switch at 0.999999).
V3 applyLayers(V3 value, const std::vector<LayerSpec>& layers, int32_t channel, bool level)
{
    V3 before = value;
    for (const LayerSpec& l : layers)
    {
        if (l.channel != channel)
            continue;
        V3 v = texelRgb(l.argb);
        if (level)
        {
            double x = lum(v);
            if (l.negative)
                x = 1.0 - x;
            v = {x, x, x};
        }
        else if (l.negative)
            v = V3{1, 1, 1} - v;
        const double a = (l.opacity >= 0.999999f ? 1.0 : l.opacity) * texel(l.argb, 24);
        const V3 next = blend(l.op, value, before, v, a);
        before = value;
        value = next;
    }
    return value;
}

double falloff(int type, const V3& a, double d)
{
    const double f = a.x + a.y * d + a.z * d * d;
    if (type == 1)
        return std::max(f, 0.0);
    if (type == 2)
        return 1.0 / std::max(f, 1e-6);
    return 1.0;
}

// The view-space point of pixel (x, y) of the flat test quad: the
// projection is the identity, the quad at z = 0.5; as in Direct3D, pixel
// centres lie on whole coordinates of the viewport.
V3 pixelPoint(int x, int y)
{
    return {double(x) / ShaderFixture::WIDTH * 2.0 - 1.0, 1.0 - double(y) / ShaderFixture::HEIGHT * 2.0, 0.5};
}

// A spot light's shadow map and pattern for surfaces, made by the test.
class TestShadowSource : public SpotLightSource
{
public:
    Texture* projectedImage() override { return nullptr; }
    Texture* spotPattern() override { return pattern; }
    gfx::Texture* shadowDepth() override { return depth; }
    Matrix worldToImage(double) override { return Matrix::identity(); }
    Texture* pattern = nullptr;
    gfx::Texture* depth = nullptr;
};

class ShadingReference : public ShaderFixture
{
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        meta = std::make_unique<Meta>("shading", engine);
        scene = meta->addScene(std::make_unique<Scene>(meta.get()));
        pair = std::make_unique<StandardShaderPair>(engine);
        ASSERT_TRUE(load(*pair, "standard.fx"));
        resetLights();
    }

    void resetLights()
    {
        ShaderStateFlags& f = *engine->shaderStateFlags;
        *f.numActiveDistantLights = *f.numActivePointLights = *f.numActiveSpotLights = 0;
        *f.isLocalViewer = 0;
        *f.numShadows = 0;
        std::fill_n(engine->effectParameters->ambientLightColor, 3, 0.0f);
    }

    // A white light of the kind placed at (x, y, z), turned by heading and
    // pitch, written into slot 0 of its kind.
    Light* light(int32_t kind, V3 at, float heading = 0.0f, float pitch = 0.0f, int32_t falloffType = 0,
                 float range = 1.0f)
    {
        Light* l = scene->addLight();
        l->lightType = kind;
        l->colour[0].value = l->colour[1].value = l->colour[2].value = 1.0f;
        l->intensity.value = 1.0f;
        l->position[0].value = float(at.x);
        l->position[1].value = float(at.y);
        l->position[2].value = float(at.z);
        l->heading.value = heading;
        l->pitch.value = pitch;
        l->falloffType = falloffType;
        l->range.value = range;
        l->coneAngle.value = 20.0f * DEGREE;
        l->edgeAngle.value = 5.0f * DEGREE;
        l->invalidate();
        l->setShaderConstants(0, 0.0);
        ShaderStateFlags& f = *engine->shaderStateFlags;
        int32_t* count = kind == Light::LIGHT_DISTANT ? f.numActiveDistantLights
                         : kind == Light::LIGHT_POINT ? f.numActivePointLights
                                                      : f.numActiveSpotLights;
        *count = 1;
        return l;
    }

    // The expected colour at view point P with normal N of a surface lit
    // by the lights in slot 0 of each kind (the spot's light times
    // `spotShadow`), from the constants the lights wrote.
    V3 reference(const Surface& s, const std::vector<LayerSpec>& layers, const V3& P, const V3& N,
                 double spotShadow = 1.0, const V3* environment = nullptr)
    {
        ShaderStateFlags& f = *engine->shaderStateFlags;
        EffectParameters& p = *engine->effectParameters;
        const V3 V = *f.isLocalViewer ? (P * -1.0).unit() : V3{0, 0, -1};
        const double power = std::max(double(p.srfLighting[3]), 1.0);
        const bool specular = *f.specularEnabled != 0;
        V3 diffuse, spec;
        auto add = [&](const V3& c, const V3& L) {
            const double nl = N.dot(L);
            if (nl <= 0.0)
                return;
            diffuse = diffuse + c * nl;
            if (specular)
                spec = spec + c * std::pow(std::max(N.dot((L + V).unit()), 0.0), power);
        };
        if (*f.numActiveDistantLights)
            add(slot3(p.distantLightColor, 0), slot3(p.distantLightDir, 0).unit());
        if (*f.numActivePointLights)
        {
            const V3 D = slot3(p.pointLightPos, 0) - P;
            const double d = D.length();
            add(slot3(p.pointLightColor, 0) *
                    falloff(f.pointLightFalloffType[0], slot3(p.pointLightAttenuation, 0), d),
                D * (1.0 / d));
        }
        if (*f.numActiveSpotLights)
        {
            const V3 D = slot3(p.spotLightPos, 0) - P;
            const double d = D.length();
            const V3 L = D * (1.0 / d);
            const double rho = L.dot(slot3(p.spotLightDir, 0));
            const double width = p.spotLightCosThetaMinusCosPhi[0];
            const double cone = std::clamp((rho - p.spotLightCosTheta[0]) / width + 1.0, 0.0, 1.0);
            add(slot3(p.spotLightColor, 0) *
                    (falloff(f.spotLightFalloffType[0], slot3(p.spotLightAttenuation, 0), d) * cone * spotShadow),
                L);
        }
        const V3 colour = applyLayers({p.srfColor[0], p.srfColor[1], p.srfColor[2]}, layers,
                                      TextureLayer::CHANNEL_COLR, false);
        const double lumi = applyLayers(V3{1, 1, 1} * s.luminosity.value, layers, TextureLayer::CHANNEL_LUMI, true).x;
        const double diff = applyLayers(V3{1, 1, 1} * s.diffuse.value, layers, TextureLayer::CHANNEL_DIFF, true).x;
        const double specularity =
            applyLayers(V3{1, 1, 1} * p.srfLighting[2], layers, TextureLayer::CHANNEL_SPEC, true).x;
        V3 lit = colour * (V3{1, 1, 1} * lumi + (slot3(p.ambientLightColor, 0) + diffuse) * diff);
        if (specular)
            lit = lit + spec * specularity;
        if (environment)
        {
            const double r =
                applyLayers(V3{1, 1, 1} * p.srfReflectivity[0], layers, TextureLayer::CHANNEL_REFL, true).x;
            lit = mixV(lit, *environment, std::clamp(r, 0.0, 1.0));
        }
        if (*f.numTexTRAN > 0)
            lit = lit * (1.0 - std::clamp(applyLayers({}, layers, TextureLayer::CHANNEL_TRAN, true).x, 0.0, 1.0));
        return lit;
    }

    // Draws the surface over the whole frame and reads it back.
    void shade(Surface& s)
    {
        pair->setRenderStates(&s, 0.0);
        ASSERT_TRUE(pair->apply());
        pair->setTextures(&s, 0.0);
        device->setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
        clear(0xFF000000);
        drawQuad();
        read();
    }

    void expectPixel(int x, int y, const V3& expected, const std::string& what, int tolerance = 2)
    {
        const double e[3] = {expected.x, expected.y, expected.z};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(channel(uint32_t(x), uint32_t(y), k), std::clamp(e[k], 0.0, 1.0) * 255.0, tolerance)
                << what << " at " << x << ", " << y << ", channel " << k;
    }

    Texture* pixel(uint32_t argb)
    {
        textures.push_back(std::make_unique<PixelTexture>(engine, 1, 1, std::vector<uint32_t>{argb}));
        return textures.back().get();
    }

    static void paint(Surface& s, float r, float g, float b, float luminosity, float diffuse)
    {
        s.color[0].value = r;
        s.color[1].value = g;
        s.color[2].value = b;
        s.luminosity.value = luminosity;
        s.diffuse.value = diffuse;
    }

    std::unique_ptr<StandardShaderPair> pair;
    std::unique_ptr<Meta> meta;
    Scene* scene = nullptr;
    std::vector<std::unique_ptr<Texture>> textures;
};
}

// Each light kind and falloff code, lit face on and off centre.
TEST_F(ShadingReference, LightKindsAndFalloff)
{
    ReportCapture reports(3);
    struct Case
    {
        const char* what;
        int32_t kind;
        V3 at;
        float heading, pitch;
        int32_t falloff;
        float range;
        bool localViewer;
        float specularity, glossiness;
    } cases[] = {
        {"distant, face on", Light::LIGHT_DISTANT, {0, 0, -3}, 0, 0, 0, 1, false, 0, 0.4f},
        {"distant, 30 degrees", Light::LIGHT_DISTANT, {0, 0, -3}, 0, 30 * DEGREE, 0, 1, false, 0, 0.4f},
        {"point, no falloff", Light::LIGHT_POINT, {0.3, 0.2, -1.5}, 0, 0, 0, 4, false, 0, 0.4f},
        {"point, linear", Light::LIGHT_POINT, {0.3, 0.2, -1.5}, 0, 0, 1, 4, false, 0, 0.4f},
        {"point, inverse distance", Light::LIGHT_POINT, {0.3, 0.2, -1.5}, 0, 0, 2, 1.5f, false, 0, 0.4f},
        {"point, inverse square", Light::LIGHT_POINT, {0.3, 0.2, -1.5}, 0, 0, 3, 2.5f, false, 0, 0.4f},
        {"spot, no falloff", Light::LIGHT_SPOT, {0, 0, -1.5}, 0, 0, 0, 1, false, 0, 0.4f},
        {"spot, linear", Light::LIGHT_SPOT, {0, 0, -1.5}, 0, 0, 1, 5, false, 0, 0.4f},
        {"spot, inverse square", Light::LIGHT_SPOT, {0, 0, -1.5}, 0, 0, 3, 2, false, 0, 0.4f},
        {"point, specular", Light::LIGHT_POINT, {0.3, 0.2, -1.5}, 0, 0, 0, 1, false, 0.5f, 0.3f},
        {"point, specular, local viewer", Light::LIGHT_POINT, {0.3, 0.2, -1.5}, 0, 0, 0, 1, true, 0.5f, 0.3f},
    };
    for (const Case& c : cases)
    {
        resetLights();
        *engine->shaderStateFlags->isLocalViewer = c.localViewer;
        std::fill_n(engine->effectParameters->ambientLightColor, 3, 0.1f);
        light(c.kind, c.at, c.heading, c.pitch, c.falloff, c.range);
        Surface s(nullptr, "s");
        paint(s, 0.8f, 0.6f, 0.4f, 0.05f, 0.9f);
        s.specularity.value = c.specularity;
        s.glossiness.value = c.glossiness;
        shade(s);
        for (auto [x, y] : {std::pair{32, 24}, std::pair{10, 8}, std::pair{50, 40}, std::pair{52, 24}})
            expectPixel(x, y, reference(s, {}, pixelPoint(x, y), {0, 0, -1}), c.what);
    }
    EXPECT_TRUE(ReportCapture::shown().empty());
}

// Every blend type of a COLR layer at opacity 0.5, one at full opacity,
// an inverted one, an alpha layer over a first layer, and the levels of
// the other channels; unlit, so the colour shows as it is.
TEST_F(ShadingReference, LayerBlendTypes)
{
    ReportCapture reports(3);
    const uint32_t layerColour = 0xFF8040C0;
    std::vector<std::pair<std::string, std::vector<LayerSpec>>> cases;
    for (int op = 0; op <= 7; ++op)
        cases.push_back({"COLR blend " + std::to_string(op), {{TextureLayer::CHANNEL_COLR, op, 0.5f, layerColour}}});
    cases.push_back({"COLR full opacity", {{TextureLayer::CHANNEL_COLR, 0, 1.0f, layerColour}}});
    cases.push_back({"COLR multiply full opacity", {{TextureLayer::CHANNEL_COLR, 3, 1.0f, layerColour}}});
    cases.push_back({"COLR inverted", {{TextureLayer::CHANNEL_COLR, 0, 0.5f, layerColour, true}}});
    cases.push_back({"COLR texel alpha", {{TextureLayer::CHANNEL_COLR, 0, 1.0f, 0x80FF0000}}});
    cases.push_back({"COLR alpha over a layer",
                     {{TextureLayer::CHANNEL_COLR, 0, 1.0f, layerColour},
                      {TextureLayer::CHANNEL_COLR, 5, 0.5f, 0xFF404040}}});
    cases.push_back({"two COLR layers",
                     {{TextureLayer::CHANNEL_COLR, 7, 0.5f, 0xFF202020},
                      {TextureLayer::CHANNEL_COLR, 2, 0.5f, layerColour}}});
    for (int op = 0; op <= 7; ++op)
        cases.push_back({"LUMI blend " + std::to_string(op), {{TextureLayer::CHANNEL_LUMI, op, 0.5f, 0xFF606060}}});
    for (int op : {0, 3, 7})
        cases.push_back({"DIFF blend " + std::to_string(op), {{TextureLayer::CHANNEL_DIFF, op, 0.5f, 0xFFA0A0A0}}});
    cases.push_back({"SPEC layer", {{TextureLayer::CHANNEL_SPEC, 0, 0.5f, 0xFFFFFFFF}}});
    cases.push_back({"TRAN layer", {{TextureLayer::CHANNEL_TRAN, 0, 0.5f, 0xFF808080}}});
    cases.push_back({"TRAN layer full opacity", {{TextureLayer::CHANNEL_TRAN, 0, 1.0f, 0xFF404040}}});

    for (const auto& [what, layers] : cases)
    {
        resetLights();
        std::fill_n(engine->effectParameters->ambientLightColor, 3, 0.2f);
        light(Light::LIGHT_DISTANT, {0, 0, -3});
        Surface s(nullptr, "s");
        paint(s, 0.3f, 0.5f, 0.7f, 0.3f, 0.6f);
        s.specularity.value = 0.4f;
        s.glossiness.value = 0.2f;
        for (const LayerSpec& l : layers)
        {
            TextureLayer* layer = addLayer(s, l.channel, pixel(l.argb), l.opacity);
            ASSERT_NE(layer, nullptr);
            layer->opacityType = l.op;
            layer->negative = l.negative;
        }
        shade(s);
        expectPixel(32, 24, reference(s, layers, pixelPoint(32, 24), {0, 0, -1}), what);
    }
    EXPECT_TRUE(ReportCapture::shown().empty());
}

// A COLR layer with a gradient input reads its ramp at the input over the
// gradient's end: the distance to the camera here, a 0 to 1 ramp.
TEST_F(ShadingReference, GradientInputDistanceToCamera)
{
    SpecialTexture ramp(engine, SpecialTexture::KIND_TEXCOORD_RAMP);
    Surface s(nullptr, "s");
        paint(s, 0, 0, 0, 1, 0);
    TextureLayer* layer = addLayer(s, TextureLayer::CHANNEL_COLR, &ramp);
    ASSERT_NE(layer, nullptr);
    layer->gradientInput = 5;
    layer->gradientEnd = 2.0f;
    shade(s);
    for (auto [x, y] : {std::pair{32, 24}, std::pair{2, 2}, std::pair{60, 44}})
    {
        const double u = std::clamp(pixelPoint(x, y).length() / 2.0, 0.0, 1.0);
        // The ramp's 256 texels hold 0 to 255 in colour and alpha, filtered
        // linearly: the layer mixes a texel of value t by t over black.
        const double value = std::clamp((u * 256.0 - 0.5) / 255.0, 0.0, 1.0);
        expectPixel(x, y, V3{1, 1, 1} * (value * value), "gradient", 3);
    }
}

// The spherical environment mixed in by the reflectivity and a REFL layer.
TEST_F(ShadingReference, SphericalEnvironment)
{
    const uint32_t sky = 0xFF3366CC;
    for (bool withLayer : {false, true})
    {
        resetLights();
        light(Light::LIGHT_DISTANT, {0, 0, -3});
        Surface s(nullptr, "s");
        paint(s, 0.9f, 0.5f, 0.1f, 0.0f, 1.0f);
        s.reflectivity.value = 0.4f;
        s.reflectionOptions = 2;
        s.reflectionImage = pixel(sky);
        std::vector<LayerSpec> layers;
        if (withLayer)
        {
            layers.push_back({TextureLayer::CHANNEL_REFL, 7, 0.5f, 0xFF808080});
            TextureLayer* layer = addLayer(s, TextureLayer::CHANNEL_REFL, pixel(0xFF808080), 0.5f);
            layer->opacityType = 7;
        }
        shade(s);
        const V3 env = texelRgb(sky);
        expectPixel(32, 24, reference(s, layers, pixelPoint(32, 24), {0, 0, -1}, 1.0, &env),
                    withLayer ? "environment with a REFL layer" : "environment");
    }
}

// A bump layer on a quad turned 30 degrees about y: the normal map's
// texel (0.6, 0, 0.8) bends the normal towards the layer's u.
TEST_F(ShadingReference, BumpOnATiltedQuad)
{
    const uint32_t normalTexel = 0xFFCC80E6;
    resetLights();
    light(Light::LIGHT_DISTANT, {0, 0, -3}, 0, 0);
    Surface s(nullptr, "s");
        paint(s, 1, 1, 1, 0, 1);
    ASSERT_NE(addLayer(s, TextureLayer::CHANNEL_BUMP, pixel(normalTexel)), nullptr);
    pair->setRenderStates(&s, 0.0);
    ASSERT_TRUE(pair->apply());
    pair->setTextures(&s, 0.0);
    clear(0xFF000000);

    // u along the turned x axis, v down the y axis; normal turned from −z.
    const double a = 30.0 * DEGREE, c = std::cos(a), sn = std::sin(a);
    const V3 T{c, 0, sn}, N{sn, 0, -c};
    auto corner = [&](double u, double v) {
        const double x = (u * 2 - 1) * 0.8, y = 1 - v * 2;
        return MeshVertex{float(x * c), float(y), float(0.5 + x * sn), float(N.x), float(N.y), float(N.z),
                          float(u), float(v)};
    };
    const MeshVertex quad[4] = {corner(0, 0), corner(1, 0), corner(0, 1), corner(1, 1)};
    device->setFVF(MESH_FVF);
    device->setRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    ASSERT_EQ(device->drawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(MeshVertex)), gfx::OK);
    read();
    const V3 m = texelRgb(normalTexel) * 2.0 - V3{1, 1, 1};
    const V3 B{0, -1, 0};
    const V3 bent = (T * m.x + B * m.y + N * m.z).unit();
    const double expected = std::max(0.0, bent.dot({0, 0, -1}));
    expectPixel(32, 24, V3{1, 1, 1} * expected, "bumped");
    EXPECT_LT(expected, N.dot({0, 0, -1}) - 0.05) << "the bump turns the normal away from the light";
}

// The shadow-mapped spot: where the map holds a nearer depth the spot's
// light is gone; elsewhere it is whole.
TEST_F(ShadingReference, ShadowInAndOut)
{
    ASSERT_NE(engine->shadowDepthFormat, 0u);
    // The map: depth 0.2 on its left half, 1 on its right.
    gfx::Texture* colour = nullptr;
    gfx::Texture* depth = nullptr;
    ASSERT_EQ(device->createTexture(64, 64, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT, &colour),
              gfx::OK);
    ASSERT_EQ(device->createTexture(64, 64, 1, gfx::USAGE_DEPTHSTENCIL, engine->shadowDepthFormat, gfx::POOL_DEFAULT,
                                    &depth),
              gfx::OK);
    gfx::Surface *colourSurface = nullptr, *depthSurface = nullptr, *backBuffer = nullptr, *backDepth = nullptr;
    colour->getSurfaceLevel(0, &colourSurface);
    depth->getSurfaceLevel(0, &depthSurface);
    device->getRenderTarget(0, &backBuffer);
    device->getDepthStencilSurface(&backDepth);
    device->setRenderTarget(0, colourSurface);
    device->setDepthStencilSurface(depthSurface);
    device->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
    struct Vertex
    {
        float x, y, z, rhw;
        uint32_t colour;
    };
    const Vertex left[4] = {{-0.5f, -0.5f, 0.2f, 1, 0}, {31.5f, -0.5f, 0.2f, 1, 0}, {-0.5f, 63.5f, 0.2f, 1, 0},
                            {31.5f, 63.5f, 0.2f, 1, 0}};
    device->setProgram(nullptr);
    device->setRenderState(gfx::RS_ZENABLE, 1);
    device->setRenderState(gfx::RS_ZWRITEENABLE, 1);
    device->setRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    device->setFVF(gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE);
    device->drawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, left, sizeof(Vertex));
    device->setRenderTarget(0, backBuffer);
    device->setDepthStencilSurface(backDepth);
    backBuffer->release();
    backDepth->release();

    TestShadowSource source;
    source.depth = depth;
    // The pattern is white well inside its black border.
    textures.push_back(std::make_unique<PixelTexture>(engine, 16, 16, std::vector<uint32_t>(256, 0xFFFFFFFF)));
    source.pattern = textures.back().get();
    resetLights();
    Light* spot = light(Light::LIGHT_SPOT, {0, 0, -1.5});
    spot->coneAngle.value = 60.0f * DEGREE;
    spot->edgeAngle.value = 1.0f * DEGREE;
    spot->setShaderConstants(0, 0.0);
    *engine->shaderStateFlags->numShadows = 1;
    // View space straight onto the map: u = 0.5 + x / 2, v = 0.5 − y / 2, depth z.
    const float shadowMatrix[16] = {0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy_n(shadowMatrix, 16, engine->effectParameters->matWorldLightviewLightprojShadowbias);
    Surface s(nullptr, "s");
        paint(s, 0.9f, 0.9f, 0.9f, 0.0f, 1.0f);
    s.spotLight = &source;
    shade(s);
    expectPixel(8, 24, reference(s, {}, pixelPoint(8, 24), {0, 0, -1}, 0.0), "in the shadow");
    expectPixel(56, 24, reference(s, {}, pixelPoint(56, 24), {0, 0, -1}, 1.0), "out of the shadow");
    EXPECT_LT(channel(8, 24, 0) + 40, channel(56, 24, 0));
    *engine->shaderStateFlags->numShadows = 0;
    colourSurface->release();
    depthSurface->release();
    colour->release();
    depth->release();
}

// Every one of the 36 vertex entries of "standard.fx" compiles with layers
// on every channel, every blend type and gradient inputs, the
// environments, shadows, bones and the cylindrical viewer.
TEST_F(ShadingReference, EveryStandardVariantCompilesWithEveryFeature)
{
    ReportCapture reports(3);
    ShaderStateFlags& f = *engine->shaderStateFlags;
    *f.numActiveDistantLights = 2;
    *f.numActivePointLights = 3;
    *f.numActiveSpotLights = 3;
    for (int i = 0; i < 3; ++i)
        f.pointLightFalloffType[i] = f.spotLightFalloffType[i] = i;
    *f.numBoneWeights = 2;
    *f.isLocalViewer = 1;
    *f.isCylindricalViewer = 1;
    for (int32_t* arrays : {f.metaTexCOLRBlendop, f.metaTexLUMIBlendop, f.metaTexDIFFBlendop, f.metaTexREFLBlendop,
                            f.metaTexSPECBlendop, f.metaTexTRANBlendop, f.metaTexBUMPBlendop})
        for (int k = 0; k < 4; ++k)
            arrays[k] = (k * 3 + 1) % 8;
    for (int32_t* inputs : {f.metaTexCOLRgInput, f.metaTexLUMIgInput, f.metaTexDIFFgInput, f.metaTexREFLgInput})
        for (int k = 0; k < 4; ++k)
            inputs[k] = k == 3 ? -1 : k * 4;
    f.metaTexCOLRInvert[1] = 1;
    f.metaTexDIFFFullOpacity[0] = 1;

    // Layers per channel COLR, LUMI, DIFF, REFL, SPEC, TRAN, TRNL, BUMP;
    // spherical image, cube, shadows.
    struct Config
    {
        int counts[8];
        int sphere, cube, shadows;
    } configs[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0}, {{0, 1, 0, 0, 0, 0, 0, 0}, 0, 0, 0},
        {{0, 0, 0, 1, 0, 0, 0, 0}, 1, 0, 0}, {{0, 0, 0, 0, 1, 1, 1, 0}, 0, 0, 0},
        {{0, 0, 0, 0, 0, 0, 0, 1}, 0, 0, 0}, {{2, 0, 2, 0, 0, 0, 0, 0}, 0, 0, 0},
        {{1, 1, 1, 1, 1, 1, 0, 0}, 0, 1, 0}, {{4, 3, 0, 0, 0, 0, 0, 0}, 0, 0, 0},
        {{0, 0, 0, 0, 0, 0, 0, 2}, 0, 1, 1}, {{4, 0, 4, 0, 0, 0, 0, 0}, 0, 0, 0},
        {{1, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 1}, {{4, 4, 4, 4, 4, 4, 0, 4}, 1, 0, 1},
    };
    int32_t* counts[8] = {f.numTexCOLR, f.numTexLUMI, f.numTexDIFF, f.numTexREFL,
                          f.numTexSPEC, f.numTexTRAN, f.numTexTRNL, f.numTexBUMP};
    std::set<std::string> compiled;
    for (int specular = 0; specular < 2; ++specular)
        for (int fog = 0; fog < 2; ++fog)
            for (const Config& c : configs)
            {
                *f.specularEnabled = specular;
                *f.isFogEnabled = fog;
                for (int i = 0; i < 8; ++i)
                    *counts[i] = c.counts[i];
                *f.sphericalEnvmapAvailable = c.sphere;
                *f.cubemapAvailable = c.cube;
                *f.numShadows = c.shadows;
                const std::string entry = pair->vertexShaderName();
                EXPECT_TRUE(pair->apply()) << entry;
                if (pair->currentVariant)
                    compiled.insert(entry);
            }
    EXPECT_EQ(compiled.size(), 36u);
    EXPECT_TRUE(ReportCapture::shown().empty()) << ReportCapture::shown().front().message;
    for (int i = 0; i < 8; ++i)
        *counts[i] = 0;
    *f.sphericalEnvmapAvailable = *f.cubemapAvailable = *f.numShadows = 0;
    *f.isCylindricalViewer = 0;
    *f.numBoneWeights = 0;
}

// The cylindrical viewer bends x around the viewer: a vertex at clip
// (x, w) = (0.5, 1) lands at atan(0.5) × scale after the divide.
TEST_F(ShadingReference, CylindricalViewerBendsX)
{
    Surface s(nullptr, "s");
    paint(s, 1, 1, 1, 1, 0);
    const float scale = 2.0f;
    engine->effectParameters->cylindricalScale[0] = scale;
    for (int cylindrical : {0, 1})
    {
        *engine->shaderStateFlags->isCylindricalViewer = cylindrical;
        pair->setRenderStates(&s, 0.0);
        ASSERT_TRUE(pair->apply());
        clear(0xFF000000);
        drawQuad(0.5f, 0.5f);
        read();
        const double edge = cylindrical ? std::atan(0.5) * scale : 0.5;
        const int inside = int((edge + 1.0) * 0.5 * WIDTH) - 2, outside = int((edge + 1.0) * 0.5 * WIDTH) + 2;
        EXPECT_EQ(channel(uint32_t(inside), HEIGHT / 2, 0), 255) << cylindrical;
        EXPECT_EQ(channel(uint32_t(outside), HEIGHT / 2, 0), 0) << cylindrical;
    }
    *engine->shaderStateFlags->isCylindricalViewer = 0;
}

// A cube environment, reflectivity 1: a face-on quad seen along +z
// reflects straight back, so it shows the cube's −z face.
TEST_F(ShadingReference, CubeEnvironment)
{
    gfx::CubeTexture* cube = nullptr;
    ASSERT_EQ(device->createCubeTexture(4, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED, &cube), gfx::OK);
    // +x, −x, +y, −y, +z, −z.
    const uint32_t faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFF336699};
    for (uint32_t face = 0; face < 6; ++face)
    {
        gfx::LockedRect locked{};
        ASSERT_EQ(cube->lockRect(face, 0, &locked, nullptr, 0), gfx::OK);
        for (int y = 0; y < 4; ++y)
            std::fill_n(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch), 4,
                        faces[face]);
        cube->unlockRect(face, 0);
    }
    resetLights();
    Surface s(nullptr, "s");
    paint(s, 0.9f, 0.1f, 0.1f, 1.0f, 0.0f);
    s.reflectivity.value = 1.0f;
    s.reflectionOptions = 3;
    s.reflectionCubeTexture = cube;
    shade(s);
    s.reflectionCubeTexture = nullptr;
    cube->release();
    expectPixel(32, 24, texelRgb(faces[5]), "the cube's -z face");
}

// The bake pass draws the lit colour without the viewer into the
// lightmap, over the whole target for a quad whose lightmap set spans 0 to
// 1; the target takes it additively.
TEST_F(ShadingReference, BakePassLightsWithoutTheViewer)
{
    BakeShaderPair bake(engine);
    ASSERT_TRUE(load(bake, "bake.fx"));
    resetLights();
    std::fill_n(engine->effectParameters->ambientLightColor, 3, 0.1f);
    light(Light::LIGHT_POINT, {0.3, 0.2, -1.5}, 0, 0, 1, 4);
    Surface s(nullptr, "s");
    paint(s, 0.8f, 0.6f, 0.4f, 0.05f, 0.9f);
    s.specularity.value = 1.0f;
    bake.setRenderStates(&s, 0.0);
    ASSERT_TRUE(bake.apply());
    bake.setTextures(&s, 0.0);
    clear(0xFF000000);
    drawQuad();
    read();
    // The bake's lightmap position is the quad's own u, v, which match
    // its clip position here; the specular light is left out.
    *engine->shaderStateFlags->specularEnabled = 0;
    for (auto [x, y] : {std::pair{32, 24}, std::pair{10, 8}, std::pair{50, 40}})
        expectPixel(x, y, reference(s, {}, pixelPoint(x, y), {0, 0, -1}), "bake", 3);
}
