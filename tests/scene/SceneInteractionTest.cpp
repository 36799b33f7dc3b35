#include "SceneTestSupport.h"
#include "render/Engine.h"
#include "scene/GhostObject.h"
#include "scene/Meta.h"
#include "scene/Scene.h"
#include "scene/SceneInteraction.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float HALF_PI = 1.5707964f;

// A collision object whose answers the test sets, counting the questions.
class StandInCollision : public CollisionObject
{
public:
    bool sweep(const Vector3&, const Vector3&, float length, double) override
    {
        ++sweeps;
        lastLength = length;
        return hit;
    }
    bool overlap(Object&, Object&, SceneBase&, double) override
    {
        ++overlaps;
        return hit;
    }

    // One answer serves both questions; the separate counters tell which of them was asked.
    bool hit = false;
    int sweeps = 0;
    int overlaps = 0;
    float lastLength = 0.0f;
};

class SceneInteractionTest : public ::testing::Test
{
protected:
    SceneInteractionTest()
        : meta("rig", &engine), scene(meta.addScene(std::make_unique<Scene>(&meta))), rig(installSceneInteraction(engine))
    {
    }

    // The corners are in the object's own coordinates. The fixture keeps the mesh, the scene keeps
    // the object, and the returned pointer is good until the scene's object list is cleared.
    Object* boxObject(const Vector3& lo, const Vector3& hi)
    {
        meshes.push_back(boxMesh(lo, hi));
        Object* object = scene->addObject();
        object->addLOD(meshes.back().get(), 0.0f);
        return object;
    }

    StandInCollision& installCollision()
    {
        auto collision = std::make_unique<StandInCollision>();
        StandInCollision& held = *collision;
        meta.collisionObject = std::move(collision);
        return held;
    }

    Engine engine{nullptr};
    Meta meta;
    Scene* scene;
    std::vector<std::unique_ptr<PartigonMesh>> meshes;
    Engine::SceneInteraction* rig;
};

Vector3 translation(const Matrix& m)
{
    // Matrices are laid out for row vectors, so the translation is the fourth row, elements 12 to
    // 14.
    return {m.m[12], m.m[13], m.m[14]};
}
}

TEST_F(SceneInteractionTest, StartsOffWithNothingPickedAndItsStateStored)
{
    EXPECT_EQ(sceneInteraction(engine), rig);
    EXPECT_EQ(rig->currentCamera, nullptr);
    EXPECT_FALSE(rig->userCameraOn());
    // Having nothing picked is marked by the ghost, not by null.
    EXPECT_EQ(rig->picked, &rig->ghost());
    ASSERT_EQ(rig->cameras.size(), 1u);
    ASSERT_EQ(rig->objects.size(), 2u);
    EXPECT_NE(dynamic_cast<GhostObject*>(&rig->ghost()), nullptr);
    // The camera hangs from the pivot, so moving or turning the pivot carries it along.
    EXPECT_EQ(rig->camera().parent, &rig->pivot());
    ASSERT_NE(rig->pivot().firstMesh(), nullptr);
    EXPECT_EQ(rig->ghost().firstMesh(), nullptr);
    EXPECT_FALSE(rig->dragging);

    EXPECT_FALSE(rig->active);
    EXPECT_FALSE(rig->picking);

    rig->setUserCamera(true);
    EXPECT_EQ(rig->currentCamera, &rig->camera());
    EXPECT_TRUE(rig->active);
    rig->setUserCamera(false);
    EXPECT_EQ(rig->currentCamera, nullptr);
    EXPECT_FALSE(rig->active);
}

