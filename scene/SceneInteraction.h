#pragma once

#include "foundation/Vector.h"
#include "render/CameraRig.h"
#include "render/Engine.h"
#include "render/meshes/WiresMesh.h"
#include "scene/SceneBase.h"

#include <memory>

class Scene;

// The interactive camera rig: a pivot showing a wire cross, a camera hung on
// the pivot, and a ghost that stands for the object the user has picked and
// drags along. Each frame the player records the rig's state, then moves and
// turns it; the outermost render of the interaction scene then calls
// `collideAndPick`, which puts everything back when the move passed through
// the meta's collision object, and picks and drags objects.
//
// The user camera is on while the rig has a current camera; it starts off.
class Engine::SceneInteraction : public SceneBase, public CameraRig
{
public:
    explicit SceneInteraction(Engine* engine);
    // The pivot's level of detail is cleared before the cross is deleted.
    ~SceneInteraction() override;

    Object& pivot() const { return *objects[0]; }
    Object& ghost() const { return *objects[1]; }
    Camera& camera() const { return *cameras[0]; }

    bool userCameraOn() const { return currentCamera != nullptr; }
    // On: the rig's own camera becomes current and the rig `active`, so
    // the scenes are drawn through it. Off: neither, and nothing stays
    // picked (the picked object may belong to a scene that goes away).
    void setUserCamera(bool on);

    // Remembers where the rig is at t, for a collision to put it back, and
    // whether the user drags. Outside a drag the pick is let go.
    void storeCameraState(double t, bool dragging);
    // Turns the ghost while an object is picked, else the pivot, by the
    // angles (radians), within the node's rotation limits.
    void turn(float dHeading, float dPitch, float dBank, double t);
    // The same on the current camera, when there is one.
    void turnCamera(float dHeading, float dPitch, float dBank, double t);
    // CameraRig.
    void dollyCamera(float delta, double t) override;
    void movePivot(double t, float dx, float dy, float dz) override;
    // The per-frame step on `scene` at t: collision, then picking and
    // dragging while `picking` is set. True when something moved: a
    // collision undid the rig's moves, or a dragged object moved.
    bool collideAndPick(Scene* scene, double t) override;
    // Drops the cached matrices of the rig's nodes after they moved.
    void invalidateNodes();

    // Examine mode (turning around the pivot, picking) rather than free flight.
    bool examine = false;
    // Objects around the pivot are picked and dragged (the player sets it
    // while Ctrl is held or in examine mode). Kept apart from `active`,
    // which says that the user camera is on.
    bool picking = false;
    // The object being dragged; the ghost while nothing is picked. Never null.
    Object* picked = nullptr;
    Vector3 savedCameraPosition{0.0f, 0.0f, 0.0f};
    Vector3 savedPivotPosition{0.0f, 0.0f, 0.0f};
    Vector3 savedGhostPosition{0.0f, 0.0f, 0.0f};
    // As the controller step gives it: (−pitch, heading, −bank).
    Vector3 savedPivotRotation{0.0f, 0.0f, 0.0f};
    Vector3 savedCameraWorld{0.0f, 0.0f, 0.0f};
    bool dragging = false;

private:
    void collide(Scene& scene, double t, bool* changed);
    void pick(Scene& scene, double t);
    void drag(Scene& scene, double t, bool* changed);
    void turnNode(Node& node, float dHeading, float dPitch, float dBank, double t);

    std::unique_ptr<CrossWiresMesh> m_cross;
};

// Builds the rig and installs it as the engine's `interaction`, replacing
// any rig installed before; the program does this once, after the engine.
Engine::SceneInteraction* installSceneInteraction(Engine& engine);
// The engine's rig when it is this kind, else null.
Engine::SceneInteraction* sceneInteraction(const Engine& engine);
