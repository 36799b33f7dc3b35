#include "HeadlessEngine.h"
#include "SceneTestSupport.h"
#include "scene/Camera.h"
#include "scene/OrthogonalNode.h"
#include "scene/PerspectiveNode.h"

#include <cfloat>
#include <cmath>
#include <numbers>

// Expected values from tests/scene/expected_values.py (the projection and
// viewport formulas) or by hand where noted.

namespace
{
constexpr float HALF_PI = std::numbers::pi_v<float> / 2.0f;

void expectFinite(const Matrix& m)
{
    for (float f : m.m)
        EXPECT_TRUE(std::isfinite(f));
}

// The eight corners of a box in clip space, each given by (x, y, w).
struct Box
{
    Vector4 corners[8];
    Box(float x0, float x1, float y0, float y1, float w0, float w1)
    {
        for (int i = 0; i < 8; ++i)
            corners[i] = {i & 1 ? x1 : x0, i & 2 ? y1 : y0, 0.0f, i & 4 ? w1 : w0};
    }
};
}

TEST(PerspectiveNode, DepthMapping)
{
    struct Case
    {
        float near, far, maxFar;
        double q, offset;
    };
    const Case cases[] = {
        {1, 100, FLT_MAX, 1.01009998, -1.00999897},
        // A near of 0 is raised to the smallest near distance.
        {0, 10, FLT_MAX, 1.00100099, -0.0100100099},
        // A far below the near gives f = n + 0.0001: Q stays finite.
        {5, 2, FLT_MAX, 50000, -249995},
        {1, 1e30f, 1000, 1.0010009, -1.0009008},
        // Far away the margins survive: no division by zero.
        {1e5f, 1e5f, FLT_MAX, 499999977, -4.99999976e13},
    };
    for (const Case& c : cases)
    {
        PerspectiveNode node(nullptr, Node::TYPE_VIEW, 0);
        node.maxFar = c.maxFar;
        const Matrix& p = *node.getProjection(0.0, c.near, c.far);
        SCOPED_TRACE(testing::Message() << "near " << c.near << " far " << c.far);
        EXPECT_NEAR(p(2, 2), c.q, std::fabs(c.q) * 1e-6);
        EXPECT_NEAR(p(3, 2), c.offset, std::fabs(c.offset) * 1e-6);
        EXPECT_EQ(p(0, 0), 1.0f);
        EXPECT_EQ(p(1, 1), 1.0f);
        EXPECT_EQ(p(2, 3), 1.0f);
        EXPECT_EQ(p(3, 3), 0.0f);
        EXPECT_TRUE(node.projectionValid);
        EXPECT_TRUE(node.projectionBaseValid);
    }
}

TEST(OrthogonalNode, ProjectionAndViewport)
{
    struct Case
    {
        float near, far;
        double scale, offset;
    };
    const Case cases[] = {
        // No lower limit for the near distance.
        {0, 10, 0.09999998, 9.999998e-08},
        {2, 1, 1000000, -1999999},
        {1e5f, 1e5f, 500003.469, -5.00003469e10},
    };
    for (const Case& c : cases)
    {
        OrthogonalNode node(nullptr, Node::TYPE_VIEW, 0);
        const Matrix& p = *node.getProjection(0.0, c.near, c.far);
        SCOPED_TRACE(testing::Message() << "near " << c.near << " far " << c.far);
        EXPECT_NEAR(p(2, 2), c.scale, std::fabs(c.scale) * 1e-5);
        EXPECT_NEAR(p(3, 2), c.offset, std::fabs(c.offset) * 1e-5);
        // The 8 × 6 rectangle.
        EXPECT_FLOAT_EQ(p(0, 0), 0.25f);
        EXPECT_FLOAT_EQ(p(1, 1), 1.0f / 3.0f);
        EXPECT_EQ(p(3, 3), 1.0f);
        EXPECT_EQ(p(2, 3), 0.0f);
    }

    OrthogonalNode flat(nullptr, Node::TYPE_VIEW, 0);
    flat.viewWidth = 0.0f;
    expectFinite(*flat.getProjection(0.0, 1, 2));

    OrthogonalNode placed(nullptr, Node::TYPE_VIEW, 0, 1, 2, 3, HALF_PI, 0, 0);
    EXPECT_TRUE(placed.isOrthographic());
    expectVectorNear(Vector3::transformCoord({0, 0, 1}, placed.getMatrix(0.0)), {2, 2, 3});

    HeadlessEngine headless(0);
    Engine& engine = *headless.engine;
    engine.renderWidth = 640;
    engine.renderHeight = 200;
    placed.engine = &engine;
    const Viewport* vp = placed.getViewport();
    EXPECT_EQ(vp->x, 0u);
    EXPECT_EQ(vp->y, 0u);
    EXPECT_EQ(vp->width, 640u);
    EXPECT_EQ(vp->height, 200u);
    EXPECT_EQ(vp->maxZ, 1.0f);
}

