#pragma once

#include "animation/Envelope.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"

#include <gtest/gtest.h>
#include <memory>

// A linear envelope from (t0, v0) to (t1, v1), continued linearly both ways.
inline std::unique_ptr<DynamicValue> linearEnvelope(float t0, float v0, float t1, float v1)
{
    auto e = std::make_unique<Envelope>();
    e->addKeyLinear(t0, v0);
    e->addKeyLinear(t1, v1);
    e->preBehaviour = Envelope::BEHAVIOUR_LINEAR;
    e->postBehaviour = Envelope::BEHAVIOUR_LINEAR;
    return e;
}

inline void expectMatrixNear(const Matrix& actual, const Matrix& expected, float eps = 2e-6f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], eps) << "element " << i;
}

inline void expectVectorNear(const Vector3& actual, const Vector3& expected, float eps = 2e-6f)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

#include "render/meshes/PartigonMesh.h"

// A mesh without geometry whose bounding box runs from lo to hi.
inline std::unique_ptr<PartigonMesh> boxMesh(const Vector3& lo, const Vector3& hi, int32_t layer = 0)
{
    auto mesh = std::make_unique<PartigonMesh>(nullptr, nullptr);
    const Vector3 points[2] = {lo, hi};
    mesh->computeBoundingSphere(points, 2);
    mesh->layerNumber = layer;
    return mesh;
}
