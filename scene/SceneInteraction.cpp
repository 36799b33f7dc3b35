/*
 * Moves a camera rig through a scene and lets it carry objects. storeCameraState records the rig's
 * local positions and the camera's world position; turns and moves then change the nodes, and
 * collideAndPick judges the result by sweeping between the camera's new and recorded places. While
 * an object is picked, turns go to the ghost and moves to both, and drag copies the ghost's
 * transform to the object unless an overlap is reported. After a change the rig's caches are
 * dropped together, because the camera's matrix depends on the pivot's.
 */
#include "scene/SceneInteraction.h"

#include "scene/GhostObject.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cfloat>

namespace
{
// A move shorter than this is no move: the collision test is skipped.
constexpr float MIN_MOVE = 1e-6f;

Vector3 translationOf(const Matrix& m)
{
    return {m.m[12], m.m[13], m.m[14]};
}

// Row `row` of the matrix's 3 × 3 part, normalised (a zero row stays zero).
Vector3 unitRow(const Matrix& m, int row)
{
    Vector3 v{m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]};
    v.normalize();
    return v;
}

// A point on a face is outside, so a box with no thickness holds nothing.
bool strictlyInside(const Vector3& p, const Vector3& lo, const Vector3& hi)
{
    return p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z;
}

// Compares addresses only, so it can be asked about an object that has already been deleted.
bool holds(const Scene& scene, const Object* object)
{
    return std::any_of(scene.objects.begin(), scene.objects.end(),
                       [object](const std::unique_ptr<Object>& o) { return o.get() == object; });
}
}

Engine::SceneInteraction::SceneInteraction(Engine* engine) : SceneBase(engine)
{
    cameras.push_back(std::make_unique<Camera>(this, 0));
    // pivot() and ghost() index this list, so the pivot must be entry 0 and the ghost entry 1.
    objects.push_back(std::make_unique<Object>(this, 0));
    objects.push_back(std::make_unique<GhostObject>(this, 1));
    camera().engine = engine;
    camera().parent = &pivot();
    m_cross = std::make_unique<CrossWiresMesh>(engine, nullptr);
    m_cross->build(1);
    pivot().addLOD(m_cross.get(), 0.0f);
    picked = &ghost();
    // A collision before the first recorded frame puts the rig back where
    // it starts, not at the origin.
    storeCameraState(0.0, false);
}

Engine::SceneInteraction::~SceneInteraction()
{
    // Members are destroyed before the base class's node lists, so the pivot would otherwise
    // outlive the mesh its list points at.
    pivot().lods.clear();
    m_cross.reset();
}

void Engine::SceneInteraction::setUserCamera(bool on)
{
    currentCamera = on ? &camera() : nullptr;
    active = on;
    if (!on)
    {
        picked = &ghost();
        dragging = false;
    }
}

void Engine::SceneInteraction::invalidateNodes()
{
    pivot().invalidate();
    ghost().invalidate();
    camera().invalidate();
}

void Engine::SceneInteraction::storeCameraState(double t, bool isDragging)
{
    invalidateNodes();
    savedCameraPosition = camera().getPosition(t);
    savedPivotPosition = pivot().getPosition(t);
    savedGhostPosition = ghost().getPosition(t);
    savedPivotRotation = pivot().updateControllers(t);
    // collide needs this one in world space for its sweep; the values above go straight back into
    // the nodes' setters.
    savedCameraWorld = translationOf(camera().getMatrix(t));
    dragging = isDragging;
    if (picked && !dragging)
        picked = &ghost();
}

void Engine::SceneInteraction::turnNode(Node& node, float dHeading, float dPitch, float dBank, double t)
{
    // The controller step gives (−pitch, heading, −bank).
    const Vector3 r = node.updateControllers(t);
    // Pitch is stored negated: from x = −0.3, a dPitch of 0.1 gives −0.4, a pitch of 0.4.
    node.setRotation({r.x - dPitch, r.y + dHeading, r.z - dBank}, true);
    node.invalidate();
}

void Engine::SceneInteraction::turn(float dHeading, float dPitch, float dBank, double t)
{
    Node& node = picked && picked != &ghost() ? static_cast<Node&>(ghost()) : pivot();
    turnNode(node, dHeading, dPitch, dBank, t);
    invalidateNodes();
}

void Engine::SceneInteraction::turnCamera(float dHeading, float dPitch, float dBank, double t)
{
    if (!currentCamera)
        return;
    turnNode(*currentCamera, dHeading, dPitch, dBank, t);
    invalidateNodes();
}

void Engine::SceneInteraction::dollyCamera(float delta, double t)
{
    Camera& cam = camera();
    const Vector3 p = cam.getPosition(t);
    // The camera stays behind the pivot.
    cam.setPosition({p.x, p.y, std::min(0.0f, p.z + delta)});
    invalidateNodes();
}

