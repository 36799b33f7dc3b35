#include "SceneTestSupport.h"
#include "scene/PerspectiveNode.h"

#include <cmath>
#include <numbers>

// Matrices marked "script" come from tests/scene/expected_values.py, which
// builds them from the node formulas independently of this code.

namespace
{
constexpr float HALF_PI = std::numbers::pi_v<float> / 2.0f;

class TestNode : public PerspectiveNode
{
public:
    TestNode() : PerspectiveNode(nullptr, TYPE_OBJECT, 1) {}
    void place(float x, float y, float z)
    {
        position[0].value = x;
        position[1].value = y;
        position[2].value = z;
    }
    void turn(float h, float p, float b)
    {
        heading.value = h;
        pitch.value = p;
        bank.value = b;
    }
    Vector3 zAxis(double t) { return Vector3::transformNormal({0, 0, 1}, getMatrix(t)); }
};
}

TEST(Node, DefaultsScaleThenMove)
{
    TestNode node;
    EXPECT_EQ(node.getMatrix(0.0), Matrix::identity());
    node.invalidate();
    node.setScale({2, 2, 2});
    node.place(1, 0, 0);
    // (1, 1, 1) scaled to (2, 2, 2), then moved by (1, 0, 0).
    expectVectorNear(Vector3::transformCoord({1, 1, 1}, node.getMatrix(0.0)), {3, 2, 2});
}

TEST(Node, PivotStaysAtThePosition)
{
    TestNode node;
    node.pivotPosition = {1, 0, 0};
    node.turn(HALF_PI, 0, 0);
    node.place(5, 0, 0);
    expectVectorNear(Vector3::transformCoord({1, 0, 0}, node.getMatrix(0.0)), {5, 0, 0});
    // Heading π/2 turns the node's z axis onto x.
    expectVectorNear(node.zAxis(0.0), {1, 0, 0});
}

TEST(Node, RotationOrders)
{
    struct Case
    {
        int32_t order[3];
        Matrix expected;
    };
    // Script: position (1, 2, 3), heading 0.3, pitch −0.4, bank 0.7, scale
    // (2, 1, 0.5), pivot (0.5, −1, 2), pivot rotation (0.1, 0.2, −0.3).
    const Case cases[] = {
        {{1, 0, 2},
         {{1.40382446f, 0.834937755f, -1.15419055f, 0, -0.455756073f, 0.885889716f, 0.0865205898f, 0, 0.273681212f,
           0.101142408f, 0.406040401f, 0, -0.705030727f, 2.26613602f, 2.85153506f, 1}}},
        {{0, 1, 2},
         {{1.49008668f, 0.62267832f, -1.1797938f, 0, -0.356583893f, 0.933308868f, 0.0422194873f, 0, 0.281850293f,
           0.0894461923f, 0.403187042f, 0, -0.665327818f, 2.44307732f, 2.8257423f, 1}}},
        {{2, 1, 0},
         {{1.622689f, 0.799339531f, -0.853192084f, 0, -0.513015668f, 0.836664942f, -0.191850721f, 0, 0.14012051f,
           0.18725374f, 0.441930175f, 0, -0.604601186f, 2.0624877f, 2.35088497f, 1}}},
    };
    for (const Case& c : cases)
    {
        TestNode node;
        node.place(1, 2, 3);
        node.turn(0.3f, -0.4f, 0.7f);
        node.setScale({2, 1, 0.5f});
        node.pivotPosition = {0.5f, -1, 2};
        node.pivotRotation[0] = 0.1f;
        node.pivotRotation[1] = 0.2f;
        node.pivotRotation[2] = -0.3f;
        std::copy(std::begin(c.order), std::end(c.order), node.rotationOrder);
        SCOPED_TRACE(testing::Message() << "order " << c.order[0] << c.order[1] << c.order[2]);
        expectMatrixNear(node.getMatrix(0.0), c.expected);
        expectMatrixNear(node.buildLocalMatrix(0.0), c.expected);
    }
}

