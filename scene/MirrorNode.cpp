/*
 * Turns the data of a mirror pass into a node that a scene can be rendered from. Its world matrix
 * is the inverse of a view matrix fixed at construction, while viewport and projection are fetched
 * from the source view whenever they are asked for, so a source that is given must outlive the
 * node. Culling uses only the corners it is handed and the planes stored at construction.
 */
#include "scene/MirrorNode.h"

MirrorNode::MirrorNode(SceneBase* scene, const Matrix& mirroredView, const Vector3& eyePoint,
                       const Vector3& mirrorPoint, const Vector3& mirrorNormal, Node* sourceView,
                       std::vector<Vector3> edgeNormals)
    : PerspectiveNode(scene, TYPE_VIEW, 0), mirroredView(mirroredView), eyePoint(eyePoint), mirrorPoint(mirrorPoint),
      mirrorNormal(mirrorNormal), sourceView(sourceView)
{
    minNear = 0.01f;
    clipNormals = std::move(edgeNormals);
    engine = sourceView ? sourceView->engine : nullptr;
}

namespace
{
std::vector<Vector3> edgePlanes(const MirrorView& mirror)
{
    std::vector<Vector3> normals;
    if (mirror.sourceView)
        normals = mirror.sourceView->clipNormals;
    normals.insert(normals.end(), std::begin(mirror.edgeNormals), std::end(mirror.edgeNormals));
    return normals;
}
}

MirrorNode::MirrorNode(SceneBase* scene, const MirrorView& mirror)
    : MirrorNode(scene, mirror.view, mirror.eyePoint, mirror.mirrorPoint, mirror.mirrorNormal, mirror.sourceView,
                 edgePlanes(mirror))
{
}

void MirrorNode::updateMatrix(double /*t*/)
{
    matrixInverseAffine(&world, mirroredView);
    worldValid = true;
}

const Viewport* MirrorNode::getViewport()
{
    return sourceView ? sourceView->getViewport() : &viewport;
}

const Matrix* MirrorNode::getProjection(double t, float /*near*/, float /*far*/)
{
    if (!sourceView)
        return &projection;
    return sourceView->getProjection(t, sourceView->sceneNear, sourceView->sceneFar);
}

void MirrorNode::updateProjection(double t)
{
    if (!sourceView)
        return;
    // A source projection marked valid is rebuilt as well, so the copy below never comes from that
    // state. The flag stays clear afterwards, and further calls copy without a rebuild as long as
    // the source's base remains valid.
    if (!sourceView->projectionBaseValid || sourceView->projectionValid)
    {
        sourceView->updateProjection(t);
        sourceView->projectionValid = false;
    }
    projection = sourceView->projection;
    projectionBaseValid = true;
}

bool MirrorNode::isBoxClipped(const Vector4 corners[8]) const
{
    Vector3 points[8];
    bool inFront = false;
    for (int c = 0; c < 8; ++c)
    {
        // z is dropped and nothing is divided by w, so corners behind the eye need no special
        // case.
        points[c] = {corners[c].x, corners[c].y, corners[c].w};
        if ((points[c] - mirrorPoint).dot(mirrorNormal) >= 0.0f)
            inFront = true;
    }
    if (!inFront)
        return true;
    // Dropped when all corners lie behind one edge plane.
    for (const Vector3& normal : clipNormals)
    {
        bool inside = false;
        for (int c = 0; c < 8 && !inside; ++c)
            inside = (points[c] - eyePoint).dot(normal) >= 0.0f;
        if (!inside)
            return true;
    }
    return false;
}
