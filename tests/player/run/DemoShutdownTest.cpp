/*
 * Points the engine's interaction scene, the picked object and the ghost's links at objects owned
 * by a meta, then checks that Demo::shutdown resets them.
 */
#include "player/Demo.h"

#include "render/Engine.h"
#include "scene/Meta.h"
#include "scene/Object.h"
#include "scene/Scene.h"
#include "scene/SceneInteraction.h"

#include <gtest/gtest.h>

#include <memory>

// Shutting down frees the metas: nothing of the engine's may still point
// into them afterwards.
TEST(DemoShutdown, TheInteractionSceneAndTheGhostLetGoOfTheMetas)
{
    // Built without a device, as the test draws nothing.
    Engine engine{nullptr};
    Engine::SceneInteraction* rig = installSceneInteraction(engine);
    ASSERT_NE(rig, nullptr);
    Demo demo{&engine};
    demo.metas.push_back(std::make_unique<Meta>("m", &engine));
    Scene* scene = demo.metas.back()->addScene(std::make_unique<Scene>(demo.metas.back().get()));
    Object* picked = scene->addObject();
    engine.interactionScene = scene;
    rig->picked = picked;
    rig->ghost().parent = picked;
    rig->ghost().target = picked;

    demo.shutdown();
    EXPECT_EQ(engine.interactionScene, nullptr);
    // The picked object falls back to the rig's own ghost rather than to null; the ghost's parent
    // and target do become null.
    EXPECT_EQ(rig->picked, &rig->ghost());
    EXPECT_EQ(rig->ghost().parent, nullptr);
    EXPECT_EQ(rig->ghost().target, nullptr);
}