TEST(Node, ParentChain)
{
    TestNode grandparent, parent, child;
    grandparent.place(0, 0, 5);
    grandparent.turn(1.0f, 0, 0);
    parent.place(2, 0, 0);
    parent.turn(0, 0.5f, 0);
    parent.setScale({3, 3, 3});
    child.place(0, 1, 0);
    child.turn(0, 0, 0.25f);
    child.setScale({1, 2, 1});
    parent.parent = &grandparent;
    child.parent = &parent;
    // Script.
    expectMatrixNear(child.getMatrix(0.0),
                     {{1.86994195f, 0.651352201f, -2.25367642f, 0, 1.5432499f, 5.10180387f, 2.75499129f, 0, 2.21538079f,
                       -1.43827662f, 1.42247965f, 0, 2.29087265f, 2.63274769f, 4.0941622f, 1}},
                     1e-5f);
    Matrix product;
    matrixMultiply(&product, child.getMatrix(0.0), child.getInvMatrix(0.0));
    expectMatrixNear(product, Matrix::identity(), 1e-5f);
}

TEST(Node, TargetedControllers)
{
    TestNode node, target;
    target.place(3, 4, 5);
    node.target = &target;
    node.hController = Node::CONTROLLER_TARGETED;
    node.pController = Node::CONTROLLER_TARGETED;
    const Vector3 angles = node.updateControllers(0.0);
    EXPECT_NEAR(angles.y, std::atan2(3.0, 5.0), 1e-6);
    EXPECT_NEAR(angles.x, std::atan2(4.0, std::sqrt(34.0)), 1e-6);
    // The node's z axis points at the target.
    const float length = std::sqrt(50.0f);
    expectVectorNear(node.zAxis(0.0), {3 / length, 4 / length, 5 / length});

    // A target on the node itself has no direction: the angles are 0.
    TestNode onTop, here;
    onTop.target = &here;
    onTop.hController = onTop.pController = Node::CONTROLLER_TARGETED;
    const Matrix m = onTop.getMatrix(0.0);
    for (float f : m.m)
        EXPECT_TRUE(std::isfinite(f));
    EXPECT_EQ(m, Matrix::identity());

    // Without a target the heading channel stands.
    TestNode untargeted;
    untargeted.hController = Node::CONTROLLER_TARGETED;
    untargeted.turn(HALF_PI, 0, 0);
    expectVectorNear(untargeted.zAxis(0.0), {1, 0, 0});
}

TEST(Node, TargetedChildOfATurnedParent)
{
    TestNode parent, child, target;
    parent.place(0, 2, 0);
    parent.turn(0.5f, 0.2f, 0);
    target.place(4, 6, 8);
    target.pivotPosition = {0, 1, 0};
    child.place(1, 0, 0);
    child.parent = &parent;
    child.target = &target;
    child.hController = child.pController = Node::CONTROLLER_TARGETED;
    // Script: the parent's pitch is cancelled, its heading is not.
    expectMatrixNear(child.getMatrix(0.0),
                     {{0.657857272f, 0, -0.753142623f, 0, -0.304860224f, 0.91441225f, -0.266290221f, 0, 0.68868284f,
                       0.404784187f, 0.601552748f, 0, 0.877582562f, 2, -0.479425539f, 1}},
                     1e-5f);
}

