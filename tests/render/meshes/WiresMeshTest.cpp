#include "FrameReadback.h"
#include "HeadlessEngine.h"
#include "render/meshes/MeshBone.h"
#include "render/meshes/TargetLink.h"
#include "render/meshes/WiresMesh.h"

#include <gtest/gtest.h>

namespace
{
// Held without alpha because rgbAt is compared with the colour alone; the clears add the opaque
// alpha.
constexpr uint32_t BACKGROUND = 0x102030;

struct WiresDraw : ::testing::Test
{
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so nothing is drawn on a
        // head that isn't ready.
        ASSERT_TRUE(headless.ready());
        clearFrame(engine, 0xFF000000 | BACKGROUND);
        // Lighting on and no light: whatever is lit comes out black.
        engine.d3ddevice->setRenderState(gfx::RS_LIGHTING, 1);
        engine.d3ddevice->setRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    }

    HeadlessEngine headless{1, 96, 96};
    // Bound from headless, so it must stay declared after it: members are initialised in
    // declaration order.
    Engine& engine = *headless.engine;
};

class StandInBone : public MeshBone
{
public:
    BoneRestData restData(double) override { return {{0, 0, 0}, {0, 0, 1}, length, 1, false, false, 0, 1}; }
    Matrix boneMatrix(double) override { return matrix; }
    float length = 4.0f;
    Matrix matrix = Matrix::identity();
};

class StandInLink : public TargetLink
{
public:
    bool targetLinkEnds(double, Vector3* a, Vector3* b) override
    {
        *a = from;
        *b = to;
        // The ends are written even when this is false, so the flag alone tells the mesh that
        // there is no line.
        return linked;
    }
    Vector3 from{-2, -1, 0}, to{2, 1, 0};
    bool linked = true;
};
}

TEST_F(WiresDraw, CrossStaysAlongTheWorldAxesAtTheObjectsPosition)
{
    // Seen from a corner, so that all three axes show.
    EffectParameters& p = *engine.effectParameters;
    p.setView(Matrix::translation(-5, 0, 0) * Matrix::rotationY(0.6f) * Matrix::rotationX(0.45f) *
              Matrix::translation(0, 0, 5));
    // Clip space is 2 wide over 96 pixels, so this gives 30 pixels per unit. The view distance of
    // 5 becomes depth 0.5.
    p.setProjection(Matrix::scaling(2.0f * 30 / 96, 2.0f * 30 / 96, 0.1f));
    // A 30° turn puts the point at 0.7 on the object's own x axis 0.35 away from the world axis,
    // enough to tell the two apart.
    const Matrix world = Matrix::rotationY(0.5235988f) * Matrix::translation(5, 0, 0);
    p.setWorld(world);

    CrossWiresMesh cross(&engine, nullptr);
    EXPECT_TRUE(cross.build(1));
    EXPECT_EQ(cross.corners[0], (Vector3{-1, -1, -1}));
    EXPECT_EQ(cross.corners[7], (Vector3{1, 1, 1}));
    cross.render(0.0, nullptr, nullptr, 0.0f);

    FrameReadback frame(engine);
    for (float s : {-0.7f, 0.7f})
    {
        EXPECT_TRUE(frame.showsNear({5 + s, 0, 0}, 0xFF0000)) << s;
        EXPECT_TRUE(frame.showsNear({5, s, 0}, 0x00FF00)) << s;
        EXPECT_TRUE(frame.showsNear({5, 0, s}, 0x0000FF)) << s;
    }
    // Not turned with the object.
    EXPECT_FALSE(frame.showsNear(Vector3::transformCoord({0.7f, 0, 0}, world), 0xFF0000));
    EXPECT_EQ(frame.rgbAt({5.5f, 0.5f, 0.5f}), BACKGROUND);
    // World matrix and lighting are engine state shared with other draws, so the render has to
    // leave both as it found them.
    EXPECT_EQ(p.world, world);
    uint32_t lighting = 0;
    engine.d3ddevice->getRenderState(gfx::RS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, 1u);
}

TEST_F(WiresDraw, BoneOutlineInTheBoneFrameSizedByItsLength)
{
    setTestCamera(engine, 8.0f);
    StandInBone bone;
    // The bone lies along +x: its z axis turned onto x.
    bone.matrix = Matrix::rotationY(1.5707964f) * Matrix::translation(-2, 0, 0);
    BoneWiresMesh wires(&engine, &bone);
    wires.build(1);
    const Matrix before = engine.effectParameters->world;
    wires.render(0.0, nullptr, nullptr, 0.0f);
    FrameReadback frame(engine);
    const uint32_t grey = 0xCCCCCC;
    // From the start to the ring at 0.4 (±0.4 across), on to the tip at 4.
    EXPECT_TRUE(frame.showsNear({-2.0f + 0.2f, 0.2f, 0}, grey));
    EXPECT_TRUE(frame.showsNear({-2.0f + 0.4f, 0.4f, 0}, grey));
    // 2.2 is halfway from the ring at 0.4 to the tip at 4, so the edge has closed in from 0.4 to
    // 0.2.
    EXPECT_TRUE(frame.showsNear({-2.0f + 2.2f, 0.2f, 0}, grey));
    EXPECT_TRUE(frame.showsNear({-2.0f + 3.8f, 0.0f, 0}, grey));
    EXPECT_EQ(frame.rgbAt({-3.0f, 0, 0}), BACKGROUND);
    EXPECT_EQ(frame.rgbAt({2.6f, 0, 0}), BACKGROUND);
    EXPECT_EQ(engine.effectParameters->world, before);
}

TEST_F(WiresDraw, TargetLineInWorldSpaceWhateverTheWorldMatrix)
{
    setTestCamera(engine, 8.0f);
    // If the render used this matrix, the line's middle would land on (3, 3, 0), which is checked
    // for background below.
    engine.effectParameters->setWorld(Matrix::translation(3, 3, 0));
    StandInLink link;
    TargetWiresMesh wires(&engine, &link);
    wires.render(0.0, nullptr, nullptr, 0.0f);
    FrameReadback frame(engine);
    EXPECT_TRUE(frame.showsNear({0, 0, 0}, 0xFF00FF));
    EXPECT_TRUE(frame.showsNear({1.5f, 0.75f, 0}, 0xFF00FF));
    EXPECT_EQ(frame.rgbAt({3, 3, 0}), BACKGROUND);

    // Without a target nothing is drawn.
    clearFrame(engine, 0xFF000000 | BACKGROUND);
    link.linked = false;
    wires.render(0.0, nullptr, nullptr, 0.0f);
    EXPECT_EQ(FrameReadback(engine).rgbAt({0, 0, 0}), BACKGROUND);
}
