#include "scene/Scene.h"

#include "foundation/Report.h"
#include "platform/gfx/Device.h"
#include "render/CameraRig.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/Mesh.h"
#include "scene/AntiPortal.h"
#include "scene/Light.h"
#include "scene/MirrorNode.h"
#include "scene/Object.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// The bend of a cylindrical view: h = angle × π / 360.
constexpr double HALF_ANGLE_PER_DEGREE = 0.008726646259971648;
constexpr float CYLINDRICAL_MIN_ANGLE = 0.0001f;
constexpr size_t DRAW_LIST_ROOM = 1000;
constexpr size_t OCCLUDER_ROOM = 100;
constexpr size_t LIGHT_LIST_ROOM = 200;
// Lights that light one object on the fixed-function pipeline.
constexpr size_t FIXED_FUNCTION_LIGHTS = 8;
constexpr int32_t FOG_LINEAR = 3;
// A depth range for a view that sees nothing: the farthest plane is at
// least this far, or ten times the scene's extent.
constexpr float EMPTY_VIEW_FAR = 1000.0f;

struct DrawRecord
{
    Object* object;
    float key;
    bool transparent;
};

struct WeightedLight
{
    int32_t index;
    Light* light;
    float weight;
};

uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Brings the view's base projection up to date: without a valid base, or
// when a depth range has been written into it, it is built again.
void refreshProjection(Node* view, double t)
{
    if (!view->projectionBaseValid || view->projectionValid)
    {
        view->updateProjection(t);
        view->projectionValid = false;
    }
}

// Counts scene renders in progress; work done once per frame asks for depth 1.
class RenderDepthScope
{
public:
    RenderDepthScope() { ++Scene::renderDepth; }
    ~RenderDepthScope() { --Scene::renderDepth; }
    RenderDepthScope(const RenderDepthScope&) = delete;
    RenderDepthScope& operator=(const RenderDepthScope&) = delete;
};

Color4f scaledAmbient(const Color4f& colour, float intensity)
{
    return {colour.r * intensity, colour.g * intensity, colour.b * intensity, 1.0f};
}
}

SceneBase* Scene::activeRig() const
{
    if (!engine || !engine->interaction)
        return nullptr;
    auto* rig = dynamic_cast<SceneBase*>(engine->interaction.get());
    return rig && rig->active ? rig : nullptr;
}

void Scene::render(double t, Node* view)
{
    if (!engine || !view)
        return;
    RenderDepthScope depth;
    gfx::Device* device = engine->d3ddevice;
    invalidateNodes(view);
    if (renderDepth == 1 && engine->interaction && engine->interactionScene == this &&
        engine->interaction->collideAndPick(this, t))
        invalidateNodes(view);

    if (engine->fog)
        setupFog();
    else
    {
        *engine->shaderStateFlags->isFogEnabled = 0;
        if (device)
            device->setRenderState(gfx::RS_FOGENABLE, 0);
    }
    // The maps do not depend on the view: they are drawn once, at the
    // outermost render. A reflection is drawn under its mirror's clip plane
    // and stencil, which would cut the maps the rest of the frame samples.
    if (renderDepth == 1 && !engine->fixedFunction)
        renderShadowMaps(t);

    const bool perspective = !view->isOrthographic();
    if (device)
    {
        device->setRenderState(gfx::RS_FILLMODE, engine->wireframe ? gfx::FILL_WIREFRAME : gfx::FILL_SOLID);
        device->setRenderState(gfx::RS_ZENABLE, 1);
        device->setRenderState(gfx::RS_COLORWRITEENABLE, engine->colourWriteMask);
        if (engine->fixedFunction)
            device->setRenderState(gfx::RS_LOCALVIEWER, perspective ? 1 : 0);
    }
    if (!engine->fixedFunction)
        *engine->shaderStateFlags->isLocalViewer = perspective ? 1 : 0;

    engine->effectParameters->setView(view->getInvMatrix(t, true));
    engine->effectParameters->matricesCurrent = false;

    if (engine->fixedFunction)
        setupFixedFunctionLights(t);
    else if (device)
        device->setRenderState(gfx::RS_LIGHTING, 0);

    std::vector<AntiPortal*> frameOccluders;
    drawVisibleObjects(view, &frameOccluders, t);
    renderLensFlares(view, &frameOccluders, t);
    if (renderDepth == 1)
        updateParticles(view, t);
}

