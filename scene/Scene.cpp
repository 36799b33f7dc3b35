#include "scene/Scene.h"

#include "foundation/LoadingProgress.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Surface.h"
#include "render/Engine.h"
#include "render/meshes/LWObjectFile.h"
#include "render/Surface.h"
#include "render/textures/Texture.h"
#include "scene/AntiPortal.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "render/meshes/PolyMesh.h"
#include "scene/ContentLoader.h"
#include "scene/Meta.h"
#include "sound/SoundDevice.h"

#include <algorithm>
#include <cmath>

int32_t Scene::renderDepth = 0;
std::vector<Light*> Scene::enabledLights;

namespace
{
template <typename T>
void eraseNode(std::vector<T*>& list, const Node* node)
{
    list.erase(std::remove_if(list.begin(), list.end(), [node](const T* entry) { return entry == node; }),
               list.end());
}

template <typename T>
void eraseOwnedBy(std::vector<std::unique_ptr<T>>& effects, const Node* owner)
{
    effects.erase(std::remove_if(effects.begin(), effects.end(),
                                 [owner](const std::unique_ptr<T>& e) { return e && e->owner == owner; }),
                  effects.end());
}

// Takes node i out of its list: the ids behind it move down by one.
template <typename T>
std::unique_ptr<T> takeOut(std::vector<std::unique_ptr<T>>& list, size_t i)
{
    for (size_t j = i + 1; j < list.size(); ++j)
        if (list[j])
            list[j]->id -= 1;
    std::unique_ptr<T> node = std::move(list[i]);
    list.erase(list.begin() + std::ptrdiff_t(i));
    return node;
}

void dropLinks(Node* n, const Node* node)
{
    if (n->parent == node)
        n->parent = nullptr;
    if (n->target == node)
        n->target = nullptr;
}

template <typename T>
void dropLinksTo(const std::vector<std::unique_ptr<T>>& list, const Node* node)
{
    for (const auto& entry : list)
    {
        if (Node* n = dynamic_cast<Node*>(entry.get()))
            dropLinks(n, node);
    }
}
}

Scene::Scene(Meta* meta) : SceneBase(meta ? meta->engine : nullptr), meta(meta)
{
}

Scene::~Scene()
{
    particles.emitters.clear();
    particles.forces.clear();
    dropTexture(background);
    dropTexture(renderTargetTexture);
    dropTexture(crossFadeTextures[0]);
    dropTexture(crossFadeTextures[1]);
    setRenderTarget(nullptr, nullptr);
    occluders.clear();
    cameraTarget = nullptr;
    // The sound device keeps every channel it makes: the objects' sounds
    // would otherwise stay (and play silently) after the scene is freed.
    if (engine && engine->soundDevice)
        for (const auto& object : objects)
            if (object && object->sound)
                engine->soundDevice->destroyChannel(object->sound);
}

Camera* Scene::addCamera(bool makeCurrent)
{
    auto camera = std::make_unique<Camera>(this, int32_t(cameras.size()));
    camera->engine = engine;
    Camera* added = camera.get();
    cameras.push_back(std::move(camera));
    if (makeCurrent)
        currentCamera = added;
    return added;
}

Light* Scene::addLight()
{
    lights.push_back(std::make_unique<Light>(this, int32_t(lights.size())));
    return lights.back().get();
}

Object* Scene::addObject()
{
    objects.push_back(std::make_unique<Object>(this, int32_t(objects.size())));
    return objects.back().get();
}

AntiPortal* Scene::addOccluder()
{
    auto occluder = std::make_unique<AntiPortal>(this, int32_t(objects.size()));
    AntiPortal* added = occluder.get();
    objects.push_back(std::move(occluder));
    occluders.push_back(added);
    return added;
}

bool Scene::selectCamera(uint32_t i)
{
    if (i >= cameras.size())
        return false;
    currentCamera = cameras[i].get();
    currentCameraIndex = int32_t(i);
    return true;
}

