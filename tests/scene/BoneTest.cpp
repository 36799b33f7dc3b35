#include "SceneTestSupport.h"
#include "scene/Bone.h"

#include <cmath>

// Matrices marked "script" come from tests/scene/expected_values.py.

namespace
{
void setRest(Bone& bone, Vector3 position, float x, float y, float z)
{
    bone.restPosition = position;
    bone.restRotation[0] = x;
    bone.restRotation[1] = y;
    bone.restRotation[2] = z;
}
}

TEST(Bone, IdPacksBothNumbers)
{
    Bone bone(nullptr, 3, 2);
    EXPECT_EQ(bone.id, 2 * 65536 + 3);
    EXPECT_EQ(bone.type, Node::TYPE_BONE);
    EXPECT_EQ(bone.minNear, 0.01f);

    // A scene with more than 32767 bones wraps the 32-bit id instead of
    // overflowing it.
    volatile int32_t many = 40000;
    Bone late(nullptr, 5, many);
    EXPECT_EQ(late.id, static_cast<int32_t>(40000u * 65536u + 5u));
}

TEST(Bone, RestMatrices)
{
    Bone lone(nullptr, 0, 0);
    lone.updateRestMatrix(0.0);
    EXPECT_EQ(lone.restWorld, Matrix::identity());

    Bone parent(nullptr, 0, 0), child(nullptr, 1, 0);
    setRest(parent, {1, 2, 3}, 0.2f, -0.5f, 0.3f);
    setRest(child, {0, 0, 2}, 0.4f, 0.25f, -0.1f);
    child.parentBone = &parent;
    // Asking the child first computes the parent too.
    const Matrix* inverse = child.getInvRestMatrix(0.0);
    EXPECT_TRUE(parent.restValid);
    EXPECT_TRUE(child.restValid);
    EXPECT_TRUE(child.invRestValid);
    // Script.
    expectMatrixNear(child.restWorld,
                     {{0.938915947f, 0.246732797f, 0.239916175f, 0, -0.329819711f, 0.844176422f, 0.422593334f, 0,
                       -0.0982639427f, -0.475908704f, 0.873988045f, 0, 0.0602621061f, 1.60266134f, 4.72017868f, 1}},
                     1e-5f);
    Matrix product;
    matrixMultiply(&product, child.restWorld, *inverse);
    expectMatrixNear(product, Matrix::identity(), 1e-5f);

    // The scene's per-render invalidation leaves the rest pose alone.
    child.invalidate();
    EXPECT_TRUE(child.restValid);
    EXPECT_FALSE(child.worldValid);
}

TEST(Bone, WorldFollowsTheParentBoneOnly)
{
    Bone parent(nullptr, 0, 0), child(nullptr, 1, 0);
    parent.position[1].value = 1;
    parent.heading.value = 0.6f;
    child.position[2].value = 2;
    child.pitch.value = 0.3f;
    child.parentBone = &parent;
    // Script.
    const Matrix expected{{0.825335615f, 0, -0.564642473f, 0, 0.16686326f, 0.955336489f, 0.243903351f, 0,
                           0.539423558f, -0.295520207f, 0.788473229f, 0, 1.12928495f, 1, 1.65067123f, 1}};
    expectMatrixNear(child.getMatrix(0.0), expected, 1e-5f);

    // A bone runs no clock and ignores the general node parent.
    Bone other(nullptr, 2, 0);
    other.position[0].value = 50;
    child.parent = &other;
    child.clockEnabled = true;
    child.clockSpeed = 5.0f;
    child.invalidate();
    expectMatrixNear(child.getMatrix(1.0), expected, 1e-5f);
    EXPECT_EQ(child.clockTime, 0.0f);
}

TEST(Bone, ParentCyclesEnd)
{
    Bone a(nullptr, 0, 0), b(nullptr, 1, 0);
    a.parentBone = &b;
    b.parentBone = &a;
    setRest(a, {1, 0, 0}, 0, 0, 0);
    setRest(b, {0, 1, 0}, 0, 0, 0);
    a.updateRestMatrix(0.0);
    EXPECT_TRUE(a.restValid);
    for (float f : a.getMatrix(0.0).m)
        EXPECT_TRUE(std::isfinite(f));
}
