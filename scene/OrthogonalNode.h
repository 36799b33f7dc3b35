#pragma once

#include "scene/Node.h"

// A node that projects orthographically onto a rectangle of fixed size.
class OrthogonalNode : public Node
{
public:
    OrthogonalNode(SceneBase* scene, int32_t type, int32_t id) : Node(scene, type, id) {}
    // The six values become the constant position and rotation channels.
    OrthogonalNode(SceneBase* scene, int32_t type, int32_t id, float x, float y, float z, float heading, float pitch,
                   float bank);

    bool isOrthographic() const override { return true; }
    const Matrix* getProjection(double t, float near, float far) override;
    bool isPointClipped(const Vector4& p) const override;
    bool isBoxClipped(const Vector4 corners[8]) const override;
    // The whole render target.
    const Viewport* getViewport() override;
    void updateProjection(double t) override;

    // The projected rectangle in view units.
    float viewWidth = 8.0f;
    float viewHeight = 6.0f;
};
