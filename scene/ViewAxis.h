#pragma once

#include "foundation/Matrix.h"
#include "scene/Node.h"

#include <cstdint>

// The turn that makes a node's viewing axis the view's +Z: cameras and
// lights look along X (code 0), Y (code 1) or, for any other code, Z.
inline Matrix viewAxisMatrix(int32_t axis)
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