void Scene::removeCamera(uint32_t i)
{
    if (i >= cameras.size())
        return;
    const bool wasCurrent = cameras[i].get() == currentCamera;
    unlink(cameras[i].get());
    const std::unique_ptr<Camera> camera = takeOut(cameras, i);
    if (wasCurrent)
    {
        currentCamera = cameras.empty() ? nullptr : cameras.front().get();
        currentCameraIndex = 0;
    }
    else if (int32_t(i) < currentCameraIndex)
    {
        currentCameraIndex -= 1;
    }
}

void Scene::removeLight(uint32_t i)
{
    if (i >= lights.size())
        return;
    Light* light = lights[i].get();
    unlink(light);
    if (meta)
        for (const auto& surface : meta->surfaces)
            if (surface && surface->spotLight == light)
                surface->spotLight = nullptr;
    // Exclusion lists name lights by index: they follow the renumbering.
    const int32_t removed = int32_t(i);
    for (const auto& object : objects)
    {
        if (!object)
            continue;
        std::vector<int32_t>& excluded = object->excludedLights;
        excluded.erase(std::remove(excluded.begin(), excluded.end(), removed), excluded.end());
        for (int32_t& index : excluded)
            if (index > removed)
                index -= 1;
    }
    takeOut(lights, i);
}

void Scene::removeObject(uint32_t i)
{
    if (i >= objects.size())
        return;
    unlink(objects[i].get());
    takeOut(objects, i);
}

void Scene::unlink(Node* node)
{
    if (!node)
        return;
    dropLinksTo(cameras, node);
    dropLinksTo(objects, node);
    dropLinksTo(lights, node);
    // Bones hang from their object; they live in the object's meshes.
    for (const auto& object : objects)
    {
        if (!object)
            continue;
        for (const LODLevel& level : object->lods)
        {
            PolyMesh* mesh = level.mesh ? level.mesh->asPolyMesh() : nullptr;
            if (mesh)
                dropLinksTo(mesh->bones, node);
        }
    }
    eraseNode(occluders, node);
    if (cameraTarget == node)
        cameraTarget = nullptr;
    eraseOwnedBy(particles.emitters, node);
    eraseOwnedBy(particles.forces, node);
    for (Light*& enabled : enabledLights)
        if (enabled == node)
            enabled = nullptr;
}

bool Scene::metaHolds(const Texture* texture) const
{
    if (!meta)
        return false;
    return std::any_of(meta->textures.begin(), meta->textures.end(),
                       [texture](const std::unique_ptr<Texture>& t) { return t.get() == texture; });
}

void Scene::dropTexture(Texture*& slot)
{
    Texture* texture = slot;
    slot = nullptr;
    if (!texture || metaHolds(texture))
        return;
    const Texture* others[] = {background, renderTargetTexture, crossFadeTextures[0], crossFadeTextures[1]};
    if (std::find(std::begin(others), std::end(others), texture) == std::end(others))
        delete texture;
}

void Scene::setBackground(Texture* texture)
{
    if (texture == background)
        return;
    Texture* old = background;
    background = texture;
    dropTexture(old);
}

void Scene::forgetMetaTextures()
{
    for (Texture** slot : {&background, &renderTargetTexture, &crossFadeTextures[0], &crossFadeTextures[1]})
        if (metaHolds(*slot))
            *slot = nullptr;
}

void Scene::setRenderTarget(gfx::Surface* colour, gfx::Surface* depth)
{
    if (renderTarget)
        renderTarget->release();
    if (renderTargetDepth)
        renderTargetDepth->release();
    renderTarget = colour;
    renderTargetDepth = depth;
}

Object* Scene::loadObjectLayer(File* source, const std::string& fileName, int32_t layer,
                               const std::string& objectName)
{
    ContentLoader* loader = contentLoader();
    Mesh* mesh = loader ? loader->loadObjectLayerByNumber(*this, source, fileName, layer) : nullptr;
    if (!mesh)
        return nullptr;
    if (mesh->owner)
        mesh->owner->loadTextures(true);
    mesh->build(1);
    Object* object = addObject();
    object->engine = engine;
    object->name = objectName;
    object->addLOD(mesh, 0.0f);
    return object;
}

