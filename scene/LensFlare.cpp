#include "scene/LensFlare.h"

#include "foundation/Color4f.h"
#include "platform/gfx/Device.h"
#include "render/Engine.h"
#include "render/shaders/EffectParameters.h"
#include "render/textures/SpecialTexture.h"
#include "scene/AntiPortal.h"
#include "scene/Light.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

uint32_t LensFlare::maxVisiblePixels = 16;

namespace
{
constexpr uint32_t FLARE_FVF = gfx::FVF_XYZ | (1u << gfx::FVF_TEXCOUNT_SHIFT);
constexpr uint32_t VERTEX_STRIDE = 20;
constexpr uint32_t LIGHT_POINT_VERTEX = 4;

struct FlareVertex
{
    float x, y, z, u, v;
};
static_assert(sizeof(FlareVertex) == VERTEX_STRIDE);

constexpr FlareVertex VERTICES[5] = {
    {-0.1f, -0.1f, 0.0f, 0.0f, 0.0f}, {-0.1f, 0.1f, 0.0f, 0.0f, 1.0f}, {0.1f, 0.1f, 0.0f, 1.0f, 1.0f},
    {0.1f, -0.1f, 0.0f, 1.0f, 0.0f},  {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// The four flare shapes by texture slot 1 to 4, and the option bits that
// make a shape needed at once.
struct FlareShape
{
    const char* name;
    int32_t preloadOptions;
};
constexpr FlareShape SHAPES[4] = {
    {"(flare BRIGHTCTR)", LensFlare::OPTION_GREY_GLOW | LensFlare::OPTION_COLOURED_GLOW | LensFlare::OPTION_CHAIN},
    {"(flare EVENCTR)", LensFlare::OPTION_CHAIN},
    {"(flare DIMCTR)", LensFlare::OPTION_CHAIN},
    {"(flare RING)", LensFlare::OPTION_CHAIN},
};

// One element of the chain along the flare line: position 1 is on the
// light, 0 on the screen centre, negative beyond it.
struct ChainElement
{
    int32_t slot;
    float position;
    float size;
    uint8_t r, g, b;
};
constexpr ChainElement CHAIN[16] = {
    {2, 1.52f, 0.4f, 3, 3, 3},        {2, 1.5f, 0.92f, 10, 5, 0},       {4, 1.3f, 0.11f, 20, 20, 20},
    {2, 0.505f, 0.055f, 3, 8, 15},    {2, 0.45f, 0.16f, 0, 3, 13},      {2, 0.41f, 0.085f, 3, 10, 15},
    {2, 0.2f, 0.055f, 41, 20, 0},     {1, 0.01f, 0.03f, 153, 153, 153}, {1, -0.27f, 0.045f, 128, 178, 204},
    {2, -0.415f, 0.11f, 64, 18, 0},   {3, -0.455f, 0.19f, 33, 20, 3},   {2, -0.457f, 0.055f, 23, 15, 0},
    {2, -0.655f, 0.085f, 10, 31, 28}, {1, -0.675f, 0.13f, 10, 10, 102}, {4, -1.005f, 0.27f, 23, 31, 0},
    {5, -1.31f, 0.53f, 15, 10, 0},
};

Vector3 forwardAxis(Node& node, double t)
{
    const Matrix m = node.getMatrix(t, true);
    Vector3 f{m(2, 0), m(2, 1), m(2, 2)};
    f.normalize();
    return f;
}

// Fades the factor down over the outer tenth on one side of one axis.
float edgeFade(float coordinate, float e, float margin)
{
    if (coordinate < -e)
        return 1.0f - (-coordinate - e) / margin;
    if (coordinate > e)
        return 1.0f - (coordinate - e) / margin;
    return 1.0f;
}
}

LensFlare::LensFlare(Engine* engine, Light* light, Scene* scene) : engine(engine), light(light)
{
    Meta* meta = scene ? scene->meta : nullptr;
    for (int32_t i = 0; i < 4; ++i)
    {
        const FlareShape& shape = SHAPES[i];
        Texture* texture = meta ? meta->findTexture(shape.name, 0) : nullptr;
        if (!texture && meta && engine)
        {
            auto made = std::make_unique<SpecialTexture>(engine, 3);
            made->createFlare(i + 1);
            made->load();
            texture = made.get();
            meta->textures.push_back(std::move(made));
            if (light->LensFlareOptions & shape.preloadOptions)
                texture->preload();
        }
        textures[i + 1] = texture;
    }
    textures[0] = textures[1];
    textures[5] = textures[4];

    if (gfx::Device* device = engine ? engine->d3ddevice : nullptr)
    {
        if (device->createVertexBuffer(sizeof(VERTICES), gfx::USAGE_WRITEONLY, FLARE_FVF, gfx::POOL_MANAGED,
                                       &vertexBuffer) == gfx::OK)
        {
            void* data = nullptr;
            if (vertexBuffer->lock(0, 0, &data, 0) == gfx::OK && data)
            {
                std::memcpy(data, VERTICES, sizeof(VERTICES));
                vertexBuffer->unlock();
            }
        }
        else
        {
            vertexBuffer = nullptr;
        }
    }
    createQueries();
}

LensFlare::~LensFlare()
{
    releaseQueries();
    if (vertexBuffer)
        vertexBuffer->release();
}

void LensFlare::createQueries()
{
    releaseQueries();
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    for (LensFlareQuery& r : queries)
    {
        r = LensFlareQuery{};
        if (device && device->createQuery(gfx::QUERYTYPE_OCCLUSION, &r.query) != gfx::OK)
            r.query = nullptr;
    }
}

void LensFlare::releaseQueries()
{
    for (LensFlareQuery& r : queries)
    {
        if (r.query)
            r.query->release();
        r.query = nullptr;
    }
}

LensFlareQuery& LensFlare::record(int32_t /*eyeDepth*/)
{
    const bool rightEye = engine && engine->stereoMode != 0 && engine->currentEye == 1;
    return queries[rightEye ? 1 : 0];
}

Vector4 LensFlare::getLightPosition(const Matrix& m, double t)
{
    const Matrix world = light->getMatrix(t);
    return Vector4::transform(Vector4{world(3, 0), world(3, 1), world(3, 2), 1.0f}, m);
}

bool LensFlare::update(int32_t eyeDepth, Node* camera, const std::vector<AntiPortal*>* occluders, double t)
{
    LensFlareQuery& r = record(eyeDepth);
    r.wasQueried = r.queried;
    r.lastSize = r.size;
    r.lastFade = r.fade;
    r.onScreen = r.queried = false;
    r.size = r.fade = 0.0f;
    if (!light->lensFlareFlag || !r.query || !camera)
        return r.queried || (r.onScreen && r.wasQueried);

    if (!camera->projectionBaseValid)
        camera->updateProjection(t);
    Matrix viewProjection;
    matrixMultiply(&viewProjection, camera->getInvMatrix(t, true), camera->projection);
    const Vector4 p = getLightPosition(viewProjection, t);
    bool hidden = camera->isPointClipped(p);
    if (occluders)
        for (const AntiPortal* occluder : *occluders)
            hidden = hidden || (occluder && occluder->occludesPoint(p));
    if (!hidden)
    {
        const float margin = 0.1f * p.w, e = p.w - margin;
        const float fade = edgeFade(p.x, e, margin) * edgeFade(p.y, e, margin);
        if (fade > MIN_VALUE)
        {
            r.fade = fade;
            r.onScreen = true;
            float size = float(light->FlareIntensity.get(t)) * light->FlareNominalDistance * 5.0f;
            if ((light->lightType == Light::LIGHT_DISTANT || light->lightType == Light::LIGHT_SPOT) &&
                size > MIN_VALUE)
                size = -forwardAxis(*light, t).dot(forwardAxis(*camera, t)) * size;
            r.size = size;
            r.queried = size > MIN_VALUE;
        }
    }
    return r.queried || (r.onScreen && r.wasQueried);
}

float LensFlare::getVisibleRatio(int32_t eyeDepth)
{
    LensFlareQuery& r = record(eyeDepth);
    if (!r.query)
        return 0.0f;
    uint32_t count = 0;
    gfx::Result result = r.query->getData(&count, sizeof(count), 0);
    while (result == gfx::FALSE_RESULT)
        result = r.query->getData(&count, sizeof(count), gfx::GETDATA_FLUSH);
    if (result != gfx::OK)
        return 0.0f;
    maxVisiblePixels = std::max(maxVisiblePixels, count);
    return float(count) / float(maxVisiblePixels);
}

void LensFlare::setView(const Matrix& view)
{
    if (EffectParameters* p = engine->effectParameters.get())
        p->setView(view);
    else
        engine->d3ddevice->setTransform(gfx::TS_VIEW, std::bit_cast<gfx::Matrix>(view));
}

void LensFlare::drawQuad()
{
    engine->d3ddevice->drawPrimitive(gfx::PT_TRIANGLEFAN, 0, 2);
}

void LensFlare::render(int32_t eyeDepth, Node* camera, double t)
{
    LensFlareQuery& r = record(eyeDepth);
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    if (!r.onScreen || !r.wasQueried || !device || !camera)
        return;
    const float s = getVisibleRatio(eyeDepth) * r.lastSize;
    const float a = float(light->FlareRotationAngle.get(t));
    const Vector4 v = getLightPosition(camera->getInvMatrix(t, true), t);
    Color4f c = light->getColor(t);
    c.a = std::min(r.lastFade, r.fade);

    device->setStreamSource(0, vertexBuffer, 0, VERTEX_STRIDE);
    device->setFVF(FLARE_FVF);
    const float cs = s * std::cos(a), sn = s * std::sin(a);
    const Matrix glow{{cs, -sn, 0, 0, sn, cs, 0, 0, 0, 0, s, 0, v.x, v.y, v.z, 1}};
    const int32_t options = light->LensFlareOptions;
    auto bind = [&](int32_t slot) {
        Texture* texture = textures[slot];
        device->setTexture(0, texture ? texture->getTexture(0.0) : nullptr);
    };
    if (options & OPTION_COLOURED_GLOW)
    {
        setView(glow);
        bind(1);
        device->setRenderState(gfx::RS_TEXTUREFACTOR, c.toARGB());
        drawQuad();
    }
    if (options & OPTION_GREY_GLOW)
    {
        setView(glow);
        bind(1);
        device->setRenderState(gfx::RS_TEXTUREFACTOR, Color4f{0.46f, 0.46f, 0.46f, c.a}.toARGB());
        drawQuad();
    }
    if (options & OPTION_CHAIN)
        for (const ChainElement& e : CHAIN)
        {
            const float k = s * e.size;
            setView(Matrix{{k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, v.x * e.position, v.y * e.position, v.z, 1}});
            bind(e.slot);
            device->setRenderState(gfx::RS_TEXTUREFACTOR,
                                   Color4f{e.r / 255.0f, e.g / 255.0f, e.b / 255.0f, c.a}.toARGB());
            drawQuad();
        }
}

void LensFlare::issueQuery(int32_t eyeDepth, Node* camera, double t)
{
    LensFlareQuery& r = record(eyeDepth);
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    if (!r.queried || !r.query || !device || !camera)
        return;
    device->setStreamSource(0, vertexBuffer, 0, VERTEX_STRIDE);
    device->setFVF(FLARE_FVF);
    const Vector4 v = getLightPosition(camera->getInvMatrix(t, true), t);
    setView(Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, v.x, v.y, v.z, 1}});
    r.query->issue(gfx::ISSUE_BEGIN);
    device->drawPrimitive(gfx::PT_POINTLIST, LIGHT_POINT_VERTEX, 1);
    r.query->issue(gfx::ISSUE_END);
}