void Scene::setupFog()
{
    const int32_t on = fogType == FOG_LINEAR ? 1 : 0;
    *engine->shaderStateFlags->isFogEnabled = on;
    gfx::Device* device = engine->d3ddevice;
    if (on)
    {
        if (device)
        {
            device->setRenderState(gfx::RS_FOGTABLEMODE, fogType);
            device->setRenderState(gfx::RS_FOGCOLOR, fogColour.toARGB());
            device->setRenderState(gfx::RS_FOGSTART, floatBits(fogStart));
            device->setRenderState(gfx::RS_FOGEND, floatBits(fogEnd));
        }
        clearColour = fogColour;
    }
    if (device)
        device->setRenderState(gfx::RS_FOGENABLE, uint32_t(on));
}

void Scene::setupFixedFunctionLights(double t)
{
    gfx::Device* device = engine->d3ddevice;
    // The ambient light follows the frame's time.
    const float ambient = float(ambientIntensity.get(t));
    if (device)
    {
        device->setRenderState(gfx::RS_LIGHTING, 1);
        device->setRenderState(gfx::RS_AMBIENT, scaledAmbient(ambientColour, ambient).toARGB());
    }

    size_t k = 0;
    for (const auto& light : lights)
    {
        if (!light || !light->isOn())
            continue;
        // A light with a clock of its own shows its clock's time, which
        // only its own matrix updates advance.
        const double lightTime = light->clockEnabled ? double(light->clockTime) : t;
        if (!light->updateD3DLight(lightTime, nullptr))
            continue;
        if (device)
            device->setLight(uint32_t(k), light->d3dLight);
        if (k < enabledLights.size())
            enabledLights[k] = light.get();
        else
            enabledLights.push_back(light.get());
        ++k;
    }
    for (size_t i = k; i < enabledLights.size(); ++i)
        if (device)
            device->lightEnable(uint32_t(i), false);
    enabledLights.resize(k);
}