TEST_F(SceneInteractionTest, EarlyCollisionPutsTheRigBackWhereItStarted)
{
    StandInCollision& collision = installCollision();
    collision.hit = true;
    rig->pivot().setPosition({4.0f, 5.0f, 6.0f});
    rig->setUserCamera(true);
    // No storeCameraState() has run yet, so the hit returns the pivot to the origin it was created
    // at and not to the 4, 5, 6 set by hand.
    rig->movePivot(0.0, 1.0f, 0.0f, 0.0f);
    // As the scene renderer calls it, through the engine's rig.
    EXPECT_TRUE(engine.interaction->collideAndPick(scene, 0.0));
    expectVectorNear(rig->pivot().getPosition(0.0), {0.0f, 0.0f, 0.0f});
}

TEST_F(SceneInteractionTest, DollyNeverPassesThePivot)
{
    struct Case
    {
        float from, delta, expected;
    };
    // The camera sits behind the pivot on negative z. From −3 a step of 5 would reach 2 and stops
    // at 0, while 2 gives −1 and backing off by 2 gives −5.
    for (const Case& c : std::vector<Case>{{-3.0f, 5.0f, 0.0f}, {-3.0f, 2.0f, -1.0f}, {-3.0f, -2.0f, -5.0f}, {0.0f, 1.0f, 0.0f}})
    {
        rig->camera().setPosition({0.0f, 0.0f, c.from});
        engine.dollyInteractionCamera(c.delta, 0.0);
        EXPECT_FLOAT_EQ(rig->camera().getPosition(0.0).z, c.expected) << c.from << " + " << c.delta;
    }
}

TEST_F(SceneInteractionTest, MoveFollowsThePivotsOwnAxes)
{
    struct Case
    {
        float heading;
        Vector3 move;
        int row;
    };
    // The last number is the row of the pivot's matrix that holds the axis moved along: 0 for x, 1
    // for y, 2 for z.
    for (const Case& c : std::vector<Case>{{HALF_PI, {1, 0, 0}, 0}, {HALF_PI, {0, 0, 1}, 2}, {0.0f, {0, 1, 0}, 1}})
    {
        rig->pivot().setPosition({0.0f, 0.0f, 0.0f});
        rig->pivot().setRotation({0.0f, c.heading, 0.0f}, false);
        // Drops matrices kept from the case before, so that both the expected axis and the move
        // use this case's heading.
        rig->invalidateNodes();
        const Matrix m = rig->pivot().getMatrix(0.0);
        Vector3 axis{m.m[4 * c.row], m.m[4 * c.row + 1], m.m[4 * c.row + 2]};
        axis.normalize();
        engine.moveInteractionCamera(0.0, c.move.x, c.move.y, c.move.z);
        expectVectorNear(rig->pivot().getPosition(0.0), axis, 1e-5f);
    }
    // Heading 90° turns the first row away from the world's x axis.
    rig->pivot().setPosition({0.0f, 0.0f, 0.0f});
    rig->pivot().setRotation({0.0f, HALF_PI, 0.0f}, false);
    rig->invalidateNodes();
    engine.moveInteractionCamera(0.0, 1.0f, 0.0f, 0.0f);
    // The sign of z is left open here; the loop above compares the whole vector for the same turn.
    EXPECT_NEAR(std::fabs(rig->pivot().getPosition(0.0).z), 1.0f, 1e-5f);
    EXPECT_NEAR(rig->pivot().getPosition(0.0).x, 0.0f, 1e-5f);
}

