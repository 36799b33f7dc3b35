#include "scene/PerspectiveNode.h"

#include "scene/ClipMask.h"

#include <cmath>

void PerspectiveNode::updateProjection(double /*t*/)
{
    projection = Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}};
    projectionBaseValid = true;
}

const Matrix* PerspectiveNode::getProjection(double t, float near, float far)
{
    if (!projectionBaseValid)
        updateProjection(t);
    // In double precision: at large distances the 0.0001 margins vanish in a
    // float and the depth range would collapse to a division by zero.
    double n = double(near) - 0.0001;
    if (n < minNear)
        n = minNear;
    double f = far;
    if (f > maxFar)
        f = maxFar;
    if (f < n)
        f = n;
    f += 0.0001;
    // Far out the margins drop below the spacing of doubles: keep the depth
    // range one step wide so the mapping stays finite.
    if (!(f > n))
        f = std::nextafter(n, HUGE_VAL);
    const double q = f / (f - n);
    projection(2, 2) = static_cast<float>(q);
    projection(3, 2) = static_cast<float>(-q * n);
    projectionValid = true;
    return &projection;
}

bool PerspectiveNode::isPointClipped(const Vector4& p) const
{
    return p.w < minNear || p.w > maxFar || p.x < -p.w || p.x > p.w || p.y < -p.w || p.y > p.w;
}

bool PerspectiveNode::isBoxClipped(const Vector4 corners[8]) const
{
    return clipMask(corners, minNear, maxFar, true) != CLIP_ALL;
}
