/*
 * Feeds scene text with plug-in blocks to LwsSceneReader::readText and checks what the blocks
 * leave in scene.particles and on the objects. PLUGINS serves two tests: one loads it whole, the
 * other cuts it inside a block. LoadedScene puts the header before a body and a camera after it.
 * The cut test writes its camera first instead, because its text has to stop inside the block.
 */
#include "lightwave/LwsSceneReader.h"

#include "ReportCapture.h"
#include "render/Engine.h"
#include "scene/Meta.h"
#include "scene/Object.h"
#include "scene/Scene.h"
#include "scene/effects/FXCollision.h"
#include "scene/effects/FXEmitter.h"
#include "scene/effects/FXGravity.h"
#include "scene/effects/FXWind.h"
#include "scene/effects/HVSprite.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Plug-in blocks read by the scene reader: the effects land on the object
// the block follows, the HyperVoxels on the object they name, and a file
// that ends inside a block fails its load with a report.

namespace
{
// Four effect blocks follow Fountain, and the HyperVoxels block names Smoke in its HVFlags line.
// The order of the effects matters, as the tests find the forces by index.
const std::string PLUGINS =
    "AddNullObject Fountain\n"
    "ObjectMotion\nNumChannels 0\n"
    "Plugin CustomObjHandler 1 FX_Emitter\n"
    "a 1 b\n2 3 4\np0\n0 0 0 5000 0 x\n1.5 2.5 3.5 0.25\n0 0 t 0.1 -9.8 0.3\n0 t 0 200\n4.7 0 3.2\n"
    "60 15\n7.5 0 2\n0 0 0 0 0 0 0 0 0 t\n1.1 2.2 3.3 4.4\n0 0 0 5.5 6.6 0 0 9.5 0 0 0\nEndPlugin\n"
    "Plugin CustomObjHandler 2 FX_Gravity\n"
    "a 1 b\n1 0.5 -2 2 9\ng0\n0 -1 0.5\nx EndPlugin\n"
    "Plugin CustomObjHandler 3 FX_Wind\n"
    "a 1 b\n3 2.5 1.5 1 11 12\nt 0.7 0.8 0.9\nt t 13 14 15 16 17\nt 18 19 20\nx EndPlugin\n"
    "Plugin CustomObjHandler 4 FX_Collision\n"
    "a 1 b\n0 4.5 0.8 2 1\n21 22\ncollision\n0.25 23\n0 0 0 0 0 0\nEndPlugin\n"
    "AddNullObject Smoke\n"
    "Plugin VolumetricHandler 1 HyperVoxelsFilter\n"
    "{ HyperVoxelData\n  { HVObject\n    HVFlags Smoke 0 0 0 2 0 0 0 x\n"
    "    { HVChannels\n      ParticleSize 0.02 0\n      VColor 0.7 0.8 0.9 0\n    }\n  }\n}\nEndPlugin\n"
    "Plugin MasterHandler 1 MotionMixer\n{ MotionMixer\n  { Actor\n    AddActor a\n  }\n}\nEndPlugin\n";

struct LoadedScene
{
    // The meta holds the engine's address and owns the scene, so the engine is declared first and
    // destroyed last.
    Engine engine{nullptr};
    Meta meta{"meta", &engine};
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    bool ok = false;

    explicit LoadedScene(const std::string& body)
    {
        LwsSceneReader reader(*scene, nullptr, nullptr, 0.0f, 1.0f);
        ok = reader.readText("LWSC\n3\n\n" + body + "\nAddCamera\nCameraMotion\nNumChannels 0\n", "plugins.lws");
    }
};
}