TEST(Node, AlignToPath)
{
    TestNode node;
    node.position[0].envelope = linearEnvelope(0, 0, 1, 1);
    node.position[1].envelope = linearEnvelope(0, 0, 1, 1);
    node.pathAlignLookAhead = 0.1f;
    node.hController = Node::CONTROLLER_ALIGN_TO_PATH;
    node.pController = Node::CONTROLLER_ALIGN_TO_PATH;
    // Moving along (1, 1, 0): heading π/2, pitch up π/4, so z points along the path.
    const float d = std::sqrt(0.5f);
    expectVectorNear(node.zAxis(0.5), {d, d, 0});
    // The channels end at the node's own time, not the look-ahead.
    EXPECT_FLOAT_EQ(node.position[0].value, 0.5f);

    // Heading only, moving along x: heading π/2 turns (0, 0, 1) into (1, 0, 0).
    TestNode flat;
    flat.position[0].envelope = linearEnvelope(0, 0, 1, 1);
    flat.pathAlignLookAhead = 0.1f;
    flat.hController = Node::CONTROLLER_ALIGN_TO_PATH;
    EXPECT_NEAR(flat.updateControllers(0.5).y, HALF_PI, 1e-6);
    expectVectorNear(flat.zAxis(0.5), {1, 0, 0});
}

TEST(Node, AlignToPathUnderATurningParent)
{
    TestNode parent, child;
    parent.heading.envelope = linearEnvelope(0, 0, 1, HALF_PI);
    child.position[0].envelope = linearEnvelope(0, 0, 1, 1);
    child.parent = &parent;
    child.pathAlignLookAhead = 0.25f;
    child.hController = Node::CONTROLLER_ALIGN_TO_PATH;
    // Script. The parent is asked for 0.75 s as well; that must not become
    // its cached matrix for 0.5 s.
    expectMatrixNear(child.getMatrix(0.5),
                     {{-0.557835105f, 0, 0.829951803f, 0, 0, 1, 0, 0, -0.829951803f, 0, -0.557835105f, 0,
                       0.353553383f, 0, -0.353553398f, 1}},
                     1e-5f);
    expectMatrixNear(parent.getMatrix(0.5), Matrix::rotationY(HALF_PI * 0.5f));
}

TEST(Node, MatrixAtAnotherTimeLeavesTheCache)
{
    TestNode parent, node;
    parent.position[1].envelope = linearEnvelope(0, 0, 10, 100);
    node.position[0].envelope = linearEnvelope(0, 0, 10, 10);
    node.parent = &parent;
    const Matrix now = node.getMatrix(5.0);
    EXPECT_FLOAT_EQ(now.m[12], 5.0f);
    EXPECT_FLOAT_EQ(now.m[13], 50.0f);

    const Matrix before = node.getMatrix(4.0);
    EXPECT_FLOAT_EQ(before.m[12], 4.0f);
    EXPECT_FLOAT_EQ(before.m[13], 40.0f);
    EXPECT_EQ(node.world, now);
    EXPECT_EQ(node.getMatrix(5.0), now);
    EXPECT_FLOAT_EQ(parent.getMatrix(5.0).m[13], 50.0f);

    EXPECT_FLOAT_EQ(node.getInvMatrix(5.0).m[12], -5.0f);
    EXPECT_FLOAT_EQ(node.getInvMatrix(6.0).m[12], -6.0f);
    EXPECT_FLOAT_EQ(node.invWorld.m[12], -5.0f);

    // After invalidation the next request fills the cache anew.
    node.invalidate();
    parent.invalidate();
    EXPECT_FLOAT_EQ(node.getMatrix(7.0).m[12], 7.0f);
    EXPECT_FLOAT_EQ(node.world.m[12], 7.0f);
}

