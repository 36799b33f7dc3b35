#include "ReportCapture.h"
#include "SceneTestSupport.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "scene/AntiPortal.h"
#include "scene/Bone.h"
#include "scene/Meta.h"
#include "scene/Scene.h"
#include "scene/effects/FXEmitter.h"

namespace
{
class SceneTest : public ::testing::Test
{
protected:
    SceneTest() : meta("scenes", &engine), scene(meta.addScene(std::make_unique<Scene>(&meta))) {}

    // With a null mesh the object gets no LOD, which lets a test tell an object without a mesh
    // apart from one on layer 0.
    Object* namedObject(const std::string& name, Mesh* mesh)
    {
        Object* object = scene->addObject();
        object->name = name;
        if (mesh)
            object->addLOD(mesh, 0.0f);
        return object;
    }

    // Declaration order matters: meta takes the engine's address and scene is created through
    // meta. Destruction runs in reverse, so meta and its scenes go while the engine still exists.
    // The scene pointer does not own anything.
    Engine engine{nullptr};
    Meta meta;
    Scene* scene;
};

// Stand-ins that log their deletion.
template <typename Base>
class Logged : public Base
{
public:
    // The log and the name come first; whatever follows is passed on to Base's constructor, so one
    // template serves lights, objects, cameras and emitters.
    template <typename... Args>
    Logged(DestructionLog* log, std::string what, Args&&... args)
        : Base(std::forward<Args>(args)...), m_log(log), m_what(std::move(what))
    {
    }
    // A derived destructor body runs before Base's destructor, so the name is logged before Base
    // tears down its own members.
    ~Logged() override { m_log->push_back(m_what); }

private:
    DestructionLog* m_log;
    std::string m_what;
};

class LoggedForce : public ParticleFX
{
public:
    LoggedForce(DestructionLog* log, Node* owner) : ParticleFX(owner), m_log(log) {}
    ~LoggedForce() override { m_log->push_back("force"); }
    void apply(std::span<Particle>, int32_t, int32_t, double, double, Node*) override {}

private:
    DestructionLog* m_log;
};
}

TEST_F(SceneTest, Defaults)
{
    EXPECT_EQ(scene->engine, &engine);
    EXPECT_EQ(scene->meta, &meta);
    EXPECT_EQ(scene->asScene(), scene);
    EXPECT_EQ(scene->framesPerSecond, 30.0);
    const Color4f& ambient = scene->getAmbientColour();
    EXPECT_EQ(ambient.r + ambient.g + ambient.b + ambient.a, 4.0f);
    EXPECT_EQ(scene->getAmbientIntensity(), 0.25f);
    EXPECT_EQ(scene->getGlobalLightIntensity(), 1.0f);
    EXPECT_EQ(scene->globalFlareIntensity.value, 0.0f);
    EXPECT_EQ(scene->fogType, 0u);
    EXPECT_EQ(scene->fogColour.a, 1.0f);
    EXPECT_EQ(scene->clearFlags, 3u);
    EXPECT_EQ(scene->clearDepth, 1.0f);
    EXPECT_EQ(scene->clearColour.a, 0.0f);
    EXPECT_EQ(scene->backdropColour.a, 0.0f);
    EXPECT_EQ(scene->extent, 1.0f);
    EXPECT_EQ(scene->particles.lastParticleTime, -1.0);
    EXPECT_EQ(scene->gridNumber, 50);
    EXPECT_EQ(scene->gridSize, 1.0f);
    EXPECT_EQ(scene->sceneSetting, 4);
    EXPECT_FALSE(scene->active || scene->held || scene->running);
    EXPECT_EQ(scene->currentCamera, nullptr);
    EXPECT_TRUE(scene->name.empty());

    // asScene() tells a full Scene from a bare SceneBase: the base yields null, the fixture's
    // scene above yields itself.
    SceneBase plain(&engine);
    EXPECT_EQ(plain.asScene(), nullptr);
}

TEST_F(SceneTest, CamerasAreAddedAndSelected)
{
    // No camera: nothing to select.
    EXPECT_FALSE(scene->selectCamera(0));
    Camera* first = scene->addCamera(false);
    // Adding even the first camera with false selects nothing.
    EXPECT_EQ(scene->currentCamera, nullptr);
    Camera* second = scene->addCamera(true);
    EXPECT_EQ(scene->currentCamera, second);
    // The index is left as it was.
    EXPECT_EQ(scene->currentCameraIndex, 0);
    // The id is the position in the camera list, counted from 0.
    EXPECT_EQ(second->id, 1);
    EXPECT_EQ(second->engine, &engine);

    EXPECT_TRUE(scene->selectCamera(0));
    EXPECT_EQ(scene->currentCamera, first);
    // With two cameras the valid indices are 0 and 1. A failed selection returns false and leaves
    // the current camera and index alone.
    EXPECT_FALSE(scene->selectCamera(2));
    EXPECT_EQ(scene->currentCamera, first);
    EXPECT_EQ(scene->currentCameraIndex, 0);
}