void Scene::drawVisibleObjects(Node* view, std::vector<AntiPortal*>* frameOccluders, double t)
{
    gfx::Device* device = engine->d3ddevice;
    refreshProjection(view, t);
    const Matrix viewToClip = view->getInvMatrix(t, true) * view->projection;

    if (renderDepth <= 1 && frameOccluders)
    {
        frameOccluders->reserve(OCCLUDER_ROOM);
        for (AntiPortal* occluder : occluders)
        {
            Mesh* mesh = occluder ? occluder->firstMesh() : nullptr;
            if (!mesh)
                continue;
            const Matrix m = occluder->getMatrix(t) * viewToClip;
            Vector4 corners[8];
            mesh->transformBounds(m, corners);
            if (!view->isBoxClipped(corners) && occluder->buildVolume(m))
                frameOccluders->push_back(occluder);
        }
    }

    if (device)
    {
        const Viewport* v = view->getViewport();
        device->setViewport({v->x, v->y, v->width, v->height, v->minZ, v->maxZ});
    }

    // The bend belongs to the camera's picture: a shadow map is drawn
    // through the light's plain projection, the one its lookups use.
    const bool cylindrical = !engine->fixedFunction && engine->shadowPassMode == 0 &&
                             engine->cylindricalAngle > CYLINDRICAL_MIN_ANGLE;
    const double h = engine->cylindricalAngle * HALF_ANGLE_PER_DEGREE;
    const float bendScale = cylindrical ? float(std::tan(h)) : 1.0f;
    Matrix cylindricalViewToClip = viewToClip;
    if (cylindrical)
        for (int r = 0; r < 4; ++r)
            cylindricalViewToClip(r, 0) *= bendScale;

    float nearest = FLT_MAX;
    float farthest = -FLT_MAX;
    // Neither the box test nor the projection cuts by distance: the depth
    // range is fitted to what is seen.
    view->maxFar = FLT_MAX;

    std::vector<DrawRecord> drawList;
    drawList.reserve(DRAW_LIST_ROOM);
    const std::vector<AntiPortal*> noOccluders;
    const std::vector<AntiPortal*>& hiding = frameOccluders ? *frameOccluders : noOccluders;

    auto consider = [&](Object* object) {
        if (!object)
            return;
        object->updateSound(t);
        Mesh* mesh = object->firstMesh();
        if (!mesh || (mesh->mirrorView && static_cast<Node*>(mesh->mirrorView) == view) ||
            (object->hidden && !engine->showHiddenObjects))
            return;
        reportAssert(mesh->boundsValid && "objects without bounding boxes are not supported anymore");
        const Matrix m = object->getMatrix(t) * cylindricalViewToClip;
        Vector4 corners[8];
        mesh->transformBounds(m, corners);
        if (cylindrical)
        {
            const float invH = float(1.0 / h);
            for (Vector4& c : corners)
            {
                float r = std::sqrt(c.x * c.x + c.w * c.w);
                if (c.w < 0.0f)
                    r = -r;
                c.x = std::atan(c.x / c.w) * r * invH;
                c.w = r;
            }
        }
        if (view->isBoxClipped(corners))
            return;
        if (!object->hidden && !hiding.empty())
        {
            // The bend moves every vertex alike, so what hides what is
            // decided in the unbent view the occluders' volumes are built in.
            Vector4 unbent[8];
            if (cylindrical)
                mesh->transformBounds(object->getMatrix(t) * viewToClip, unbent);
            const Vector4* box = cylindrical ? unbent : corners;
            for (const AntiPortal* occluder : hiding)
                if (occluder->occludesBox(box))
                    return;
        }
        float zmin = corners[0].z, zmax = corners[0].z;
        for (int c = 1; c < 8; ++c)
        {
            zmin = std::min(zmin, corners[c].z);
            zmax = std::max(zmax, corners[c].z);
        }
        nearest = std::min(nearest, zmin);
        farthest = std::max(farthest, zmax);
        const bool transparent = mesh->hasTransparency;
        drawList.push_back({object, transparent ? -zmax : zmax, transparent});
    };

    if (SceneBase* rig = activeRig())
        for (auto it = rig->objects.rbegin(); it != rig->objects.rend(); ++it)
            consider(it->get());
    for (const auto& object : objects)
        consider(object.get());

    // Opaque near to far, then transparent far to near.
    std::sort(drawList.begin(), drawList.end(), [](const DrawRecord& a, const DrawRecord& b) {
        if (a.transparent != b.transparent)
            return !a.transparent;
        return a.key < b.key;
    });

    // A lens flare's depth test must see its light: the light point widens
    // the range.
    if (engine->lensFlares)
        for (const auto& light : lights)
        {
            if (!light || !light->lensFlareFlag)
                continue;
            const Matrix world = light->getMatrix(t);
            const Vector4 p = Vector3::transform({world(3, 0), world(3, 1), world(3, 2)}, viewToClip);
            if (!view->isPointClipped(p))
            {
                nearest = std::min(nearest, p.z);
                farthest = std::max(farthest, p.z);
            }
        }

    // Nothing seen leaves no range to fit: a finite one keeps the
    // projection finite.
    if (!(nearest <= farthest))
    {
        const PerspectiveNode* perspective = dynamic_cast<const PerspectiveNode*>(view);
        nearest = perspective ? perspective->minNear : 0.0f;
        farthest = std::max(EMPTY_VIEW_FAR, 10.0f * extent);
    }
    view->sceneNear = nearest;
    view->sceneFar = farthest;
    Matrix projection = *view->getProjection(t, nearest, farthest);
    *engine->shaderStateFlags->isCylindricalViewer = cylindrical ? 1 : 0;
    if (cylindrical)
    {
        for (int r = 0; r < 4; ++r)
            projection(r, 0) *= bendScale;
        *engine->effectParameters->cylindricalScale = float(1.0 / h);
    }
    engine->effectParameters->setProjection(projection);
    engine->effectParameters->matricesCurrent = false;

    for (const DrawRecord& record : drawList)
    {
        selectLights(view, record.object, t);
        prepareObjectSurfaces(record.object, t);
        record.object->render(t, view);
    }
}

