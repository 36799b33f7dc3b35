/*
 * Checks how a scene object sorts and chooses its levels of detail, resets its first mesh, feeds a
 * 3D sound channel, owns its HyperVoxel renderer and packs its bones for the shaders. The fixture
 * builds an engine, a meta on it and a scene inside the meta; the tests then make objects on that
 * scene, most of them on the stack. Objects get plain mesh pointers, so the meshes are held by the
 * fixture or the test. The engine's detail limit is shared by the objects of a test and has to be
 * put back after each change.
 */
#include "SceneTestSupport.h"
#include "render/Engine.h"
#include "scene/Bone.h"
#include "scene/Meta.h"
#include "scene/Object.h"
#include "scene/Scene.h"
#include "scene/effects/HVObject.h"
#include "sound/SoundChannel.h"

#include <climits>
#include <numbers>
#include <sstream>

namespace
{
// Records the 3D calls an object makes, in order.
class RecordingChannel : public SoundChannel
{
public:
    // The playback calls succeed without logging, so the log holds only volume and 3D calls.
    bool play(bool) override { return true; }
    bool setLoop(bool) override { return true; }
    bool setFrequency(int32_t) override { return true; }
    bool stop() override { return true; }
    double getPosition() override { return 0.0; }
    bool setPosition(double) override { return true; }
    bool setVolume(float volume) override
    {
        log << "volume " << volume << ";";
        return true;
    }
    void set3DParameters(const Vector3& p, const Vector3& cone, const Vector3& v) override
    {
        log << "3d " << p.x << " " << p.y << " " << p.z << " facing " << cone.x << " " << cone.y << " " << cone.z
            << " moving " << v.x << " " << v.y << " " << v.z << ";";
    }
    void setCone(float inner, float outer, float outside) override
    {
        log << "cone " << inner << " " << outer << " " << outside << ";";
    }
    void setMinMaxDistance(float lo, float hi) override { log << "range " << lo << " " << hi << ";"; }

    // Default stream precision is six significant digits, which is why 2π appears as 6.28319 in
    // the expected strings.
    std::ostringstream log;
};

// A HyperVoxel renderer that notes its deletion.
class CountedHyperVoxels : public HVObject
{
public:
    explicit CountedHyperVoxels(int* deleted) : HVObject(nullptr), m_deleted(deleted) {}
    // The counter belongs to the test and must outlive the renderer, since it is written during
    // destruction.
    ~CountedHyperVoxels() override { ++*m_deleted; }
    void render(double, std::span<const Particle>, Node*) override {}

private:
    int* m_deleted;
};

class ObjectTest : public ::testing::Test
{
protected:
    // Members are built in the order they are declared: engine must stay above meta, which takes
    // its address, and meta above scene, which comes out of it.
    ObjectTest() : meta("objects", &engine), scene(meta.addScene(std::make_unique<Scene>(&meta))) {}

    // Meshes told apart by their layer number.
    Mesh* mesh(int32_t layer)
    {
        // The vector owns each mesh through a pointer, so meshes handed out earlier stay where
        // they are when it grows.
        meshes.push_back(boxMesh({0, 0, 0}, {1, 1, 1}, layer));
        return meshes.back().get();
    }

    Engine engine{nullptr};
    Meta meta;
    Scene* scene;
    std::vector<std::unique_ptr<PartigonMesh>> meshes;
};
}

TEST_F(ObjectTest, Defaults)
{
    Object* object = scene->addObject();
    EXPECT_EQ(object->type, Node::TYPE_OBJECT);
    EXPECT_EQ(object->id, 0);
    EXPECT_EQ(object->engine, &engine);
    EXPECT_EQ(object->minNear, 0.01f);
    EXPECT_EQ(object->shadowOptions, 7u);
    EXPECT_FALSE(object->noFog || object->hidden || object->displacement);
    EXPECT_EQ(object->objectSetting, 1.0f);
    EXPECT_EQ(object->firstMesh(), nullptr);
    EXPECT_EQ(object->layerIndex(), -1);
    EXPECT_EQ(object->selectLOD(5.0f), nullptr);
}

