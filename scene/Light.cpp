#include "scene/Light.h"

#include "foundation/Random.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Surface.h"
#include "platform/gfx/Texture.h"
#include "render/Engine.h"
#include "render/meshes/Mesh.h"
#include "render/textures/SpecialTexture.h"
#include "render/textures/Texture.h"
#include "scene/LensFlare.h"
#include "scene/Object.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// The colours a cycling point light picks from, as bytes.
constexpr uint8_t CYCLE_COLOURS[8][3] = {
    {255, 255, 255}, {64, 255, 255}, {0, 255, 0}, {0, 0, 255},
    {0, 255, 255},   {255, 64, 64},  {0, 255, 255}, {255, 255, 0},
};

constexpr float NO_RANGE = 1e19f;

// 1 / x kept finite: a range of 0 reaches nowhere rather than dividing by 0.
float reciprocal(double x)
{
    const double r = 1.0 / x;
    return std::isfinite(r) ? static_cast<float>(std::clamp(r, -double(FLT_MAX), double(FLT_MAX)))
                            : (std::signbit(x) ? -FLT_MAX : FLT_MAX);
}

// A light weight that sorts: NaN counts as 0, infinity as the largest float.
float sortableWeight(double w)
{
    if (std::isnan(w))
        return 0.0f;
    return static_cast<float>(std::clamp(w, -double(FLT_MAX), double(FLT_MAX)));
}

Vector3 row(const Matrix& m, int r)
{
    return {m(r, 0), m(r, 1), m(r, 2)};
}

void storeVector(float* slots, int32_t slot, const Vector3& v)
{
    slots[3 * slot] = v.x;
    slots[3 * slot + 1] = v.y;
    slots[3 * slot + 2] = v.z;
}

template <typename T>
void releaseReference(T*& object)
{
    if (object)
        object->release();
    object = nullptr;
}

gfx::ColorValue colourValue(const Vector3& c)
{
    return {c.x, c.y, c.z, 1.0f};
}

// Falloff code and attenuation of the shader arrays; false for an unknown type.
bool shaderFalloff(int32_t falloffType, double range, int32_t* code, Vector3* attenuation)
{
    switch (falloffType)
    {
    case Light::FALLOFF_NONE:
        *code = 0;
        *attenuation = {1.0f, 0.0f, 0.0f};
        return true;
    case Light::FALLOFF_LINEAR:
        *code = 1;
        *attenuation = {1.0f, -reciprocal(range), 0.0f};
        return true;
    case Light::FALLOFF_INVERSE_DISTANCE:
        *code = 2;
        *attenuation = {0.0f, reciprocal(range), 0.0f};
        return true;
    case Light::FALLOFF_INVERSE_SQUARE:
        *code = 2;
        *attenuation = {0.0f, 0.0f, reciprocal(range * range)};
        return true;
    default:
        return false;
    }
}
}

Light::Light(SceneBase* scene, int32_t id) : AxisViewNode(scene, TYPE_LIGHT, id)
{
    engine = scene ? scene->engine : nullptr;
    colourCyclePeriod = (runtimeRand() & 1) ? 1.3043478f : 1.7391304f;
    // The record's defaults hold from the start, so a light added after the
    // scene was prepared is usable at once.
    d3dLight.type = gfx::LIGHT_DIRECTIONAL;
    d3dLight.diffuse = d3dLight.specular = d3dLight.ambient = {0.0f, 0.0f, 0.0f, 1.0f};
    d3dLight.falloff = 1.0f;
    d3dLight.range = NO_RANGE;
    d3dLight.attenuation0 = 1.0f;
    d3dLight.attenuation1 = 0.0f;
    d3dLight.attenuation2 = 0.0f;
    updateShadowBiasMatrix();
}

Light::~Light()
{
    releaseShadowTargets();
    // The flare releases its own queries, once.
    lensFlare.reset();
    // The renderer's list of enabled fixed-function lights must not keep a
    // deleted light; its slot stays, so later indices keep their meaning.
    for (Light*& enabled : Scene::enabledLights)
        if (enabled == this)
            enabled = nullptr;
}

void Light::updateAxisMatrices()
{
    AxisViewNode::updateAxisMatrices();
    m_frameValid = false;
}

const Viewport* Light::getViewport()
{
    const uint32_t size = uint32_t(std::max(shadowMapSize, 0));
    viewport = {0, 0, size, size, 0.0f, 1.0f};
    return &viewport;
}

void Light::invalidate()
{
    Node::invalidate();
    m_frameValid = false;
}

