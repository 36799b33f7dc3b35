#include "scene/OrthogonalNode.h"

#include "render/Engine.h"
#include "scene/ClipMask.h"

#include <algorithm>
#include <cmath>

namespace
{
// A zero size would make the scale infinite: the smallest size kept is tiny
// but leaves the projection finite.
float nonZeroSize(float size)
{
    constexpr float smallest = 1e-6f;
    return std::fabs(size) < smallest ? std::copysign(smallest, size) : size;
}
}

OrthogonalNode::OrthogonalNode(SceneBase* scene, int32_t type, int32_t id, float x, float y, float z, float heading,
                               float pitch, float bank)
    : Node(scene, type, id)
{
    place(x, y, z, heading, pitch, bank);
}

void OrthogonalNode::updateProjection(double /*t*/)
{
    projection = Matrix{{2.0f / nonZeroSize(viewWidth), 0, 0, 0, 0, 2.0f / nonZeroSize(viewHeight), 0, 0, 0, 0, 1, 0,
                         0, 0, 0, 1}};
    projectionBaseValid = true;
}

const Matrix* OrthogonalNode::getProjection(double t, float near, float far)
{
    if (!projectionBaseValid)
        updateProjection(t);
    const double n = double(near) - 0.000001;
    double f = far;
    if (f > maxFar)
        f = maxFar;
    if (f < n)
        f = n;
    f += 0.000001;
    // Far out the margins drop below the spacing of doubles: keep the depth
    // range one step wide so the mapping stays finite.
    if (!(f > n))
        f = std::nextafter(n, HUGE_VAL);
    const double scale = 1.0 / (f - n);
    projection(2, 2) = static_cast<float>(scale);
    projection(3, 2) = static_cast<float>(-scale * n);
    projectionValid = true;
    return &projection;
}

bool OrthogonalNode::isPointClipped(const Vector4& p) const
{
    return p.w > maxFar || p.x < -p.w || p.x > p.w || p.y < -p.w || p.y > p.w;
}

bool OrthogonalNode::isBoxClipped(const Vector4 corners[8]) const
{
    return clipMask(corners, 0.0f, maxFar, false) != (CLIP_ALL & ~CLIP_NEAR);
}

const Viewport* OrthogonalNode::getViewport()
{
    const Engine& renderer = renderEngine();
    viewport.x = 0;
    viewport.y = 0;
    viewport.width = static_cast<uint32_t>(std::max(renderer.renderWidth, 0));
    viewport.height = static_cast<uint32_t>(std::max(renderer.renderHeight, 0));
    viewport.minZ = 0.0f;
    viewport.maxZ = 1.0f;
    return &viewport;
}
