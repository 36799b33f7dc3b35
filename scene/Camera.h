#pragma once

#include "scene/PerspectiveNode.h"

// The node a scene is rendered from: a zoom that sets the focal length and
// field of view, a viewing axis, the stereo eye offsets, and a viewport that
// keeps the camera frame's proportions on the render target.
class Camera : public PerspectiveNode
{
public:
    Camera(SceneBase* scene, int32_t id) : PerspectiveNode(scene, TYPE_CAMERA, id) {}
    // The six values become the constant position and rotation channels.
    Camera(SceneBase* scene, int32_t id, float x, float y, float z, float heading, float pitch, float bank);

    // With withAxis, the viewing-axis turn and eye offset come first.
    Matrix getMatrix(double t, bool withAxis = false) override;
    Matrix getInvMatrix(double t, bool withAxis = false) override;
    // Letterboxed or pillarboxed to the camera frame's proportions.
    const Viewport* getViewport() override;
    void invalidate() override;
    void updateProjection(double t) override;
    void updateAxisMatrices();

    // The node axis the camera looks along: 0 X, 1 Y, 2 Z.
    int32_t viewAxis = AXIS_Z;
    AnimatedFloat zoom{3.2f};
    // Distance between the eyes in scene units.
    float eyeSeparation = 0.06f;
    Matrix axisMatrix = Matrix::identity();
    Matrix invAxisMatrix = Matrix::identity();
    bool axisValid = false;

private:
    // The axis matrices carry an eye offset: a later mono pass rebuilds them.
    bool m_axisForEye = false;
};
