#pragma once

#include "foundation/Vector.h"

// The two ends of a node's link to the node it is aimed at, which a target
// wire mesh draws. scene/ implements it on its nodes.
class TargetLink
{
public:
    // The node's pivot and its target's pivot in world space at t; false
    // when the node has no target.
    virtual bool targetLinkEnds(double t, Vector3* from, Vector3* to) = 0;

protected:
    ~TargetLink() = default;
};
