#include "render/meshes/Mesh.h"

#include "foundation/Matrix.h"

#include <cmath>

void Mesh::transformBounds(const Matrix& m, Vector4 out[8]) const
{
    for (int i = 0; i < 8; ++i)
        out[i] = Vector3::transform(corners[i], m);
}

void Mesh::computeBoundingSphere(const Vector3* pointArray, size_t count)
{
    if (!pointArray || count == 0)
        return;
    Vector3 lo = pointArray[0], hi = pointArray[0];
    for (size_t i = 1; i < count; ++i)
    {
        const Vector3& p = pointArray[i];
        if (p.x < lo.x)
            lo.x = p.x;
        if (p.x > hi.x)
            hi.x = p.x;
        if (p.y < lo.y)
            lo.y = p.y;
        if (p.y > hi.y)
            hi.y = p.y;
        if (p.z < lo.z)
            lo.z = p.z;
        if (p.z > hi.z)
            hi.z = p.z;
    }
    for (int i = 0; i < 8; ++i)
        corners[i] = {i & 4 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 1 ? hi.z : lo.z};
    center = lo + (hi - lo) * 0.5f;
    radius = (hi - center).lengthOf();
    boundsValid = 1;
}

float Mesh::distanceToBoundingSphere(const Vector3& p) const
{
    Vector3 d = p - center;
    const float length = d.lengthOf();
    // At the centre every point of the surface is a radius away.
    if (length == 0.0f)
        return radius;
    if (!std::isnan(length))
        d *= 1.0f / length;
    const Vector3 q = center + d * radius;
    return (p - q).lengthOf();
}
