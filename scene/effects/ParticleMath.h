#pragma once

#include "foundation/Vector.h"

#include <cmath>

// Length and normalising with the formulas of Vector3::lengthOf and
// Vector3::normalize, inline so that they are compiled here, under this
// folder's no-contraction rule: a build that lets the compiler fuse
// multiply-adds elsewhere must not change particle results.

inline float lengthOf(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Divides by the length (multiplying by 1 / length); a zero vector stays zero.
inline Vector3 normalised(const Vector3& v)
{
    const float length = lengthOf(v);
    if (length == 0.0f)
        return v;
    const float inverse = 1.0f / length;
    return {v.x * inverse, v.y * inverse, v.z * inverse};
}