void Scene::selectLights(Node* view, Object* object, double t)
{
    gfx::Device* device = engine->d3ddevice;
    Mesh* mesh = object->firstMesh();
    // One list for every object: selection never nests (reflections render
    // after it), and a fresh list per object cost an allocation each.
    static std::vector<WeightedLight> weights;
    weights.clear();
    weights.reserve(LIGHT_LIST_ROOM);

    auto weigh = [&](int32_t index, Light* light) {
        if (light)
        {
            light->prepareForObject(object, mesh, t);
            if (light->isOn() && light->reachesObject)
            {
                weights.push_back({index, light, light->intensityForObject(object, mesh, t)});
                return;
            }
        }
        if (device)
            device->lightEnable(uint32_t(index), false);
    };
    if (engine->fixedFunction)
        for (size_t i = 0; i < enabledLights.size(); ++i)
            weigh(int32_t(i), enabledLights[i]);
    else
        for (size_t i = 0; i < lights.size(); ++i)
            if (lights[i])
                weigh(int32_t(i), lights[i].get());

    std::stable_sort(weights.begin(), weights.end(),
                     [](const WeightedLight& a, const WeightedLight& b) { return a.weight > b.weight; });

    if (engine->fixedFunction)
    {
        if (device)
            for (size_t i = 0; i < weights.size(); ++i)
                device->lightEnable(uint32_t(weights[i].index), i < FIXED_FUNCTION_LIGHTS);
    }
    else
    {
        int32_t counters[3] = {0, 0, 0};
        for (const WeightedLight& w : weights)
        {
            const int32_t kind = w.light->lightType;
            if (kind < Light::LIGHT_DISTANT || kind > Light::LIGHT_SPOT)
                continue;
            w.light->setShaderConstants(counters[kind], t);
            counters[kind] += 1;
        }
        ShaderStateFlags& flags = *engine->shaderStateFlags;
        *flags.numActiveDistantLights = std::min(counters[Light::LIGHT_DISTANT], Light::SHADER_SLOTS);
        *flags.numActivePointLights = std::min(counters[Light::LIGHT_POINT], Light::SHADER_SLOTS);
        *flags.numActiveSpotLights = std::min(counters[Light::LIGHT_SPOT], Light::SHADER_SLOTS);
    }

    // Surfaces sample only the shadow light's map: its matrix alone is
    // written, on both pipelines, when it lights the object.
    const int32_t shadowIndex = engine->shadowLightIndex;
    Light* shadowLight = shadowIndex >= 0 && size_t(shadowIndex) < lights.size() ? lights[size_t(shadowIndex)].get()
                                                                                    : nullptr;
    if (shadowLight && engine->shadowPassMode == 0 && (object->shadowOptions & Object::RECEIVES_SHADOWS) &&
        shadowLight->lightType == Light::LIGHT_SPOT && shadowLight->shadowType == Light::SHADOW_MAP &&
        std::any_of(weights.begin(), weights.end(), [&](const WeightedLight& w) { return w.light == shadowLight; }))
        writeShadowMatrix(view, shadowLight, t);

    const Color4f ambient = scaledAmbient(ambientColour, float(ambientIntensity.get(t)));
    float* ambientColor = engine->effectParameters->ambientLightColor;
    ambientColor[0] = ambient.r;
    ambientColor[1] = ambient.g;
    ambientColor[2] = ambient.b;
}

void Scene::writeShadowMatrix(Node* view, Light* light, double t)
{
    // View space → world → the light's view → its projection → the map.
    Matrix m = view->getMatrix(t, true) * light->worldToImage(t);
    Matrix transposed;
    matrixTranspose(&transposed, m);
    std::memcpy(engine->effectParameters->matWorldLightviewLightprojShadowbias, transposed.m, sizeof transposed.m);
}

void Scene::prepareObjectSurfaces(Object* object, double t)
{
    Mesh* mesh = object->firstMesh();
    LWObjectFile* file = mesh ? mesh->owner : nullptr;
    if (!file)
        return;
    Light* shadowLight = nullptr;
    const int32_t shadowIndex = engine->shadowLightIndex;
    if (shadowIndex >= 0 && size_t(shadowIndex) < lights.size())
        shadowLight = lights[size_t(shadowIndex)].get();
    const bool shadowed = shadowLight && (object->shadowOptions & Object::RECEIVES_SHADOWS) &&
                          shadowLight->lightType == Light::LIGHT_SPOT && shadowLight->castsShadowMap();
    for (Surface* surface : file->surfaces)
    {
        if (!surface)
            continue;
        if (surface->reflectivity.get(t) != 0.0)
            surface->reflectionScene = this;
        if (engine->shadowPassMode != 0)
            continue;
        *engine->shaderStateFlags->numShadows = shadowed ? 1 : 0;
        surface->spotLight = shadowed ? shadowLight : nullptr;
    }
}