TEST(PerspectiveNode, PointClipMargins)
{
    PerspectiveNode persp(nullptr, Node::TYPE_VIEW, 0);
    OrthogonalNode ortho(nullptr, Node::TYPE_VIEW, 0);
    persp.maxFar = ortho.maxFar = 100.0f;
    struct Case
    {
        Vector4 p;
        bool perspective, orthographic;
    };
    const float belowNear = std::nextafter(0.01f, 0.0f);
    const Case cases[] = {
        {{0, 0, 0, 0.01f}, false, false},      // w exactly at the near distance
        {{0, 0, 0, belowNear}, true, false},   // only the perspective has a near plane
        {{0, 0, 0, 100}, false, false},        // w exactly at the far limit
        {{0, 0, 0, 100.001f}, true, true},
        {{2, 0, 0, 2}, false, false},          // x exactly at w
        {{2.0001f, 0, 0, 2}, true, true},
        {{-2, -2, 0, 2}, false, false},
        {{0, -2.0001f, 0, 2}, true, true},
        {{0, 2.0001f, 0, 2}, true, true},
        {{-2.0001f, 0, 0, 2}, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.p.x << " " << c.p.y << " " << c.p.w);
        EXPECT_EQ(persp.isPointClipped(c.p), c.perspective);
        EXPECT_EQ(ortho.isPointClipped(c.p), c.orthographic);
    }
}

