#include "scene/Object.h"

#include "render/Engine.h"
#include "render/meshes/Mesh.h"
#include "scene/SceneBase.h"
#include "scene/effects/HVObject.h"
#include "sound/SoundChannel.h"

#include <algorithm>

namespace
{
// Inner and outer cone angle (all round) and the volume outside the cone.
constexpr float FULL_CIRCLE = 6.2831855f;
constexpr float OUTSIDE_VOLUME = -1000.0f;
}

Object::Object(SceneBase* scene, int32_t id) : PerspectiveNode(scene, TYPE_OBJECT, id)
{
    engine = scene ? scene->engine : nullptr;
    minNear = 0.01f;
}

Object::~Object() = default;

void Object::invalidate()
{
    Node::invalidate();
    if (Mesh* mesh = firstMesh())
        mesh->resetBounds();
}

void Object::buildMeshes()
{
    for (const LODLevel& level : lods)
        if (level.mesh)
            level.mesh->build(1);
}

void Object::addLOD(Mesh* mesh, float switchDistance)
{
    const auto at = std::find_if(lods.begin(), lods.end(),
                                 [switchDistance](const LODLevel& l) { return !(l.switchDistance < switchDistance); });
    lods.insert(at, LODLevel{mesh, switchDistance, true});
}

int32_t Object::layerIndex() const
{
    const Mesh* mesh = firstMesh();
    return mesh ? mesh->layerNumber : -1;
}

Mesh* Object::selectLOD(float distance) const
{
    // Levels whose mesh failed to load are not there for the choice.
    std::vector<const LODLevel*> levels;
    levels.reserve(lods.size());
    for (const LODLevel& level : lods)
        if (level.mesh)
            levels.push_back(&level);
    if (levels.empty())
        return nullptr;
    Mesh* result = levels.back()->mesh;
    if (levels.size() == 1)
        return result;
    const int32_t limit = renderEngine().lodLimit;
    int32_t steps = 0;
    for (size_t i = levels.size(); i-- > 0;)
    {
        if (steps >= limit || distance >= levels[i]->switchDistance)
            break;
        result = levels[i]->mesh;
        ++steps;
    }
    return result;
}

void Object::updateSound(double t)
{
    if (!sound)
        return;
    const Matrix m = getMatrix(t);
    const Vector3 position{m(3, 0), m(3, 1), m(3, 2)};
    Vector3 facing{m(2, 0), m(2, 1), m(2, 2)};
    facing.normalize();
    sound->set3DParameters(position, facing, {0.0f, 0.0f, 0.0f});
    sound->setCone(FULL_CIRCLE, FULL_CIRCLE, OUTSIDE_VOLUME);
    sound->setMinMaxDistance(float(scale[1].get(t)), float(scale[2].get(t)));
    sound->setVolume(float(scale[0].get(t)));
}

void Object::setHyperVoxels(std::unique_ptr<HVObject> renderer)
{
    hyperVoxels = std::move(renderer);
}