void Engine::SceneInteraction::movePivot(double t, float dx, float dy, float dz)
{
    const Matrix m = pivot().getMatrix(t);
    // The step follows the pivot's own axes; unit rows keep its length free of any scale in the
    // matrix.
    const Vector3 delta = unitRow(m, 0) * dx + unitRow(m, 1) * dy + unitRow(m, 2) * dz;
    pivot().translate(delta);
    if (picked && picked != &ghost())
    {
        // delta is in world space, but the object's position is relative to its parent.
        // transformNormal leaves out the parent's translation, as a direction needs.
        const Vector3 local = picked->parent ? Vector3::transformNormal(delta, picked->parent->getInvMatrix(t)) : delta;
        picked->translate(local);
        picked->invalidate();
        // The ghost is where the drag puts the object: it moves along, or
        // the next frame's drag would copy the old place back.
        ghost().translate(local);
    }
    invalidateNodes();
}

bool Engine::SceneInteraction::collideAndPick(Scene* target, double t)
{
    if (!target)
        return false;
    Scene& scene = *target;
    bool changed = false;
    collide(scene, t, &changed);
    // An object of another scene is let go: that scene may be gone.
    if (picked != &ghost() && !holds(scene, picked))
        picked = &ghost();
    if (picking)
    {
        // A held object is kept: a smaller box reached during a drag does not take over.
        if (picked == &ghost())
            pick(scene, t);
        if (picked != &ghost() && holds(scene, picked))
        {
            drag(scene, t, &changed);
            return changed;
        }
    }
    ghost().lods.clear();
    ghost().parent = nullptr;
    ghost().target = nullptr;
    return changed;
}

void Engine::SceneInteraction::collide(Scene& scene, double t, bool* changed)
{
    CollisionObject* collision = scene.meta ? scene.meta->auxiliary() : nullptr;
    if (!currentCamera || !collision || !engine || !engine->collision)
        return;
    const Vector3 p = translationOf(camera().getMatrix(t));
    // Points back from the new place: saved x = 10 and new x = 4 give direction +1 and length 6.
    Vector3 d = savedCameraWorld - p;
    const float length = d.normalize();
    if (!(length > MIN_MOVE) || !collision->sweep(p, d, length, t))
        return;
    camera().setPosition(savedCameraPosition);
    pivot().setPosition(savedPivotPosition);
    ghost().setPosition(savedGhostPosition);
    pivot().setRotation(savedPivotRotation, false);
    invalidateNodes();
    *changed = true;
}

void Engine::SceneInteraction::pick(Scene& scene, double t)
{
    const Vector3 w = translationOf(pivot().getMatrix(t));
    float best = FLT_MAX;
    for (const std::unique_ptr<Object>& object : scene.objects)
    {
        const Mesh* mesh = object ? object->firstMesh() : nullptr;
        if (!mesh)
            continue;
        const Vector3& lo = mesh->corners[0];
        const Vector3& hi = mesh->corners[7];
        const float size = (hi - lo).lengthOf();
        // Only a smaller box wins: on a tie the earlier object stays.
        if (!(size < best))
            continue;
        // Moving the pivot's position into the object's space lets a turned box be tested against
        // its plain local corners. Of two boxes around it with diagonals 10 and 4, the second
        // wins.
        if (!strictlyInside(Vector3::transformCoord(w, object->getInvMatrix(t)), lo, hi))
            continue;
        picked = object.get();
        best = size;
    }
    if (picked != &ghost())
    {
        // The drag then starts from where the object already stands.
        ghost().copyTransform(*picked, t);
        ghost().invalidate();
    }
}

void Engine::SceneInteraction::drag(Scene& scene, double t, bool* changed)
{
    Object& object = *picked;
    if (dragging)
    {
        CollisionObject* collision = scene.meta ? scene.meta->auxiliary() : nullptr;
        // When blocked, the ghost's transform is not copied this frame, but the ghost keeps it, so
        // a later frame can still apply it.
        const bool blocked = collision && engine && engine->collision && collision->overlap(ghost(), object, scene, t);
        if (!blocked)
        {
            object.copyTransform(ghost(), t);
            object.invalidate();
            *changed = true;
        }
    }
    // The ghost is drawn exactly where the picked object is.
    ghost().lods.clear();
    if (Mesh* mesh = object.firstMesh())
        ghost().addLOD(mesh, 0.0f);
    // With the same parent, the ghost's local transform means the same place as the object's.
    ghost().parent = object.parent;
    ghost().target = object.target;
    ghost().invalidate();
}

Engine::SceneInteraction* installSceneInteraction(Engine& engine)
{
    auto rig = std::make_unique<Engine::SceneInteraction>(&engine);
    Engine::SceneInteraction* installed = rig.get();
    engine.interaction = std::move(rig);
    return installed;
}

Engine::SceneInteraction* sceneInteraction(const Engine& engine)
{
    // Also null when no rig is installed.
    return dynamic_cast<Engine::SceneInteraction*>(engine.interaction.get());
}