TEST(PerspectiveNode, BoxClipIsConservative)
{
    PerspectiveNode persp(nullptr, Node::TYPE_VIEW, 0);
    OrthogonalNode ortho(nullptr, Node::TYPE_VIEW, 0);
    persp.maxFar = ortho.maxFar = 100.0f;
    struct Case
    {
        Box box;
        bool perspective, orthographic;
    };
    const Case cases[] = {
        {Box(-1, 1, -1, 1, 2, 3), false, false},
        // Wholly behind the near plane: only the perspective view drops it.
        {Box(-0.001f, 0.001f, -0.001f, 0.001f, 0.001f, 0.005f), true, false},
        // Wholly left, right, below, beyond the far limit.
        {Box(-9, -5, -1, 1, 2, 3), true, true},
        {Box(5, 9, -1, 1, 2, 3), true, true},
        {Box(-1, 1, -9, -5, 2, 3), true, true},
        {Box(-1, 1, -1, 1, 150, 200), true, true},
        // Corners outside different planes: counted visible.
        {Box(-9, 9, -9, 9, 2, 3), false, false},
        // Corners exactly on the planes are inside.
        {Box(3, 4, -1, 1, 3, 3), false, false},
        {Box(-1, 1, -1, 1, 0.01f, 0.01f), false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(testing::Message() << "box " << i);
        EXPECT_EQ(persp.isBoxClipped(cases[i].box.corners), cases[i].perspective);
        EXPECT_EQ(ortho.isBoxClipped(cases[i].box.corners), cases[i].orthographic);
    }
}

TEST(Camera, ZoomSetsFocalLengthAndFieldOfView)
{
    HeadlessEngine headless(0);
    Engine& engine = *headless.engine;
    Camera camera(nullptr, 0);
    camera.engine = &engine;
    const Matrix& p = *camera.getProjection(0.0, 1, 100);
    EXPECT_FLOAT_EQ(engine.focalLength, 100.0f);
    // The start-up fields of view have tangents 1/2.4 and 1/3.2.
    EXPECT_NEAR(p(0, 0), 2.4, 1e-5);
    EXPECT_NEAR(p(1, 1), 3.2, 1e-5);
    EXPECT_EQ(p(2, 0), 0.0f);
    EXPECT_EQ(p(2, 3), 1.0f);
    EXPECT_NEAR(p(2, 2), 1.01009998, 1e-6);

    // An animated zoom doubling to 6.4, against a reference focal length of 160.
    camera.zoom.envelope = linearEnvelope(0, 3.2f, 1, 6.4f);
    engine.referenceFocalLength = 160.0f;
    camera.invalidate();
    const Matrix& zoomed = *camera.getProjection(1.0, 1, 100);
    EXPECT_FLOAT_EQ(engine.focalLength, 200.0f);
    EXPECT_NEAR(zoomed(0, 0), 2.4 * 200.0 / 160.0, 1e-5);

    // A zero field of view gives a finite projection.
    engine.fieldOfViewH = 0.0f;
    engine.referenceFocalLength = 0.0f;
    camera.invalidate();
    expectFinite(*camera.getProjection(1.0, 1, 100));
}

TEST(Camera, StereoEyes)
{
    struct Case
    {
        int32_t eye;
        float shift;
        float eyeOffset;
        bool dropsAxisOnInvalidate;
    };
    // By hand: depth 1, extrusion 4, separation 0.06, m00 2.4.
    const Case cases[] = {
        {0, -0.072f, -0.12f, true},
        {1, 0.072f, 0.12f, true},
        {2, 1.0f, 0.0f, false},
        {3, -1.0f, 0.0f, false},
        {-1, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "eye " << c.eye);
        HeadlessEngine headless(0);
        Engine& engine = *headless.engine;
        engine.currentEye = c.eye;
        // Turned by heading π/2, the camera's own X axis is world −Z.
        Camera camera(nullptr, 0, 1, 2, 3, HALF_PI, 0, 0);
        camera.engine = &engine;
        EXPECT_NEAR((*camera.getProjection(0.0, 1, 100))(2, 0), c.shift, 1e-6);
        const Matrix eyeMatrix = camera.getMatrix(0.0, true);
        expectVectorNear({eyeMatrix.m[12], eyeMatrix.m[13], eyeMatrix.m[14]}, {1, 2, 3 - c.eyeOffset}, 1e-6f);
        const Matrix plain = camera.getMatrix(0.0, false);
        expectVectorNear({plain.m[12], plain.m[13], plain.m[14]}, {1, 2, 3});
        Matrix product;
        matrixMultiply(&product, eyeMatrix, camera.getInvMatrix(0.0, true));
        expectMatrixNear(product, Matrix::identity(), 1e-6f);

        camera.invalidate();
        EXPECT_EQ(camera.axisValid, !c.dropsAxisOnInvalidate);
    }
}

TEST(Camera, ViewAxis)
{
    struct Case
    {
        int32_t axis;
        Vector3 look;
    };
    // Turned by heading π/2: node X is world −Z, node Y stays up, node Z is world X.
    const Case cases[] = {{0, {0, 0, -1}}, {1, {0, -1, 0}}, {2, {1, 0, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis);
        Camera camera(nullptr, 0, 0, 0, 0, HALF_PI, 0, 0);
        camera.viewAxis = c.axis;
        expectVectorNear(Vector3::transformNormal({0, 0, 1}, camera.getMatrix(0.0, true)), c.look);
    }
}

TEST(Camera, LetterboxAndPillarbox)
{
    struct Case
    {
        int32_t width, height;
        float aspect, fovH, fovV, cylindrical;
        bool fixedFunction;
        uint32_t x, y, w, h;
    };
    HeadlessEngine headless(0);
    const Engine& startUp = *headless.engine;
    const float fh = startUp.fieldOfViewH, fv = startUp.fieldOfViewV;
    const Case cases[] = {
        {512, 512, 75, fh, fv, 0, true, 0, 0, 512, 512},
        // 16:9 target: pillarbox, the 600 columns not lost to rounding.
        {800, 450, 56.25f, fh, fv, 0, true, 100, 0, 600, 450},
        // Square target: letterbox.
        {400, 400, 100, fh, fv, 0, true, 0, 50, 400, 300},
        // A cylindrical view is wider; the fixed-function path ignores it.
        {512, 384, 75, fh, fv, 90, false, 55, 0, 402, 384},
        {512, 384, 75, fh, fv, 90, true, 0, 0, 512, 384},
        {512, 512, 75, 90, 90, 0, true, 64, 0, 384, 512},
        {640, 480, 75, 100, 60, 0, true, 0, 85, 640, 310},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " fov " << c.fovH << "/" << c.fovV);
        HeadlessEngine target(0);
        Engine& engine = *target.engine;
        engine.renderWidth = c.width;
        engine.renderHeight = c.height;
        engine.aspectPercent = c.aspect;
        engine.fieldOfViewH = c.fovH;
        engine.fieldOfViewV = c.fovV;
        engine.cylindricalAngle = c.cylindrical;
        engine.fixedFunction = c.fixedFunction;
        Camera camera(nullptr, 0);
        camera.engine = &engine;
        const Viewport* vp = camera.getViewport();
        EXPECT_EQ(vp->x, c.x);
        EXPECT_EQ(vp->y, c.y);
        EXPECT_EQ(vp->width, c.w);
        EXPECT_EQ(vp->height, c.h);
        EXPECT_EQ(vp->minZ, 0.0f);
        EXPECT_EQ(vp->maxZ, 1.0f);
    }

    // Degenerate settings give an empty or full viewport, never garbage.
    HeadlessEngine none(0);
    Engine& broken = *none.engine;
    broken.fieldOfViewH = 0.0f;
    broken.aspectPercent = 0.0f;
    Camera camera(nullptr, 0);
    camera.engine = &broken;
    const Viewport* vp = camera.getViewport();
    EXPECT_LE(vp->x + vp->width, 512u);
    EXPECT_LE(vp->y + vp->height, 512u);
}

TEST(Camera, MonoAfterStereoDropsTheEyeOffset)
{
    // Stereo switched off after a right-eye pass: the next mono pass must
    // see the camera where it stands, not half an eye to the right.
    HeadlessEngine headless(0);
    Engine& engine = *headless.engine;
    Camera camera(nullptr, 0, 1, 2, 3, 0, 0, 0);
    camera.engine = &engine;
    for (int32_t eye : {0, 1})
    {
        engine.currentEye = eye;
        camera.invalidate();
        camera.getMatrix(0.0, true);
    }
    engine.currentEye = -1;
    camera.invalidate();
    const Matrix mono = camera.getMatrix(0.0, true);
    expectVectorNear({mono.m[12], mono.m[13], mono.m[14]}, {1, 2, 3});
    expectVectorNear(Vector3::transformCoord({0, 0, 0}, camera.getInvMatrix(0.0, true)), {-1, -2, -3});
    // In mono the axis matrices are then kept from render to render.
    camera.invalidate();
    EXPECT_TRUE(camera.axisValid);
}

TEST(PerspectiveNode, DepthMappingStaysFiniteWhereTheMarginsVanish)
{
    // A flat object far out gives near = far; at this distance the margins
    // are below the spacing of doubles and the depth range would be empty.
    for (float distance : {1e13f, 1e18f})
    {
        SCOPED_TRACE(distance);
        PerspectiveNode persp(nullptr, Node::TYPE_VIEW, 0);
        OrthogonalNode ortho(nullptr, Node::TYPE_VIEW, 0);
        const Matrix& p = *persp.getProjection(0.0, distance, distance);
        expectFinite(p);
        EXPECT_GT(p(2, 2), 1.0f);
        const Matrix& o = *ortho.getProjection(0.0, distance, distance);
        expectFinite(o);
        EXPECT_GT(o(2, 2), 0.0f);
    }
}
