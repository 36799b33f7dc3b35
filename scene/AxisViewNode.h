#pragma once

#include "scene/PerspectiveNode.h"

// A perspective node that looks along one of its own axes: cameras and
// lights. With withAxis its matrices turn the viewing axis onto +Z first,
// so the view matrix looks the node's way.
class AxisViewNode : public PerspectiveNode
{
public:
    AxisViewNode(SceneBase* scene, int32_t type, int32_t id) : PerspectiveNode(scene, type, id) {}

    // axisMatrix × world with withAxis.
    Matrix getMatrix(double t, bool withAxis = false) override;
    // Inverse world × invAxisMatrix with withAxis.
    Matrix getInvMatrix(double t, bool withAxis = false) override;
    // The axis turn of `viewAxis` and its inverse.
    virtual void updateAxisMatrices();

    // The node axis the view looks along: 0 X, 1 Y, 2 Z.
    int32_t viewAxis = AXIS_Z;
    Matrix axisMatrix = Matrix::identity();
    Matrix invAxisMatrix = Matrix::identity();
    bool axisValid = false;
};