TEST(LwsScenePlugins, EffectsAndHyperVoxelsOnTheirObjects)
{
    LoadedScene loaded(PLUGINS);
    ASSERT_TRUE(loaded.ok);
    Scene& scene = *loaded.scene;
    // The words inside the blocks must add no objects to the two null objects.
    ASSERT_EQ(scene.objects.size(), 2u);
    Object* fountain = scene.objects[0].get();
    Object* smoke = scene.objects[1].get();

    ASSERT_EQ(scene.particles.emitters.size(), 1u);
    const FXEmitter& e = *scene.particles.emitters[0];
    EXPECT_EQ(e.owner, fountain);
    EXPECT_EQ(e.capacity, 5000);
    EXPECT_EQ(e.shape, 4);
    EXPECT_EQ(e.rateMode, 3);
    EXPECT_EQ(e.lifeTime.value, 2.0f);
    // 9.5 stands in the last line of the emitter block, so this value shows that the reader kept
    // its place through the lines before it.
    EXPECT_EQ(e.maxStep, 9.5f);

    ASSERT_EQ(scene.particles.forces.size(), 3u);
    // Forces are stored in the order of their blocks. The casts give null for another type, and
    // the assertion stops the test before a null is followed.
    const auto* g = dynamic_cast<const FXGravity*>(scene.particles.forces[0].get());
    const auto* w = dynamic_cast<const FXWind*>(scene.particles.forces[1].get());
    const auto* c = dynamic_cast<const FXCollision*>(scene.particles.forces[2].get());
    ASSERT_TRUE(g && w && c);
    EXPECT_EQ(g->direction.y, -1.0f);
    // 20 is the last number of the wind block, so a reader that lost or gained a token on the way
    // would miss it here.
    EXPECT_EQ(w->unusedFloats[7], 20.0f);
    EXPECT_EQ(c->jitter, 0.25f);
    for (const auto& force : scene.particles.forces)
        EXPECT_EQ(force->owner, fountain);

    auto* hv = dynamic_cast<HVSprite*>(smoke->getHyperVoxels());
    ASSERT_NE(hv, nullptr);
    EXPECT_EQ(hv->ParticleSize.value, 0.02f);
    EXPECT_EQ(hv->VColor[2].value, 0.9f);
    // The HyperVoxels went to the object they name and to no other.
    EXPECT_EQ(fountain->getHyperVoxels(), nullptr);
}

TEST(LwsScenePlugins, TruncatedBlockFailsTheLoad)
{
    // The text ends inside each kind of block in turn.
    for (const char* cut : {"0 0 0 5.5 6.6", "g0\n0 -1", "t t 13 14", "21 22\ncollision", "ParticleSize 0.02",
                            "AddActor a"})
    {
        // The text is kept up to the end of the first match, so a cut string must occur in PLUGINS
        // and its first occurrence must lie in the block it is meant for.
        const std::string text = PLUGINS.substr(0, PLUGINS.find(cut) + std::string(cut).size());
        ReportCapture reports(1, true);
        Engine engine(nullptr);
        Meta meta("meta", &engine);
        Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
        LwsSceneReader reader(*scene, nullptr, nullptr, 0.0f, 1.0f);
        // With the camera in front, the load cannot fail for want of one, which leaves the
        // unfinished block as the cause.
        EXPECT_FALSE(reader.readText("LWSC\n3\nAddCamera\nCameraMotion\nNumChannels 0\n" + text, "cut.lws")) << cut;
        EXPECT_NE(std::string(lastError.c_str()).find("cut.lws"), std::string::npos) << cut;
    }
}

TEST(LwsScenePlugins, OtherCustomObjectsArePassedOver)
{
    // The first handler has Collision in its name but is not FX_Collision. It must be passed over
    // up to its EndPlugin, so that the gravity block after it is read and gives the single force.
    LoadedScene loaded("AddNullObject Plane\n"
                       "Plugin CustomObjHandler 1 Glimmerhold Collision Plane\n1 2 3 x\nEndPlugin\n"
                       "Plugin CustomObjHandler 2 FX_Gravity\na 1 b\n1 0.5 -2 2 9\ng0\n0 -1 0.5\nx EndPlugin\n");
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.scene->particles.forces.size(), 1u);
}
