#include "lightwave/LwsSceneReader.h"

#include "LwsFakeLoader.h"
#include "render/Engine.h"
#include "render/meshes/WiresMesh.h"
#include "scene/Bone.h"

#include <gtest/gtest.h>
#include <memory>

// A bone the scene reader adds draws its outline on the scene's renderer:
// the outline must know that engine from the bone's making, not only once
// the reader has set the bone's own engine.
TEST(LwsBoneWires, BoneOutlineGetsTheScenesEngine)
{
    LwsFakeLoader loader;
    Engine engine{nullptr};
    Meta meta{"meta", &engine};
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    LwsSceneReader reader(*scene, nullptr, nullptr, 0.0f, 1.0f);
    ASSERT_TRUE(reader.readText("LWSC\n3\n\nLoadObjectLayer 1 man.lwo\nAddBone\nBoneName root\n"
                                "\nAddCamera\nCameraMotion\nNumChannels 0\n",
                                "test.lws"));
    ASSERT_EQ(scene->objects.size(), 1u);
    const PolyMesh* mesh = scene->objects[0]->firstMesh()->asPolyMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->bones.size(), 1u);
    const Bone* bone = dynamic_cast<const Bone*>(mesh->bones[0].get());
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->engine, &engine);
    const auto* wires = dynamic_cast<const BoneWiresMesh*>(bone->extraWireMesh);
    ASSERT_NE(wires, nullptr);
    EXPECT_EQ(wires->engine, &engine);
}
