#pragma once

#include "scene/Node.h"

// A node that projects with a perspective divide: the base of every node
// that can be a view or be culled as one.
class PerspectiveNode : public Node
{
public:
    PerspectiveNode(SceneBase* scene, int32_t type, int32_t id) : Node(scene, type, id) {}

    const Matrix* getProjection(double t, float near, float far) override;
    bool isPointClipped(const Vector4& p) const override;
    bool isBoxClipped(const Vector4 corners[8]) const override;
    // The unit base: w′ = z.
    void updateProjection(double t) override;

    // Smallest near distance the projection accepts; also the near plane of
    // the clip tests.
    float minNear = 0.01f;
};