LWObjectFile* Scene::loadObject(File* source, const std::string& fileName, const std::string& objectName)
{
    ContentLoader* loader = contentLoader();
    LWObjectFile* file = loader ? loader->openObjectFile(*this, source, fileName) : nullptr;
    if (!file)
        return nullptr;
    file->loadTextures(true);
    for (const auto& layer : file->layers)
    {
        if (!layer)
            continue;
        layer->build(1);
        Object* object = addObject();
        object->engine = engine;
        object->name = objectName;
        object->addLOD(layer.get(), 0.0f);
    }
    return file;
}

void Scene::assignObjectLayer(File* source, const std::string& fileName, int32_t layer, uint32_t objectIndex,
                              const std::string& objectName)
{
    if (objectIndex >= objects.size() || !objects[objectIndex])
        return;
    ContentLoader* loader = contentLoader();
    Mesh* mesh = loader ? loader->loadObjectLayerByNumber(*this, source, fileName, layer) : nullptr;
    if (!mesh)
        return;
    if (mesh->owner)
        mesh->owner->loadTextures(true);
    mesh->build(1);
    Object& object = *objects[objectIndex];
    object.name = objectName;
    object.addLOD(mesh, 0.0f);
}

void Scene::prepare(float progressBase, float progressSpan, LoadingProgress* screen)
{
    const bool firstTime = !prepared;
    prepared = true;
    if (firstTime)
        for (const auto& light : lights)
            if (light)
                light->fillD3DLight(this);

    const size_t n = objects.size();
    for (size_t i = 0; i < n; ++i)
    {
        if (screen)
            screen->update(progressBase + float(i) * progressSpan / float(n));
        Object* object = objects[i].get();
        if (firstTime && object && object->firstMesh())
            object->buildMeshes();
    }
    if (firstTime && background)
        background->load();

    // The box around every object with a mesh at the first frame.
    const double t = framesPerSecond != 0.0 ? firstFrame / framesPerSecond : 0.0;
    bool any = false;
    Vector3 lo{0.0f, 0.0f, 0.0f}, hi{0.0f, 0.0f, 0.0f};
    for (const auto& object : objects)
    {
        Mesh* mesh = object ? object->firstMesh() : nullptr;
        if (!mesh)
            continue;
        const Matrix world = object->getMatrix(t);
        for (const Vector3& corner : mesh->corners)
        {
            const Vector3 p = Vector3::transformCoord(corner, world);
            if (!any)
            {
                lo = hi = p;
                any = true;
            }
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
    }
    extent = any ? (hi - lo).lengthOf() : 0.0f;
    if (!std::isfinite(extent))
        extent = 0.0f;

    // The first frame is cleared to the fog colour, not black.
    if (fogType == 3 && engine && engine->fog)
        clearColour = fogColour;
    invalidateNodes(nullptr);
}

void Scene::releaseDeviceObjects()
{
    for (const auto& object : objects)
        if (object)
            object->releaseDeviceObjects();
    for (const auto& light : lights)
        if (light)
            light->releaseDeviceObjects();
    for (const auto& camera : cameras)
        if (camera)
            camera->releaseDeviceObjects();
}

void Scene::restoreDeviceObjects()
{
    for (const auto& object : objects)
        if (object)
            object->restoreDeviceObjects();
    for (const auto& light : lights)
        if (light)
            light->restoreDeviceObjects();
    for (const auto& camera : cameras)
        if (camera)
            camera->restoreDeviceObjects();
}

void Scene::disableLights()
{
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    if (device)
        for (size_t i = 0; i < enabledLights.size(); ++i)
            device->lightEnable(uint32_t(i), false);
    enabledLights.clear();
    active = false;
}