TEST_F(SceneInteractionTest, DraggedChildMovesByTheDeltaInItsParentsFrame)
{
    Object* parent = boxObject({-1, -1, -1}, {1, 1, 1});
    parent->setPosition({10.0f, 0.0f, 0.0f});
    parent->setRotation({0.0f, HALF_PI, 0.0f}, false);
    parent->setScale({2.0f, 2.0f, 2.0f});
    Object* child = boxObject({-1, -1, -1}, {1, 1, 1});
    child->parent = parent;
    child->setPosition({1.0f, 2.0f, 3.0f});

    rig->setUserCamera(true);
    rig->picking = true;
    rig->storeCameraState(0.0, true);
    // The pick is made by hand, so the ghost must be given the child's transform and parent as
    // well.
    rig->picked = child;
    rig->ghost().copyTransform(*child, 0.0);
    rig->ghost().parent = parent;

    // The delta is a direction, so the parent's position plays no part, but its scale does: 3 up
    // in the world is 1.5 under a parent scaled by 2, and the heading leaves y alone. The child
    // goes from (1, 2, 3) to (1, 3.5, 3).
    const Vector3 expected = Vector3{1.0f, 2.0f, 3.0f} + Vector3::transformNormal({0.0f, 3.0f, 0.0f}, parent->getInvMatrix(0.0));
    engine.moveInteractionCamera(0.0, 0.0f, 3.0f, 0.0f);
    expectVectorNear(child->getPosition(0.0), expected, 1e-5f);
    // The pivot has no scaled parent and moves by the full 3.
    expectVectorNear(rig->pivot().getPosition(0.0), {0.0f, 3.0f, 0.0f}, 1e-5f);

    // The frame's drag keeps the move and the ghost shows the child.
    EXPECT_TRUE(rig->collideAndPick(scene, 0.0));
    expectVectorNear(child->getPosition(0.0), expected, 1e-5f);
    EXPECT_EQ(rig->ghost().firstMesh(), child->firstMesh());
    EXPECT_EQ(rig->ghost().parent, parent);
}

TEST_F(SceneInteractionTest, AMoveWithoutPickLeavesSceneObjectsAlone)
{
    Object* object = boxObject({-1, -1, -1}, {1, 1, 1});
    object->setPosition({5.0f, 0.0f, 0.0f});
    engine.moveInteractionCamera(0.0, 1.0f, 0.0f, 0.0f);
    expectVectorNear(object->getPosition(0.0), {5.0f, 0.0f, 0.0f});
}

TEST_F(SceneInteractionTest, PicksTheSmallestBoxAroundThePivotTheEarlierOnATie)
{
    struct Case
    {
        std::vector<float> halfSizes;  // boxes around the origin, in list order
        int expected;                  // −1: nothing picked
    };
    // In the last case the box of half size 2 at index 1 beats 5 and 3, and the equal one at index
    // 2 does not replace it.
    const std::vector<Case> cases = {
        {{10.0f, 1.0f}, 1},
        {{1.0f, 10.0f}, 0},
        {{2.0f, 2.0f}, 0},
        {{5.0f, 2.0f, 2.0f, 3.0f}, 1},
    };
    for (const Case& c : cases)
    {
        scene->objects.clear();
        std::vector<Object*> boxes;
        for (float h : c.halfSizes)
            boxes.push_back(boxObject({-h, -h, -h}, {h, h, h}));
        // Not a drag, so the pick of the case before is let go before a new one is made.
        rig->storeCameraState(0.0, false);
        rig->picking = true;
        rig->collideAndPick(scene, 0.0);
        ASSERT_NE(rig->picked, nullptr);
        EXPECT_EQ(rig->picked, boxes[size_t(c.expected)]);
        EXPECT_EQ(rig->ghost().firstMesh(), boxes[size_t(c.expected)]->firstMesh());
    }
}

TEST_F(SceneInteractionTest, PickingNeedsThePivotStrictlyInsideAndThePickFlag)
{
    Object* object = boxObject({0, -1, -1}, {1, 1, 1});  // the pivot lies on its face
    rig->picking = true;
    EXPECT_FALSE(rig->collideAndPick(scene, 0.0));
    EXPECT_EQ(rig->picked, &rig->ghost());

    // Shifted by −0.5 the box spans −0.5 to 0.5 in x, which puts the pivot strictly inside. From
    // here only the flag decides.
    object->setPosition({-0.5f, 0.0f, 0.0f});
    object->invalidate();
    rig->picking = false;
    rig->collideAndPick(scene, 0.0);
    EXPECT_EQ(rig->picked, &rig->ghost());
    EXPECT_EQ(rig->ghost().firstMesh(), nullptr);

    rig->picking = true;
    rig->collideAndPick(scene, 0.0);
    EXPECT_EQ(rig->picked, object);
    // Outside a drag the next frame lets go.
    rig->storeCameraState(0.0, false);
    EXPECT_EQ(rig->picked, &rig->ghost());
}

