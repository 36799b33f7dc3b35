#include "scene/AxisViewNode.h"

namespace
{
// The turn that makes axis X (code 0), Y (code 1) or, for any other code,
// Z the view's +Z.
Matrix viewAxisMatrix(int32_t axis)
{
    switch (axis)
    {
    case Node::AXIS_X:
        return Matrix{{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}};
    case Node::AXIS_Y:
        return Matrix{{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}};
    default:
        return Matrix::identity();
    }
}
}

void AxisViewNode::updateAxisMatrices()
{
    axisMatrix = viewAxisMatrix(viewAxis);
    matrixInverseAffine(&invAxisMatrix, axisMatrix);
    axisValid = true;
}

Matrix AxisViewNode::getMatrix(double t, bool withAxis)
{
    const Matrix w = Node::getMatrix(t, false);
    if (!axisValid)
        updateAxisMatrices();
    if (!withAxis)
        return w;
    Matrix r;
    matrixMultiplyAffine(&r, axisMatrix, w);
    return r;
}

Matrix AxisViewNode::getInvMatrix(double t, bool withAxis)
{
    const Matrix inv = Node::getInvMatrix(t, false);
    if (!axisValid)
        updateAxisMatrices();
    if (!withAxis)
        return inv;
    Matrix r;
    matrixMultiplyAffine(&r, inv, invAxisMatrix);
    return r;
}