TEST_F(ObjectTest, LevelsAscendByDistanceNewestFirst)
{
    Object object(scene, 0);
    Mesh* a = mesh(1);
    Mesh* b = mesh(2);
    Mesh* c = mesh(3);
    Mesh* d = mesh(4);
    object.addLOD(a, 10.0f);
    object.addLOD(b, 0.0f);
    object.addLOD(c, 50.0f);
    object.addLOD(d, 10.0f);
    ASSERT_EQ(object.lods.size(), 4u);
    // Added as a at 10, b at 0, c at 50 and d at 10. The newcomer d ties with a and goes in front
    // of it.
    const Mesh* order[] = {b, d, a, c};
    const float distances[] = {0, 10, 10, 50};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(object.lods[i].mesh, order[i]) << i;
        EXPECT_EQ(object.lods[i].switchDistance, distances[i]);
        EXPECT_TRUE(object.lods[i].flag);
    }
    EXPECT_EQ(object.firstMesh(), b);
    EXPECT_EQ(object.layerIndex(), 2);

    // A level whose load failed stays, and hides the layer of the first.
    Object failed(scene, 1);
    // The null mesh sorts to the front by its distance 0, so the layer is −1 although a, behind
    // it, has layer 1.
    failed.addLOD(nullptr, 0.0f);
    failed.addLOD(a, 10.0f);
    EXPECT_EQ(failed.lods.size(), 2u);
    EXPECT_EQ(failed.layerIndex(), -1);
}

TEST_F(ObjectTest, SelectLevelOfDetail)
{
    Object object(scene, 0);
    Mesh* near = mesh(0);
    Mesh* middle = mesh(10);
    Mesh* far = mesh(50);
    object.addLOD(near, 0.0f);
    object.addLOD(middle, 10.0f);
    object.addLOD(far, 50.0f);
    struct Case
    {
        float distance;
        int32_t limit;
        const Mesh* expected;
    };
    // The first level is never chosen once there are two or more.
    const Case cases[] = {
        {5, INT_MAX, middle}, {10, INT_MAX, far}, {30, INT_MAX, far}, {60, INT_MAX, far},
        {0, INT_MAX, middle}, {5, 2, middle},     {5, 1, far},        {5, 0, far},
    };
    for (const Case& c : cases)
    {
        // A level serves up to its own switch distance, not at it: 5 gives middle (10), while 10
        // already gives far (50). Past the last distance far stays. At distance 5 a limit of 2
        // still allows middle, 1 and 0 push on to far, and even 0 leaves the last level showing.
        engine.lodLimit = c.limit;
        EXPECT_EQ(object.selectLOD(c.distance), c.expected) << "distance " << c.distance << " limit " << c.limit;
    }
    engine.lodLimit = INT_MAX;

    // One level is always shown, whatever the distance and the limit.
    Object single(scene, 1);
    single.addLOD(middle, 10.0f);
    engine.lodLimit = 0;
    EXPECT_EQ(single.selectLOD(0.0f), middle);
    EXPECT_EQ(single.selectLOD(1e9f), middle);
    engine.lodLimit = INT_MAX;

    // Levels whose mesh failed to load are passed over.
    Object holes(scene, 2);
    holes.addLOD(near, 0.0f);
    holes.addLOD(nullptr, 10.0f);
    holes.addLOD(far, 50.0f);
    // The level due at 5 is the empty one at 10, so the search goes on to the farther mesh at 50.
    EXPECT_EQ(holes.selectLOD(5.0f), far);
    holes.addLOD(nullptr, 100.0f);
    // The level due at 60 is the empty one at 100 with nothing beyond it, so the mesh before it is
    // used.
    EXPECT_EQ(holes.selectLOD(60.0f), far);
    Object onlyHoles(scene, 3);
    onlyHoles.addLOD(nullptr, 0.0f);
    onlyHoles.addLOD(nullptr, 5.0f);
    EXPECT_EQ(onlyHoles.selectLOD(1.0f), nullptr);
    onlyHoles.addLOD(middle, 7.0f);
    EXPECT_EQ(onlyHoles.selectLOD(1.0f), middle);
}

TEST_F(ObjectTest, InvalidateResetsTheFirstMeshBounds)
{
    Object object(scene, 0);
    // With no level there is no mesh to reset, and the call has to cope with that.
    object.invalidate();
    Mesh* first = mesh(0);
    object.addLOD(first, 0.0f);
    first->detailChosen = 1;
    object.getMatrix(0.0);
    object.invalidate();
    EXPECT_EQ(first->detailChosen, 0);
    EXPECT_FALSE(object.worldValid);
}