TEST_F(SceneInteractionTest, CollisionHitRestoresPositionAndRotation)
{
    StandInCollision& collision = installCollision();
    collision.hit = true;
    rig->setUserCamera(true);
    rig->camera().setPosition({0.0f, 0.0f, -4.0f});
    rig->pivot().setPosition({1.0f, 2.0f, 3.0f});
    rig->pivot().setRotation({-0.25f, 0.5f, 0.0f}, false);
    // This is the state that a hit returns to, so it has to be saved after the setup and before
    // the moves.
    rig->storeCameraState(0.0, false);

    engine.moveInteractionCamera(0.0, 0.0f, 0.0f, 2.0f);
    rig->turn(0.3f, 0.2f, 0.0f, 0.0);
    // Together the three calls change the pivot's position, its rotation and the camera's distance
    // (−4 to −3). One hit must undo them all.
    engine.dollyInteractionCamera(1.0f, 0.0);
    EXPECT_TRUE(rig->collideAndPick(scene, 0.0));
    EXPECT_EQ(collision.sweeps, 1);
    expectVectorNear(rig->pivot().getPosition(0.0), {1.0f, 2.0f, 3.0f});
    expectVectorNear(rig->camera().getPosition(0.0), {0.0f, 0.0f, -4.0f});
    EXPECT_FLOAT_EQ(rig->pivot().heading.value, 0.5f);
    // setRotation() was given −0.25 about x; the pitch channel holds the angle with the opposite
    // sign.
    EXPECT_FLOAT_EQ(rig->pivot().pitch.value, 0.25f);
    // The camera's world matrix must follow the restored values and not stay at the place it was
    // moved to.
    expectVectorNear(translation(rig->camera().getMatrix(0.0)), rig->savedCameraWorld, 1e-5f);

    // Without a move the sweep is not asked.
    rig->storeCameraState(0.0, false);
    EXPECT_FALSE(rig->collideAndPick(scene, 0.0));
    EXPECT_EQ(collision.sweeps, 1);
    // Nor without a current camera.
    rig->setUserCamera(false);
    engine.moveInteractionCamera(0.0, 0.0f, 0.0f, 2.0f);
    EXPECT_FALSE(rig->collideAndPick(scene, 0.0));
    EXPECT_EQ(collision.sweeps, 1);
}

TEST_F(SceneInteractionTest, CollisionMissKeepsTheMove)
{
    StandInCollision& collision = installCollision();
    rig->setUserCamera(true);
    rig->storeCameraState(0.0, false);
    engine.moveInteractionCamera(0.0, 0.0f, 0.0f, 2.0f);
    EXPECT_FALSE(rig->collideAndPick(scene, 0.0));
    EXPECT_EQ(collision.sweeps, 1);
    // The sweep covers the camera's own path: the pivot moved 2 along z and took the camera with
    // it.
    EXPECT_NEAR(collision.lastLength, 2.0f, 1e-5f);
    expectVectorNear(rig->pivot().getPosition(0.0), {0.0f, 0.0f, 2.0f});
}