void Light::updateProjection(double t)
{
    // A cone of 0 would make the focal length infinite.
    double tangent = std::tan(coneAngle.get(t));
    constexpr double smallest = 1e-6;
    if (!(std::fabs(tangent) >= smallest))
        tangent = std::copysign(smallest, tangent);
    const float k = static_cast<float>(1.0 / tangent);
    projection = Matrix{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}};
    projection(0, 0) = 0.75f * k;
    projection(1, 1) = k;
    projectionBaseValid = true;
}

void Light::updateShadowBiasMatrix()
{
    const float half = 0.5f + 0.5f / float(std::max(shadowMapSize, 1));
    shadowBiasMatrix = Matrix{{0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, half, half, shadowBias, 1}};
}

Matrix Light::worldToImage(double t)
{
    const Matrix* lightProjection = getProjection(t, sceneNear, sceneFar);
    Matrix toClip, toImage;
    matrixMultiplyAffineByFull(&toClip, getInvMatrix(t, true), *lightProjection);
    matrixMultiply(&toImage, toClip, shadowBiasMatrix);
    return toImage;
}

Color4f Light::getColor(double t)
{
    if (lightType == LIGHT_POINT && renderEngine().lightColourCycling)
    {
        const double periods = std::trunc(t / colourCyclePeriod);
        // Far beyond any presentation's length the period number saturates
        // instead of overflowing the integer.
        const int32_t frame = static_cast<int32_t>(std::clamp(periods, double(INT32_MIN), double(INT32_MAX)));
        if (frame != colourCycleFrame)
        {
            colourCycleIndex = runtimeRand() % 8;
            colourCycleFrame = frame;
        }
        const uint8_t* c = CYCLE_COLOURS[colourCycleIndex];
        return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f};
    }
    return {float(colour[0].get(t)), float(colour[1].get(t)), float(colour[2].get(t)), 1.0f};
}

Vector3 Light::litColour(double t)
{
    const Color4f c = getColor(t);
    float i = float(intensity.get(t));
    if (Scene* s = scene ? scene->asScene() : nullptr)
        i *= float(s->globalLightIntensity.get(t));
    return Vector3{c.r, c.g, c.b} * i;
}

void Light::worldFrame(double t, Vector3* position, Vector3* direction)
{
    if (!m_frameValid || m_frameTime != t || !axisValid)
    {
        const Matrix m = getMatrix(t, true);
        m_worldPosition = row(m, 3);
        m_worldDirection = row(m, 2);
        m_frameTime = t;
        m_frameValid = true;
        m_viewValid = false;
    }
    *position = m_worldPosition;
    *direction = m_worldDirection;
}

void Light::updateKind()
{
    switch (lightType)
    {
    case LIGHT_DISTANT:
        d3dLight.type = gfx::LIGHT_DIRECTIONAL;
        break;
    case LIGHT_SPOT:
        d3dLight.type = gfx::LIGHT_SPOT;
        break;
    default:
        d3dLight.type = gfx::LIGHT_POINT;
        break;
    }
}

void Light::viewFrame(double t, const Matrix& view, Vector3* position, Vector3* direction)
{
    Vector3 worldPosition, forward;
    worldFrame(t, &worldPosition, &forward);
    // Bitwise: a view equal but for the sign of a zero only costs a recompute.
    if (!m_viewValid || std::memcmp(&m_frameView, &view, sizeof(Matrix)) != 0)
    {
        m_viewPosition = Vector3::transformCoord(worldPosition, view);
        m_viewDirection = Vector3::transformNormal(-forward, view);
        m_viewDirection.normalize();
        m_frameView = view;
        m_viewValid = true;
    }
    *position = m_viewPosition;
    *direction = m_viewDirection;
}

void Light::releaseDeviceObjects()
{
    if (lensFlare)
        lensFlare->releaseQueries();
    releaseShadowTargets();
}

void Light::restoreDeviceObjects()
{
    if (lensFlare)
        lensFlare->createQueries();
    if (d3dReady && castsShadowMap())
        createShadowTargets();
}

bool Light::castsShadowMap() const
{
    // Only the depth-texture path is drawn and sampled: without a
    // depth-texture format there are no shadow maps.
    return shadowType == SHADOW_MAP && engine && !engine->fixedFunction && engine->shadowDepthFormat != 0 &&
           shadowMapSize > 0;
}

void Light::createShadowTargets()
{
    releaseShadowTargets();
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    if (!device)
        return;
    const uint32_t size = uint32_t(shadowMapSize);
    // A missing target is skipped by the passes that use it.
    if (device->createTexture(size, size, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT,
                              &shadowTexture) == gfx::OK &&
        shadowTexture)
        shadowTexture->getSurfaceLevel(0, &shadowSurface);
    else
        shadowTexture = nullptr;
    if (device->createTexture(size, size, 1, gfx::USAGE_DEPTHSTENCIL, engine->shadowDepthFormat, gfx::POOL_DEFAULT,
                              &smDepth) == gfx::OK &&
        smDepth)
        smDepth->getSurfaceLevel(0, &shadowDepthSurface);
    else
        smDepth = nullptr;
}

