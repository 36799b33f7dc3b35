#pragma once

#include "scene/Object.h"

// A flat object that hides whatever lies completely behind it. For each view
// the renderer builds its volume: the pyramid from the view point through
// the occluder's four corners, closed by the occluder's plane. Everything
// happens in the view's clip space on the homogeneous (x, y, w) of each
// point, where the view point is the origin; z is not used.
class AntiPortal : public Object
{
public:
    AntiPortal(SceneBase* scene, int32_t id);

    // Builds the volume under M (occluder world × view inverse × view
    // projection). True when the view point lies in front of the occluder;
    // false without a flat first mesh with a polygon of at least three
    // corners, when the facing of a box that is not flat cannot be told, or
    // when the occluder faces away.
    bool buildVolume(const Matrix& m);
    // All eight corners lie inside the volume.
    bool occludesBox(const Vector4 corners[8]) const;
    bool occludesPoint(const Vector4& point) const;

    // The view point in the volume's space: the origin.
    Vector3 apex{0.0f, 0.0f, 0.0f};
    Vector3 planePoint{0.0f, 0.0f, 0.0f};
    // Unit normal of the occluder's plane, pointing towards the view point
    // when the occluder faces it.
    Vector3 planeNormal{0.0f, 0.0f, 0.0f};
    // The four side-plane normals are the node's `clipNormals`.
};
