#pragma once

#include "foundation/Matrix.h"
#include "foundation/Vector.h"

class Mesh;
class Node;
class Scene;

// The mirrored view of one planar mirror, as the mesh's mirror pass works
// it out. The culling volume is given in the clip space of the view (x,
// y and w of clip coordinates, in which the eye is the origin): the planes
// through the eye and the outline's edges, whose normals point inwards,
// and the mirror's plane, whose normal points away from the eye, so that
// what lies beyond the mirror counts as in front. The mirror's points
// have the same coordinates in the mirrored view as in the source view.
struct MirrorView
{
    // The reflection in the mirror's world-space plane (row vectors).
    Matrix reflection;
    // The view to render from: the reflection times the source view.
    Matrix view;
    Vector3 eyePoint;
    // The first corner of the mirror's outline, and the plane's normal.
    Vector3 mirrorPoint;
    Vector3 mirrorNormal;
    // The four edge planes of the outline, in order round it.
    Vector3 edgeNormals[4];
    // The view being mirrored.
    Node* sourceView;
    // The mesh whose mirror is drawn; its `mirrorView` is the mirrored view
    // node while the reflection renders.
    Mesh* mesh;
};

// Draws what a planar mirror shows. A mesh's mirror pass calls it once it
// has set the stencil, the cull mode and the clip plane; scene/ installs the
// renderer, which makes a mirrored view node from the record (the source
// view's own clip normals followed by the four edge normals), sets the
// mesh's `mirrorView` to it, renders the mirror's reflection scene from it
// and sets `mirrorView` back.
class ReflectionRenderer
{
public:
    virtual ~ReflectionRenderer() = default;
    virtual void renderReflection(Scene* scene, double t, const MirrorView& mirror) = 0;
};