TEST_F(SceneTest, RemovingCameras)
{
    Camera* a = scene->addCamera(false);
    scene->addCamera(false);
    Camera* c = scene->addCamera(false);
    ASSERT_TRUE(scene->selectCamera(2));

    // A camera before the current one: the index follows, ids move down.
    scene->removeCamera(1);
    EXPECT_EQ(scene->currentCamera, c);
    EXPECT_EQ(scene->currentCameraIndex, 1);
    EXPECT_EQ(c->id, 1);

    // Out of range: nothing.
    scene->removeCamera(5);
    EXPECT_EQ(scene->cameras.size(), 2u);

    // The current camera: the first remaining one takes over.
    scene->removeCamera(1);
    EXPECT_EQ(scene->currentCamera, a);
    EXPECT_EQ(scene->currentCameraIndex, 0);

    // The last camera: none is current.
    scene->removeCamera(0);
    EXPECT_EQ(scene->currentCamera, nullptr);
    EXPECT_TRUE(scene->cameras.empty());
}

TEST_F(SceneTest, FindObjectByNameLayerAndInstance)
{
    const auto layer0 = boxMesh({0, 0, 0}, {1, 1, 1}, 0);
    const auto layer1 = boxMesh({0, 0, 0}, {1, 1, 1}, 1);
    Object* nullA = namedObject("a", nullptr);
    Object* a0 = namedObject("a", layer0.get());
    namedObject("b", layer0.get());
    Object* a0second = namedObject("a", layer0.get());
    Object* a1 = namedObject("a", layer1.get());
    scene->objects.emplace_back();  // a failed load leaves a hole
    Object* upper = namedObject("A", layer0.get());
    struct Case
    {
        const char* name;
        int32_t layer, instance;
        Object* expected;
    };
    // Instances are counted from 1 among the objects that match both name and layer. For "a" on
    // layer 0, nullA is passed over because it has no mesh, a0 is instance 1, a0second is instance
    // 2, and a third does not exist. Names are case-sensitive, so "A" finds upper. The hole in the
    // list must be skipped without being dereferenced.
    const Case cases[] = {
        {"a", -1, 1, nullA}, {"a", 0, 1, a0},       {"a", 0, 2, a0second}, {"a", 0, 3, nullptr},
        {"a", 1, 1, a1},     {"A", 0, 1, upper},    {"b", 1, 1, nullptr},  {"c", -1, 1, nullptr},
        {"", -1, 1, nullptr}, {"a", 2, 1, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene->findObject(c.name, c.layer, c.instance), c.expected)
            << c.name << " layer " << c.layer << " instance " << c.instance;

    // Instance 0 is outside the valid range: the lookup returns null and also reports a failed
    // assertion, whereas a plain miss just returns null.
    ReportCapture capture(3);
    EXPECT_EQ(scene->findObject("a", 0, 0), nullptr);
    ASSERT_EQ(capture.shown().size(), 1u);
    EXPECT_EQ(capture.shown()[0].message, "instance number must be > 0");
    EXPECT_EQ(capture.shown()[0].caption, "Assertion failed");
}

TEST_F(SceneTest, RemovingAnObjectDropsEveryLinkToIt)
{
    Object* keep = scene->addObject();
    AntiPortal* occluder = scene->addOccluder();
    Object* child = scene->addObject();
    Light* light = scene->addLight();
    Camera* camera = scene->addCamera(true);
    child->parent = occluder;
    light->target = occluder;
    camera->parent = occluder;
    scene->cameraTarget = occluder;
    // One emitter belongs to the occluder and one to keep, so the checks below show that removal
    // goes by owner and does not empty the whole list.
    scene->particles.emitters.push_back(std::make_unique<FXEmitter>(occluder));
    scene->particles.emitters.push_back(std::make_unique<FXEmitter>(keep));
    DestructionLog log;
    scene->particles.forces.push_back(std::make_unique<LoggedForce>(&log, occluder));
    // A bone of another object's mesh, hung from the occluder.
    StandInPolyMesh skin({{0, 0, 0}}, {});
    skin.bones.push_back(std::make_unique<Bone>(scene, 0, 0));
    Bone* bone = static_cast<Bone*>(skin.bones[0].get());
    bone->parent = occluder;
    // The mesh is a local passed by address, and it is through keep's LOD that the scene can reach
    // the bone.
    keep->addLOD(&skin, 0.0f);
    ASSERT_EQ(scene->occluders.size(), 1u);
    // Occluders share the object list and its numbering: keep is 0, the occluder 1 and child 2.
    // Removing index 1 therefore removes the occluder and moves child to 1.
    ASSERT_EQ(occluder->id, 1);

    scene->removeObject(1);
    EXPECT_EQ(scene->objects.size(), 2u);
    EXPECT_TRUE(scene->occluders.empty());
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(light->target, nullptr);
    EXPECT_EQ(camera->parent, nullptr);
    EXPECT_EQ(bone->parent, nullptr);
    EXPECT_EQ(scene->cameraTarget, nullptr);
    ASSERT_EQ(scene->particles.emitters.size(), 1u);
    EXPECT_EQ(scene->particles.emitters[0]->owner, keep);
    // The force has to be deleted by the removal itself, since its destructor writes to a log that
    // ends with this test body.
    EXPECT_EQ(log, DestructionLog{"force"});
    EXPECT_EQ(child->id, 1);
    EXPECT_EQ(keep->id, 0);

    scene->removeObject(7);
    EXPECT_EQ(scene->objects.size(), 2u);
}

TEST_F(SceneTest, RemovingALightDropsEveryLinkToIt)
{
    Light* first = scene->addLight();
    Light* removed = scene->addLight();
    Light* last = scene->addLight();
    Object* object = scene->addObject();
    // Exclusions are light indices, not pointers. When light 1 goes, its entry is dropped and 2
    // becomes 1, so {0, 1, 2} turns into {0, 1}.
    object->excludedLights = {0, 1, 2};
    object->target = removed;
    last->parent = removed;
    auto surface = std::make_unique<Surface>(&meta, "s@t");
    surface->spotLight = removed;
    meta.surfaces.push_back(std::move(surface));
    // The list is filled by hand with plain pointers; the scene still owns the lights.
    Scene::enabledLights = {first, removed, last};

    scene->removeLight(1);
    // The enabled list keeps its slots: entry i is still light index i.
    EXPECT_EQ(Scene::enabledLights, (std::vector<Light*>{first, nullptr, last}));
    // Exclusions follow the renumbering.
    EXPECT_EQ(object->excludedLights, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(last->id, 1);
    EXPECT_EQ(object->target, nullptr);
    EXPECT_EQ(last->parent, nullptr);
    EXPECT_EQ(meta.surfaces[0]->spotLight, nullptr);

    // A light deleted with its scene leaves no pointer in the list either.
    scene->removeLight(0);
    EXPECT_EQ(Scene::enabledLights, (std::vector<Light*>{nullptr, nullptr, last}));
    // This destroys the fixture's scene, so scene, object and the light pointers must not be used
    // after it.
    meta.scenes.clear();
    EXPECT_EQ(Scene::enabledLights, (std::vector<Light*>(3, nullptr)));
    // The static list would otherwise carry its three null entries into later tests.
    Scene::enabledLights.clear();
}

TEST_F(SceneTest, DestructionOrder)
{
    DestructionLog log;
    {
        // The inner block ends the scene before the log is compared. The members are filled in a
        // different order from the expected one, so the result reflects the scene's teardown and
        // not the order of insertion.
        Scene doomed(&meta);
        doomed.lights.push_back(std::make_unique<Logged<Light>>(&log, "light", &doomed, 0));
        doomed.objects.push_back(std::make_unique<Logged<Object>>(&log, "object", &doomed, 0));
        doomed.cameras.push_back(std::make_unique<Logged<Camera>>(&log, "camera", &doomed, 0));
        doomed.particles.forces.push_back(std::make_unique<LoggedForce>(&log, nullptr));
        doomed.particles.emitters.push_back(std::make_unique<Logged<FXEmitter>>(&log, "emitter", nullptr));
        // The scene takes over the raw pointer and deletes the texture itself.
        doomed.setBackground(new LoggedTexture(&log, "background"));
    }
    EXPECT_EQ(log, (DestructionLog{"emitter", "force", "background", "camera", "object", "light"}));
}

TEST_F(SceneTest, BackgroundOwnership)
{
    struct Case
    {
        const char* what;
        bool inMetaList;
        bool replaced;
        // Deleted while the new background is set, and in all.
        DestructionLog whileReplacing, atTheEnd;
    };
    // Replacing a background deletes the old texture at once if the scene alone owns it. If the
    // meta's list holds it, nothing is deleted until the meta goes, hence the empty whileReplacing
    // in the last row.
    const Case cases[] = {
        {"owned by the scene", false, false, {}, {"old"}},
        {"in the meta's list", true, false, {}, {"old"}},
        {"owned and replaced", false, true, {"old"}, {"old", "new"}},
        {"listed and replaced", true, true, {}, {"old", "new"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DestructionLog log;
        {
            // A separate meta for each case, ended by the inner block, so that textures in its
            // list are also deleted before the final counts.
            Meta owner("m", &engine);
            Scene* s = owner.addScene(std::make_unique<Scene>(&owner));
            auto* old = new LoggedTexture(&log, "old");
            if (c.inMetaList)
                owner.textures.emplace_back(old);
            s->setBackground(old);
            // The same texture in a second slot is still deleted once.
            s->crossFadeTextures[0] = old;
            if (c.replaced)
            {
                // Empties the second slot first, so that the background is the scene's last
                // reference to the old texture when it is replaced.
                s->crossFadeTextures[0] = nullptr;
                s->setBackground(new LoggedTexture(&log, "new"));
                EXPECT_EQ(log, c.whileReplacing);
            }
        }
        // Size and counts together demand one deletion per name but leave the order open: "new"
        // before "old" passes as well.
        EXPECT_EQ(log.size(), c.atTheEnd.size());
        for (const std::string& name : c.atTheEnd)
            EXPECT_EQ(std::count(log.begin(), log.end(), name), 1) << name;
    }
}
