#pragma once

#include "render/ReflectionRenderer.h"
#include "scene/PerspectiveNode.h"

#include <vector>

// The view a planar mirror's reflection is rendered from: the current view
// mirrored in the mirror's plane. It borrows its viewport and projection
// from the view it mirrors and culls with the mirror's own volume: the
// planes through the eye and the mirror polygon's edges, and the mirror
// plane itself.
//
// The volume lives in this view's clip space, on the homogeneous (x, y, w)
// of each point, as the occluder's does: the eye is the origin there, the
// edge planes pass through it, and `mirrorPoint` and `mirrorNormal` are the
// mirror plane in (x, y, w). The mesh's mirror pass builds the node in
// those terms (`MirrorView`); `isBoxClipped` receives the clip-space
// corners that the scene's frustum test already computed. A point's
// coordinates in this view are those of its mirror image in the source
// view, so the source's own edge planes (of a mirror seen in a mirror)
// apply unchanged.
class MirrorNode : public PerspectiveNode
{
public:
    MirrorNode(SceneBase* scene, const Matrix& mirroredView, const Vector3& eyePoint, const Vector3& mirrorPoint,
               const Vector3& mirrorNormal, Node* sourceView, std::vector<Vector3> edgeNormals);
    // The view of a mirror pass: the source view's own edge planes followed
    // by the mirror's four.
    MirrorNode(SceneBase* scene, const MirrorView& mirror);

    const Matrix* getProjection(double t, float near, float far) override;
    // Visible (false) only when every edge plane has a corner on its inner
    // side and some corner lies on the mirror's front side.
    bool isBoxClipped(const Vector4 corners[8]) const override;
    const Viewport* getViewport() override;
    // The world is the inverse of the mirrored view, whatever t.
    void updateMatrix(double t) override;
    // The source view's projection, brought up to date first.
    void updateProjection(double t) override;

    Matrix mirroredView;
    Vector3 eyePoint;
    Vector3 mirrorPoint;
    // Points on its positive side are in front of the mirror.
    Vector3 mirrorNormal;
    // The view that is mirrored; not owned.
    Node* sourceView;
    // The edge planes' normals are the node's `clipNormals`.
};