void Light::releaseShadowTargets()
{
    releaseReference(shadowSurface);
    releaseReference(shadowDepthSurface);
    releaseReference(shadowTexture);
    releaseReference(smDepth);
}

void Light::fillD3DLight(SceneBase* scene)
{
    updateKind();
    if (d3dReady)
        return;
    d3dReady = true;
    Scene* owner = scene ? scene->asScene() : nullptr;
    if (lensFlareFlag && !lensFlare && engine)
        lensFlare = std::make_unique<LensFlare>(engine, this, owner);
    updateShadowBiasMatrix();
    if (castsShadowMap())
    {
        createShadowTargets();
        auto spot = std::make_unique<SpecialTexture>(engine, 3);
        spot->createSpot(float(intensity.get(0.0)), float(edgeAngle.get(0.0)), float(coneAngle.get(0.0)));
        texSpot = std::move(spot);
    }
}

bool Light::updateD3DLight(double t, Object* /*object*/)
{
    const Engine& renderer = renderEngine();
    if (!renderer.lighting || disabled)
        return false;
    const double i = intensity.get(t);
    if (i <= MIN_INTENSITY)
        return false;
    updateMatrix(t);
    m_frameValid = false;
    // The kind may have changed since the light was prepared.
    updateKind();

    const float boost = renderer.lightBoost ? 2.0f : 1.0f;
    const Vector3 c = litColour(t) * boost;
    const Vector3 none{0.0f, 0.0f, 0.0f};
    d3dLight.diffuse = colourValue(noDiffuse ? none : c);
    d3dLight.specular = colourValue(noSpecular ? none : c);

    Vector3 position, direction;
    worldFrame(t, &position, &direction);
    d3dLight.position = {position.x, position.y, position.z};
    d3dLight.direction = {direction.x, direction.y, direction.z};

    const double a = (double(c.x) + c.y + c.z) / 3.0;
    const double r = range.get(t);
    switch (falloffType)
    {
    case FALLOFF_NONE:
        d3dLight.range = NO_RANGE;
        d3dLight.attenuation0 = 1.0f;
        d3dLight.attenuation1 = 0.0f;
        d3dLight.attenuation2 = 0.0f;
        break;
    case FALLOFF_LINEAR:
        d3dLight.attenuation0 = 1.0f;
        d3dLight.attenuation1 = 0.0f;
        d3dLight.attenuation2 = 4.0f * reciprocal(r * r);
        d3dLight.range = static_cast<float>(std::sqrt(a) * r * (renderer.lightBoost ? 1.0 : 3.0));
        break;
    case FALLOFF_INVERSE_DISTANCE:
        d3dLight.attenuation0 = 0.0f;
        d3dLight.attenuation1 = reciprocal(r);
        d3dLight.attenuation2 = 0.0f;
        d3dLight.range = static_cast<float>(r * a * 36.0);
        break;
    case FALLOFF_INVERSE_SQUARE:
        d3dLight.attenuation0 = 0.0f;
        d3dLight.attenuation1 = 0.0f;
        d3dLight.attenuation2 = reciprocal(r * r);
        d3dLight.range = static_cast<float>(std::sqrt(a) * r * 6.0);
        break;
    default:
        break;
    }
    const double cone = coneAngle.get(t);
    d3dLight.theta = static_cast<float>(2.0 * (cone - edgeAngle.get(t)));
    d3dLight.phi = static_cast<float>(2.0 * cone);
    return true;
}

void Light::setShaderConstants(int32_t slot, double t)
{
    if (!engine || !engine->effectParameters || !engine->shaderStateFlags)
        return;
    EffectParameters& p = *engine->effectParameters;
    ShaderStateFlags& flags = *engine->shaderStateFlags;
    const Vector3 c = litColour(t);
    Vector3 viewPosition, direction;
    viewFrame(t, p.view, &viewPosition, &direction);
    if (slot < 0 || slot >= SHADER_SLOTS)
        return;

    int32_t code = 0;
    Vector3 attenuation{0.0f, 0.0f, 0.0f};
    const bool knownFalloff = shaderFalloff(falloffType, range.get(t), &code, &attenuation);
    switch (lightType)
    {
    case LIGHT_DISTANT:
        storeVector(p.distantLightColor, slot, c);
        storeVector(p.distantLightDir, slot, direction);
        break;
    case LIGHT_POINT:
        storeVector(p.pointLightColor, slot, c);
        storeVector(p.pointLightPos, slot, viewPosition);
        if (knownFalloff)
        {
            flags.pointLightFalloffType[slot] = code;
            storeVector(p.pointLightAttenuation, slot, attenuation);
        }
        break;
    case LIGHT_SPOT:
    {
        storeVector(p.spotLightColor, slot, c);
        storeVector(p.spotLightPos, slot, viewPosition);
        storeVector(p.spotLightDir, slot, direction);
        const double cone = coneAngle.get(t);
        const double edge = edgeAngle.get(t);
        if (cone != m_cosineCone || edge != m_cosineEdge)
        {
            m_cosineCone = cone;
            m_cosineEdge = edge;
            m_cosTheta = std::cos(cone - edge);
            m_cosPhi = std::cos(cone);
        }
        p.spotLightCosTheta[slot] = static_cast<float>(m_cosTheta);
        p.spotLightCosThetaMinusCosPhi[slot] = static_cast<float>(m_cosTheta - m_cosPhi);
        if (knownFalloff)
        {
            flags.spotLightFalloffType[slot] = code;
            storeVector(p.spotLightAttenuation, slot, attenuation);
        }
        break;
    }
    default:
        break;
    }
}

