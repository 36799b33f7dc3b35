#include "scene/Camera.h"

#include "render/Engine.h"

#include <algorithm>
#include <cmath>

namespace
{
// Degrees to half-angle radians.
constexpr double HALF_ANGLE = 3.14159265358979323846 / 360.0;
// Focal length per unit of zoom.
constexpr double FOCAL_PER_ZOOM = 31.25;

enum : int32_t
{
    EYE_LEFT = 0,
    EYE_RIGHT = 1,
    EYE_SIDE_LEFT = 2,
    EYE_SIDE_RIGHT = 3,
};

// A divisor kept away from 0 (a zero field of view or reference focal
// length) so that projections and viewports stay finite.
double nonZero(double v)
{
    constexpr double smallest = 1e-6;
    return std::fabs(v) < smallest ? std::copysign(smallest, v) : v;
}

// A viewport extent in pixels, truncated and held inside [0, limit]; a
// non-number gives 0. A value a hair below a whole number (the ratio of two
// tangents that should be equal) counts as that number, so rounding noise
// does not cost the frame a row or a column.
uint32_t pixels(double v, int32_t limit)
{
    const double top = std::max(limit, 0);
    if (!(v > 0.0))
        return 0;
    return static_cast<uint32_t>(std::min(std::trunc(v + 0.0001), top));
}

bool isEyePass(int32_t eye)
{
    return eye == EYE_LEFT || eye == EYE_RIGHT;
}
}

Camera::Camera(SceneBase* scene, int32_t id, float x, float y, float z, float heading, float pitch, float bank)
    : Camera(scene, id)
{
    place(x, y, z, heading, pitch, bank);
}

void Camera::updateAxisMatrices()
{
    AxisViewNode::updateAxisMatrices();
    const Engine& renderer = renderEngine();
    m_axisForEye = isEyePass(renderer.currentEye);
    if (m_axisForEye)
    {
        const double e = double(renderer.stereoExtrusion) * renderer.stereoDepth * eyeSeparation;
        const float shift = static_cast<float>((renderer.currentEye == EYE_LEFT ? -0.5 : 0.5) * e);
        matrixMultiplyAffine(&axisMatrix, Matrix::translation(shift, 0.0f, 0.0f), axisMatrix);
    }
    matrixInverseAffine(&invAxisMatrix, axisMatrix);
    axisValid = true;
}

void Camera::invalidate()
{
    Node::invalidate();
    // In a stereo pass the axis matrices carry the eye being drawn; after
    // stereo is switched off they still carry the last eye until rebuilt.
    if (isEyePass(renderEngine().currentEye) || m_axisForEye)
        axisValid = false;
}

void Camera::updateProjection(double t)
{
    const double focal = static_cast<float>(zoom.get(t) * FOCAL_PER_ZOOM);
    if (engine)
        engine->focalLength = static_cast<float>(focal);
    const Engine& renderer = renderEngine();
    const double q = focal / nonZero(renderer.referenceFocalLength);
    const double sx = q / nonZero(std::tan(renderer.fieldOfViewH * HALF_ANGLE));
    const double sy = q / nonZero(std::tan(renderer.fieldOfViewV * HALF_ANGLE));

    double shift = 0.0;
    switch (renderer.currentEye)
    {
    case EYE_LEFT:
        shift = double(renderer.stereoDepth) * eyeSeparation * sx * -0.5;
        break;
    case EYE_RIGHT:
        shift = double(renderer.stereoDepth) * eyeSeparation * sx * 0.5;
        break;
    case EYE_SIDE_LEFT:
        shift = 1.0;
        break;
    case EYE_SIDE_RIGHT:
        shift = -1.0;
        break;
    default:
        break;
    }

    projection = Matrix{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}};
    projection(0, 0) = static_cast<float>(sx);
    projection(1, 1) = static_cast<float>(sy);
    projection(2, 0) = static_cast<float>(shift);
    projectionBaseValid = true;
}

const Viewport* Camera::getViewport()
{
    const Engine& renderer = renderEngine();
    double a = std::tan(renderer.fieldOfViewH * HALF_ANGLE);
    if (!renderer.fixedFunction && renderer.cylindricalAngle > 0.0001f)
    {
        // A cylindrical view spreads the same frame over a wider angle.
        const double h = renderer.cylindricalAngle * HALF_ANGLE;
        a = a * h / nonZero(std::tan(h));
    }
    const double r = std::tan(renderer.fieldOfViewV * HALF_ANGLE) * 100.0 / nonZero(a);
    const double p = renderer.aspectPercent;
    if (r <= p)
    {
        // Wider than the target: full width, a centred band of rows.
        viewport.x = 0;
        viewport.width = pixels(renderer.renderWidth, renderer.renderWidth);
        viewport.height = pixels(r / nonZero(p) * renderer.renderHeight, renderer.renderHeight);
        viewport.y = pixels((double(renderer.renderHeight) - viewport.height) * 0.5, renderer.renderHeight);
    }
    else
    {
        // Taller than the target: full height, a centred band of columns.
        viewport.width = pixels(p / r * renderer.renderWidth, renderer.renderWidth);
        viewport.height = pixels(renderer.renderHeight, renderer.renderHeight);
        viewport.x = pixels((double(renderer.renderWidth) - viewport.width) * 0.5, renderer.renderWidth);
        viewport.y = 0;
    }
    viewport.minZ = 0.0f;
    viewport.maxZ = 1.0f;
    return &viewport;
}