TEST(Node, Clock)
{
    TestNode node;
    // x follows the node's own time one to one.
    node.position[0].envelope = linearEnvelope(0, 0, 1, 1);
    node.clockEnabled = true;
    node.clockSpeed = 1.0f;
    auto at = [&](double t)
    {
        node.invalidate();
        return node.getMatrix(t).m[12];
    };
    EXPECT_FLOAT_EQ(at(1.0), 1.0f);
    EXPECT_FLOAT_EQ(at(1.5), 1.5f);
    EXPECT_EQ(node.clockLastTime, 1.5);

    // A look at another time does not run the clock.
    EXPECT_FLOAT_EQ(node.getMatrix(2.5).m[12], 2.5f);
    EXPECT_FLOAT_EQ(node.clockTime, 1.5f);
    EXPECT_EQ(node.clockLastTime, 1.5);

    // Acceleration 1 towards speed 3, from rest at time 0; limit 7.
    TestNode accelerating;
    accelerating.position[0].envelope = linearEnvelope(0, 0, 1, 1);
    accelerating.clockEnabled = true;
    accelerating.clockAcceleration = 1.0f;
    accelerating.clockTargetSpeed = 3.0f;
    accelerating.clockLimited = true;
    accelerating.clockMax = 7.0f;
    struct Step
    {
        double t;
        float time, speed;
    };
    // By hand: the speed rises 1, 2, 3, is held at 3, then the clock stops at 7.
    const Step steps[] = {{1, 1, 1}, {2, 3, 2}, {3, 6, 3}, {4, 7, 0}, {5, 7, 0}};
    for (const Step& s : steps)
    {
        accelerating.invalidate();
        EXPECT_FLOAT_EQ(accelerating.getMatrix(s.t).m[12], s.time) << s.t;
        EXPECT_FLOAT_EQ(accelerating.clockSpeed, s.speed) << s.t;
    }

    // Braking towards speed 0.5 from 2, with a lower limit of −1 when
    // running backwards in scene time.
    TestNode braking;
    braking.clockEnabled = true;
    braking.clockSpeed = 2.0f;
    braking.clockAcceleration = -1.0f;
    braking.clockTargetSpeed = 0.5f;
    braking.clockLimited = true;
    braking.clockMin = -1.0f;
    braking.clockMax = 100.0f;
    braking.updateMatrix(1.0);
    EXPECT_FLOAT_EQ(braking.clockSpeed, 1.0f);
    EXPECT_FLOAT_EQ(braking.clockTime, 1.0f);
    braking.updateMatrix(2.0);
    EXPECT_FLOAT_EQ(braking.clockSpeed, 0.5f);
    EXPECT_FLOAT_EQ(braking.clockTime, 1.5f);
    braking.updateMatrix(-4.0);
    EXPECT_FLOAT_EQ(braking.clockTime, -1.0f);
    EXPECT_FLOAT_EQ(braking.clockSpeed, 0.0f);
}

TEST(Node, PositionLimitsAndTranslate)
{
    TestNode free;
    free.translate({2, 0, 0});
    EXPECT_EQ(free.getPosition(0.0), (Vector3{2, 0, 0}));

    TestNode boxed;
    boxed.setPositionLimits({-1, -1, -1}, {1, 1, 1});
    // Clamped-off 0.2 against 1 kept: the move is clamped to the wall.
    boxed.translate({1.2f, 0, 0});
    expectVectorNear(boxed.getPosition(0.0), {1, 0, 0});
    // From the middle, 1 of a 2 move would be cut off: refused.
    boxed.setPosition({0, 0, 0});
    boxed.translate({2, 0, 0});
    EXPECT_EQ(boxed.getPosition(0.0), (Vector3{0, 0, 0}));
    // Pushed straight against the wall it stays.
    boxed.setPosition({1, 0, 0});
    boxed.translate({0.5f, 0, 0});
    EXPECT_EQ(boxed.getPosition(0.0), (Vector3{1, 0, 0}));
    // Sliding along the wall goes on.
    boxed.translate({0.1f, 0.5f, 0});
    expectVectorNear(boxed.getPosition(0.0), {1, 0.5f, 0});

    boxed.setPosition({5, -5, 0.5f});
    EXPECT_EQ(boxed.getPosition(0.0), (Vector3{1, -1, 0.5f}));
}

