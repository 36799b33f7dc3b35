#pragma once

#include "foundation/Matrix.h"
#include "foundation/Vector.h"

// Where a bone lies when the mesh is undeformed, and how far it reaches:
// what the mesh build weights its vertices by.
struct BoneRestData
{
    // The bone's start in the object's space.
    Vector3 position;
    // The bone's axis (its z axis) in the object's space.
    Vector3 direction;
    float length;
    float strength;
    // The strength is multiplied by the length.
    bool scaleStrength;
    // Influence limited to the range from `inner` to `outer`.
    bool limitedRange;
    float inner;
    float outer;
};

// A bone that deforms a mesh. scene/ implements it on its bones; the mesh
// owns its bones and deletes them through this base.
class MeshBone
{
public:
    virtual ~MeshBone() = default;
    // The rest pose, computed first when it is not yet.
    virtual BoneRestData restData(double t) = 0;
    // Where the bone is at t: its world matrix.
    virtual Matrix boneMatrix(double t) = 0;
};