TEST_F(SceneInteractionTest, CollisionOffNeverUndoesAndADragAlwaysMoves)
{
    StandInCollision& collision = installCollision();
    collision.hit = true;
    engine.collision = false;
    Object* object = boxObject({-1, -1, -1}, {1, 1, 1});
    rig->setUserCamera(true);
    rig->picking = true;
    rig->storeCameraState(0.0, true);
    // This first frame only makes the pick: the box surrounds the pivot. The drag itself starts
    // with the next storeCameraState().
    rig->collideAndPick(scene, 0.0);
    ASSERT_EQ(rig->picked, object);

    rig->storeCameraState(0.0, true);
    engine.moveInteractionCamera(0.0, 0.5f, 0.0f, 0.0f);
    rig->turn(0.25f, 0.0f, 0.0f, 0.0);
    EXPECT_TRUE(rig->collideAndPick(scene, 0.0));
    EXPECT_EQ(collision.sweeps, 0);
    EXPECT_EQ(collision.overlaps, 0);
    expectVectorNear(rig->pivot().getPosition(0.0), {0.5f, 0.0f, 0.0f});
    // Without a parent the object moves by the same delta as the pivot, and it takes the turn as
    // well.
    expectVectorNear(object->getPosition(0.0), {0.5f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(object->heading.value, 0.25f);

    // With the switch on the stand-in's overlap keeps the object in place.
    engine.collision = true;
    rig->storeCameraState(0.0, true);
    rig->turn(0.25f, 0.0f, 0.0f, 0.0);
    rig->collideAndPick(scene, 0.0);
    EXPECT_EQ(collision.overlaps, 1);
    // Had the second turn been kept, the heading would be 0.5.
    EXPECT_FLOAT_EQ(object->heading.value, 0.25f);
}

TEST_F(SceneInteractionTest, TurnKeepsThePitchLimits)
{
    rig->turn(0.5f, 3.0f, 0.0f, 0.0);
    EXPECT_FLOAT_EQ(rig->pivot().heading.value, 0.5f);
    // The turn of 3.0 is cut off at a quarter circle, while the heading beside it is taken in
    // full.
    EXPECT_FLOAT_EQ(rig->pivot().pitch.value, HALF_PI);
    rig->turnCamera(0.5f, 0.0f, 0.0f, 0.0);
    EXPECT_FLOAT_EQ(rig->camera().heading.value, 0.0f);  // no current camera
    rig->setUserCamera(true);
    rig->turnCamera(0.5f, 0.0f, 0.0f, 0.0);
    EXPECT_FLOAT_EQ(rig->camera().heading.value, 0.5f);
}

TEST_F(SceneInteractionTest, GhostDrawsWithTheSwitchesInvertedAndPutsThemBack)
{
    // A stand-in mesh that records the switches it is drawn with.
    class Recording : public PartigonMesh
    {
    public:
        using PartigonMesh::PartigonMesh;
        void render(double, MeshOwner*, Node*, float) override
        {
            wireframe = engine->wireframe;
            ++renders;
        }
        bool wireframe = false;
        int renders = 0;
    };
    Recording mesh(&engine, nullptr);
    rig->ghost().addLOD(&mesh, 0.0f);
    // Both values are needed: a ghost that simply forced wireframe on would pass with false alone.
    for (const bool wireframe : {false, true})
    {
        engine.wireframe = wireframe;
        engine.showBoundingBoxes = false;
        rig->ghost().render(0.0, nullptr);
        EXPECT_EQ(mesh.wireframe, !wireframe);
        EXPECT_EQ(engine.wireframe, wireframe);
        EXPECT_FALSE(engine.showBoundingBoxes);
    }
    EXPECT_EQ(mesh.renders, 2);
}

TEST_F(SceneInteractionTest, AnObjectOfAnotherSceneIsLetGo)
{
    Scene* other = meta.addScene(std::make_unique<Scene>(&meta));
    Object* elsewhere = other->addObject();
    rig->picking = true;
    rig->storeCameraState(0.0, true);
    // The pick lies in another scene than the one passed below, so it is dropped and the call
    // returns false although a drag is on.
    rig->picked = elsewhere;
    EXPECT_FALSE(rig->collideAndPick(scene, 0.0));
    EXPECT_EQ(rig->picked, &rig->ghost());
    EXPECT_EQ(rig->ghost().firstMesh(), nullptr);
}