TEST(Node, RotationLimits)
{
    TestNode node;
    node.setRotation({2, 5, 3}, true);
    EXPECT_FLOAT_EQ(node.pitch.value, -node.rotationMax[0]);
    EXPECT_FLOAT_EQ(node.heading.value, 5.0f);
    EXPECT_FLOAT_EQ(node.bank.value, -3.0f);

    node.setHeadingLimits(-1, 1);
    node.setBankLimits(-0.5f, 0.5f);
    EXPECT_EQ(node.rotationLimitFlags, Node::LIMIT_PITCH | Node::LIMIT_HEADING | Node::LIMIT_BANK);
    node.setRotation({-2, 5, -3}, true);
    EXPECT_FLOAT_EQ(node.pitch.value, HALF_PI);
    EXPECT_FLOAT_EQ(node.heading.value, 1.0f);
    EXPECT_FLOAT_EQ(node.bank.value, 0.5f);
    node.setRotation({-2, 5, -3}, false);
    EXPECT_FLOAT_EQ(node.pitch.value, 2.0f);
    EXPECT_FLOAT_EQ(node.heading.value, 5.0f);
}

TEST(Node, CopyTransform)
{
    TestNode source, copy;
    source.position[2].envelope = linearEnvelope(0, 0, 1, 3);
    source.heading.envelope = linearEnvelope(0, 0, 1, 0.5f);
    source.pivotPosition = {1, 2, 3};
    source.pivotRotation[1] = 0.25f;
    source.rotationOrder[0] = 2;
    source.hController = Node::CONTROLLER_ALIGN_TO_PATH;
    source.pathAlignLookAhead = 0.5f;
    source.parent = &copy;
    copy.copyTransform(source, 2.0);
    EXPECT_FLOAT_EQ(copy.position[2].value, 6.0f);
    EXPECT_FLOAT_EQ(copy.heading.value, 1.0f);
    EXPECT_FLOAT_EQ(source.position[2].value, 6.0f);
    EXPECT_EQ(copy.pivotPosition, (Vector3{1, 2, 3}));
    EXPECT_EQ(copy.pivotRotation[1], 0.25f);
    EXPECT_EQ(copy.rotationOrder[0], 2);
    EXPECT_EQ(copy.hController, Node::CONTROLLER_ALIGN_TO_PATH);
    EXPECT_EQ(copy.pathAlignLookAhead, 0.5f);
    EXPECT_EQ(copy.parent, nullptr);
    EXPECT_EQ(copy.position[2].envelope, nullptr);
}

TEST(Node, CyclesEndWithFiniteMatrices)
{
    // Two nodes aiming at each other, and a parent loop from a damaged scene.
    TestNode a, b;
    a.place(0, 0, 0);
    b.place(0, 0, 5);
    a.target = &b;
    b.target = &a;
    a.hController = a.pController = b.hController = b.pController = Node::CONTROLLER_TARGETED;
    expectVectorNear(a.zAxis(0.0), {0, 0, 1});
    expectVectorNear(b.zAxis(0.0), {0, 0, -1}, 1e-5f);

    TestNode c, d;
    c.parent = &d;
    d.parent = &c;
    c.pController = Node::CONTROLLER_TARGETED;
    c.target = &a;
    for (float f : c.getMatrix(0.0).m)
        EXPECT_TRUE(std::isfinite(f));
    for (float f : d.getMatrix(1.0).m)
        EXPECT_TRUE(std::isfinite(f));
}

TEST(Node, OwnUpdateMatrixFillsTheCacheForItsTime)
{
    // A kind that builds its world its own way (a mirrored view) overrides
    // only the update: the matrix it built is the one asked for at that time.
    class FixedView : public TestNode
    {
    public:
        void updateMatrix(double) override
        {
            world = Matrix::translation(7, 8, 9);
            worldValid = true;
        }
        void updateInvMatrix(double) override
        {
            invWorld = Matrix::translation(-7, -8, -9);
            invWorldValid = true;
        }
    };
    FixedView view;
    EXPECT_EQ(view.getMatrix(3.0), Matrix::translation(7, 8, 9));
    EXPECT_EQ(view.getMatrix(3.0), Matrix::translation(7, 8, 9));
    EXPECT_EQ(view.getInvMatrix(3.0), Matrix::translation(-7, -8, -9));
}