float Light::intensityForObject(Object* object, Mesh* mesh, double t)
{
    Vector3 position, direction;
    worldFrame(t, &position, &direction);
    const Vector3 p = Vector3::transformCoord(position, object->getInvMatrix(t, true));
    const double i = intensity.get(t);
    const double d = mesh ? mesh->distanceToBoundingSphere(p) : p.lengthOf();
    switch (falloffType)
    {
    case FALLOFF_LINEAR:
        return sortableWeight(std::max(0.0, 1.0 - d / range.get(t)) * i);
    case FALLOFF_INVERSE_DISTANCE:
        return sortableWeight(i / d);
    case FALLOFF_INVERSE_SQUARE:
        return sortableWeight(i / (d * d));
    default:
        return sortableWeight(i);
    }
}

float Light::prepareForObject(Object* object, Mesh* mesh, double t)
{
    const bool excluded =
        std::find(object->excludedLights.begin(), object->excludedLights.end(), id) != object->excludedLights.end();
    if (!renderEngine().lighting || disabled || intensity.get(t) <= MIN_INTENSITY || excluded)
    {
        reachesObject = false;
        return 0.0f;
    }
    Vector3 position, direction;
    worldFrame(t, &position, &direction);
    const Matrix toObject = object->getInvMatrix(t, true);
    objectLightPosition = Vector3::transformCoord(position, toObject);
    objectLightDirection = Vector3::transformNormal(direction, toObject);
    const float length = objectLightDirection.lengthOf();
    if (mesh && mesh->boundsValid && falloffType != FALLOFF_NONE)
    {
        const float d = (objectLightPosition - mesh->center).lengthOf() - mesh->radius;
        reachesObject = range.get(t) * length * 10.0 >= d;
    }
    else
    {
        reachesObject = true;
    }
    return length;
}

void Light::normalizeForObject(Object* object, Mesh* mesh, double t)
{
    const float length = prepareForObject(object, mesh, t);
    if (!(length > 0.0f) || !std::isfinite(length))
    {
        objectDistanceScale = 1.0f;
        return;
    }
    objectLightDirection *= 1.0f / length;
    objectDistanceScale = 1.0f / (length * length);
}

Color4f Light::shadeVertex(const Vector3& position, const Vector3& normal) const
{
    float f;
    if (lightType == LIGHT_DISTANT)
    {
        f = std::max(0.0f, -normal.dot(objectLightDirection));
    }
    else
    {
        const Vector3 v = objectLightPosition - position;
        const float q = v.dot(v) * objectDistanceScale;
        const float d = std::sqrt(q);
        // A vertex at the light itself has no direction to it.
        if (!(d > 0.0f))
            return {0.0f, 0.0f, 0.0f, 1.0f};
        f = std::max(0.0f, v.dot(normal) / d);
        if (falloffType != FALLOFF_NONE)
        {
            if (d > d3dLight.range)
                f = 0.0f;
            else if (const float a = d3dLight.attenuation0 + d3dLight.attenuation1 * d + d3dLight.attenuation2 * q;
                     a > 1.0f)
                f /= a;
        }
        if (lightType == LIGHT_SPOT)
        {
            const float s = std::max(0.0f, -v.dot(objectLightDirection) / d);
            const float inner = std::cos(d3dLight.theta * 0.5f);
            const float outer = std::cos(d3dLight.phi * 0.5f);
            if (s < inner)
                f = s < outer || !(inner > outer) ? 0.0f : f * (s - outer) / (inner - outer);
        }
    }
    const gfx::ColorValue& c = d3dLight.diffuse;
    return {c.r * f, c.g * f, c.b * f, 1.0f};
}
