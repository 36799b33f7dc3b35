/*
 * Checks a bone's rest data, which needs no device, and then the wire drawing, which does. The
 * drawing test clears a headless frame, sets a camera, lets the nodes and the bone draw
 * themselves, and only then reads the frame back and probes single points in world space.
 */
#include "FrameReadback.h"
#include "HeadlessEngine.h"
#include "SceneTestSupport.h"
#include "scene/Bone.h"

namespace
{
constexpr uint32_t BACKGROUND = 0x102030;
}

TEST(BoneRest, StartAxisAndReachForTheMeshBuild)
{
    Bone parent(nullptr, 0, 0), child(nullptr, 1, 0);
    parent.restPosition = {1, 2, 3};
    child.parentBone = &parent;
    child.restPosition = {0, 0, 2};
    child.restRotation[1] = 1.5707964f;  // turned about y: its axis becomes +x
    child.restLength = 3.0f;
    child.strength = 0.5f;
    child.scaleStrength = true;
    child.limitedRange = true;
    child.minRange = 0.25f;
    child.maxRange = 4.0f;
    const BoneRestData rest = child.restData(0.0);
    EXPECT_TRUE(child.restValid);
    // The parent's rest position (1, 2, 3) plus the child's offset (0, 0, 2). The child's own turn
    // changes its direction, not where it starts.
    expectVectorNear(rest.position, {1, 2, 5});
    expectVectorNear(rest.direction, {1, 0, 0});
    EXPECT_EQ(rest.length, 3.0f);
    EXPECT_EQ(rest.strength, 0.5f);
    EXPECT_TRUE(rest.scaleStrength);
    EXPECT_TRUE(rest.limitedRange);
    EXPECT_EQ(rest.inner, 0.25f);
    EXPECT_EQ(rest.outer, 4.0f);
    // The outline it draws is its own.
    const auto* wires = dynamic_cast<BoneWiresMesh*>(child.extraWireMesh);
    ASSERT_NE(wires, nullptr);
    EXPECT_EQ(wires->bone, static_cast<MeshBone*>(&child));
}

TEST(NodeWires, TargetLinkAndBoneOutlineDrawnOnTheNodesRenderer)
{
    HeadlessEngine headless(1, 96, 64);
    ASSERT_TRUE(headless.ready());
    Engine& engine = *headless.engine;
    // The clear colour needs the alpha bits, while the probes below compare with BACKGROUND
    // without them.
    clearFrame(engine, 0xFF000000 | BACKGROUND);
    setTestCamera(engine, 8.0f);

    // A node at (−3, 1) aimed at one at (3, −1). A pivot is the point that
    // lands on the position.
    PerspectiveNode node(nullptr, Node::TYPE_OBJECT, 1), target(nullptr, Node::TYPE_OBJECT, 2);
    node.position[0].value = -3;
    node.position[1].value = 1;
    target.position[0].value = 3;
    target.position[1].value = -1;
    node.pivotPosition = target.pivotPosition = {0, 1, 0};
    node.engine = target.engine = &engine;
    Vector3 from, to;
    // With no target set the call must report that there is no link, so the ends are not looked at
    // here.
    EXPECT_FALSE(node.targetLinkEnds(0.0, &from, &to));
    node.target = &target;
    ASSERT_TRUE(node.targetLinkEnds(0.0, &from, &to));
    expectVectorNear(from, {-3, 1, 0});
    expectVectorNear(to, {3, -1, 0});

    // A bone along −y from (4, 3), 2 long.
    Bone bone(nullptr, 0, 0);
    bone.engine = &engine;
    bone.restLength = 2.0f;
    bone.pitch.value = 1.5707964f;  // z turned down onto −y
    bone.position[0].value = 4;
    bone.position[1].value = 3;

    node.renderWireMeshes(0.0);
    target.renderWireMeshes(0.0);  // no target of its own: nothing
    bone.renderWireMeshes(0.0);
    FrameReadback frame(engine);
    EXPECT_TRUE(frame.showsNear({0, 0, 0}, 0xFF00FF));
    // A quarter of the way from the middle to the target: the link follows y = −x / 3.
    EXPECT_TRUE(frame.showsNear({1.5f, -0.5f, 0}, 0xFF00FF));
    // The bone covers y from 3 down to 1, so 1.2 is still on the outline and 0.5, probed next, is
    // past its tip.
    EXPECT_TRUE(frame.showsNear({4.0f, 3.0f - 1.8f, 0}, 0xCCCCCC));
    EXPECT_EQ(frame.rgbAt({4.0f, 3.0f - 2.5f, 0}), BACKGROUND);
    EXPECT_EQ(frame.rgbAt({0, -2, 0}), BACKGROUND);

}
