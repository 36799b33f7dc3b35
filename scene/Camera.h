#pragma once

#include "scene/AxisViewNode.h"

// The node a scene is rendered from: a zoom that sets the focal length and
// field of view, a viewing axis, the stereo eye offsets, and a viewport that
// keeps the camera frame's proportions on the render target.
class Camera : public AxisViewNode
{
public:
    Camera(SceneBase* scene, int32_t id) : AxisViewNode(scene, TYPE_CAMERA, id) {}
    // The six values become the constant position and rotation channels.
    Camera(SceneBase* scene, int32_t id, float x, float y, float z, float heading, float pitch, float bank);

    // Letterboxed or pillarboxed to the camera frame's proportions.
    const Viewport* getViewport() override;
    void invalidate() override;
    void updateProjection(double t) override;
    // In a stereo eye pass the axis turn carries the eye offset.
    void updateAxisMatrices() override;

    AnimatedFloat zoom{3.2f};
    // Distance between the eyes in scene units.
    float eyeSeparation = 0.06f;

private:
    // The axis matrices carry an eye offset: a later mono pass rebuilds them.
    bool m_axisForEye = false;
};