TEST_F(ObjectTest, SoundFollowsTheObject)
{
    Object object(scene, 0);
    RecordingChannel channel;
    // Without a channel nothing happens.
    object.updateSound(0.0);
    object.sound = &channel;
    object.updateSound(0.0);
    // Constant unit scale: full volume, range 1 to 1.
    EXPECT_EQ(channel.log.str(), "3d 0 0 0 facing 0 0 1 moving 0 0 0;cone 6.28319 6.28319 -1000;range 1 1;volume 1;");

    channel.log.str("");
    object.position[0].value = 1.0f;
    object.position[1].value = 2.0f;
    object.position[2].value = 3.0f;
    // A quarter turn swings the facing from +z to +x. The z part is the cosine of a rounded π/2,
    // hence −4.37114e-08 and not 0.
    object.heading.value = std::numbers::pi_v<float> / 2.0f;
    // Runs from 0 at time 0 to 1 at time 1, so the update at 0.5 reads a volume of 0.5.
    object.scale[0].envelope = linearEnvelope(0, 0, 1, 1);
    object.scale[1].value = 10.0f;
    object.scale[2].value = 100.0f;
    // The channels were written directly, so the matrix kept from the first update has to be
    // dropped.
    object.invalidate();
    object.updateSound(0.5);
    // The scale channels set volume and range; the direction is unit length.
    EXPECT_EQ(channel.log.str(),
              "3d 1 2 3 facing 1 0 -4.37114e-08 moving 0 0 0;cone 6.28319 6.28319 -1000;range 10 100;volume 0.5;");
}

TEST_F(ObjectTest, HyperVoxelRendererIsReplacedAndDeleted)
{
    int deleted = 0;
    {
        Object object(scene, 0);
        EXPECT_EQ(object.getHyperVoxels(), nullptr);
        object.setHyperVoxels(std::make_unique<CountedHyperVoxels>(&deleted));
        HVObject* first = object.getHyperVoxels();
        EXPECT_NE(first, nullptr);
        // The new renderer is made while the first still lives, so their addresses must differ.
        object.setHyperVoxels(std::make_unique<CountedHyperVoxels>(&deleted));
        EXPECT_EQ(deleted, 1);
        EXPECT_NE(object.getHyperVoxels(), first);
    }
    EXPECT_EQ(deleted, 2);
}

TEST_F(ObjectTest, AtMost24BonesReachTheBoneMatrices)
{
    StandInPolyMesh skin({{0, 0, 0}}, {});
    for (int i = 0; i < 30; ++i)
    {
        auto bone = std::make_unique<Bone>(scene, 0, i);
        bone->restPosition = {float(i), 0, 0};
        bone->position[0].value = float(i);
        // The + 1 makes bone 0 move too, and each bone has its own height, so a matrix in the
        // wrong slot would show.
        bone->position[1].value = 0.5f * float(i + 1);
        skin.bones.push_back(std::move(bone));
    }
    Object object(scene, 0);
    object.addLOD(&skin, 0.0f);
    object.updateBones(0.0);
    const float* packed = engine.effectParameters->matBone;
    // Each bone takes 12 floats, with the translation's x and y at 9 and 10. Bone 3 starts at
    // float 36 and is moved up by 2.
    for (int i = 0; i < 24; ++i)
    {
        // Rest at (i, 0, 0), now at (i, (i + 1) / 2, 0): moved up.
        const float* m = packed + 12 * i;
        EXPECT_FLOAT_EQ(m[0], 1.0f) << "bone " << i;
        EXPECT_FLOAT_EQ(m[9], 0.0f) << "bone " << i;
        EXPECT_FLOAT_EQ(m[10], 0.5f * float(i + 1)) << "bone " << i;
    }
    // The rest are not touched at all.
    for (int i = 24; i < 30; ++i)
        EXPECT_FALSE(static_cast<Bone*>(skin.bones[size_t(i)].get())->invRestValid) << "bone " << i;
    EXPECT_TRUE(static_cast<Bone*>(skin.bones[23].get())->invRestValid);
}
