#pragma once

class Scene;

// The interactive camera rig the renderer owns: a camera hung on a pivot,
// with which the user flies through or examines a scene. scene/ installs
// the real rig (`Engine::SceneInteraction`), whose nodes these move.
class CameraRig
{
public:
    virtual ~CameraRig() = default;
    // Moves the camera along its local z by delta at time t (the value of
    // an envelope at t when it has one), never in front of the pivot (z ≤ 0).
    virtual void dollyCamera(float delta, double t) = 0;
    // Moves the pivot by (dx, dy, dz) given in its own axes at time t, and
    // a dragged object with it.
    virtual void movePivot(double t, float dx, float dy, float dz) = 0;
    // The per-frame step of the outermost render of the interaction scene:
    // keeps the camera out of the collision geometry and drags what is
    // picked. True when it moved anything.
    virtual bool collideAndPick(Scene* /*scene*/, double /*t*/) { return false; }
};
