/*
 * Checks how a Meta gets its scenes and makes them ready for use. The activation tests fill a Meta
 * by hand, call activate, and read back the progress values, texture load counts, scene extents,
 * light readiness and clear colour. The script tests write a small scene list to a temporary
 * directory, or ask for the built-in scene, and let a fake loader stand in for real scene files.
 * The engines are built on a null display, so no test here needs a window or a device.
 */
#include "SceneRenderSupport.h"
#include "TestSupport.h"
#include "foundation/DiskFile.h"
#include "render/Engine.h"
#include "render/textures/Texture.h"
#include "scene/Meta.h"

#include <cmath>
#include <fstream>

namespace
{
// Counts calls to load instead of reading an image, so a test can tell how often activation loaded
// it.
class QuietTexture : public Texture
{
public:
    QuietTexture() : Texture(nullptr, 0) {}
    Texture* clone() const override { return nullptr; }
    void load() override { ++loads; }
    int loads = 0;
};

// A meta with `textures` textures and `scenes` scenes of `objects` objects
// each, every object with a box mesh, every scene with a light.
struct FilledMeta
{
    FilledMeta(int textures, int scenes, int objects) : meta("filled", &engine)
    {
        for (int i = 0; i < textures; ++i)
            meta.textures.push_back(std::make_unique<QuietTexture>());
        for (int s = 0; s < scenes; ++s)
        {
            Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
            scene->addLight();
            for (int o = 0; o < objects; ++o)
            {
                // The fixture keeps ownership of the mesh, because addLOD below gets only a raw
                // pointer.
                meshes.push_back(std::make_unique<CountingMesh>(&engine, nullptr, "box", Vector3{-1, -1, -1},
                                                                Vector3{1, 1, 1}));
                Object* object = scene->addObject();
                object->addLOD(meshes.back().get(), 0.0f);
                object->position[0].value = float(o) * 3.0f;
            }
        }
    }

    // Member order matters: meta takes the engine's address, and destruction runs in reverse, so
    // meta and its objects go before the meshes and engine they point to.
    Engine engine{nullptr};
    std::vector<std::unique_ptr<CountingMesh>> meshes;
    Meta meta;
};
}

TEST(MetaActivation, ProgressOverTexturesThenScenes)
{
    FilledMeta filled(3, 2, 2);
    RecordedProgress progress;
    filled.meta.activate(&progress);
    // The first value is the starting point, 0.4. Three textures then share 0.3 in steps of 0.1 up
    // to 0.7, and the 2 × 2 objects share the last 0.3 in steps of 0.075.
    const std::vector<float> expected = {0.4f, 0.5f, 0.6f, 0.7f, 0.775f, 0.85f, 0.925f, 1.0f};
    ASSERT_EQ(progress.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(progress.values[i], expected[i], 1e-6f) << "step " << i;
    for (const auto& texture : filled.meta.textures)
        EXPECT_EQ(static_cast<QuietTexture*>(texture.get())->loads, 1);
    // The boxes span x from −1 to 4, y and z from −1 to 1.
    EXPECT_NEAR(filled.meta.scenes[0]->extent, std::sqrt(25.0f + 4.0f + 4.0f), 1e-5f);
}

TEST(MetaActivation, ActivatingAgainReportsProgressAndBuildsOnce)
{
    FilledMeta filled(1, 2, 2);
    for (int i = 0; i < 3; ++i)
    {
        RecordedProgress progress;
        filled.meta.activate(&progress);
        // One starting value, one texture and four objects make six reports, on repeated
        // activations too.
        EXPECT_EQ(progress.values.size(), 6u);
        EXPECT_FLOAT_EQ(progress.values.back(), 1.0f);
    }
    EXPECT_TRUE(filled.meta.scenes[0]->lights[0]->d3dReady);
}

TEST(MetaActivation, EmptySceneHasNoExtent)
{
    Engine engine(nullptr);
    Meta meta("empty", &engine);
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    meta.activate(nullptr);
    EXPECT_EQ(scene->extent, 0.0f);
}

TEST(MetaActivation, SceneAddedToActiveMetaIsPrepared)
{
    FilledMeta filled(0, 1, 1);
    filled.meta.activate(nullptr);
    auto scene = std::make_unique<Scene>(&filled.meta);
    scene->addLight();
    // The light was added before the scene joined the active meta, so addScene itself has to
    // prepare it.
    Scene* added = filled.meta.addScene(std::move(scene));
    EXPECT_TRUE(added->lights[0]->d3dReady);
}

TEST(MetaActivation, FoggySceneClearsToFogColourFromTheStart)
{
    Engine engine(nullptr);
    Meta meta("fog", &engine);
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    scene->fogType = 3;
    scene->fogColour = {0.0f, 1.0f, 0.0f, 1.0f};
    meta.activate(nullptr);
    EXPECT_EQ(scene->clearColour.toARGB(), scene->fogColour.toARGB());
}

TEST(MetaScript, TwoLinesGiveTwoScenes)
{
    TempDir dir;
    {
        std::ofstream script(dir.path() + "/show.mts");
        script << "first.lws\nsecond.lws ignored\n";
    }
    FakeContentLoader loader;
    Engine engine(nullptr);
    DiskFile source((dir.path() + "/").c_str());
    std::unique_ptr<Meta> meta = Meta::loadMetaScript("show.mts", &engine, &source, nullptr);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->name, "show.mts");
    ASSERT_EQ(meta->scenes.size(), 2u);
    EXPECT_EQ(meta->scenes[0]->name, "first.lws");
    EXPECT_EQ(meta->scenes[1]->name, "second.lws");
    ASSERT_EQ(loader.spans.size(), 2u);
    // Two lines split the 0.4 that precedes activation, so the second scene starts at 0.2 and
    // covers 0.2.
    EXPECT_FLOAT_EQ(loader.spans[1].first, 0.2f);
    EXPECT_FLOAT_EQ(loader.spans[1].second, 0.2f);
}

TEST(MetaScript, FailingSceneGivesNull)
{
    TempDir dir;
    {
        std::ofstream script(dir.path() + "/show.mts");
        script << "first.lws\nbad.lws\n";
    }
    FakeContentLoader loader;
    loader.failing.insert("bad.lws");
    Engine engine(nullptr);
    DiskFile source((dir.path() + "/").c_str());
    // One good scene is not enough: a single failing line fails the whole script, as does a script
    // that does not exist.
    EXPECT_FALSE(Meta::loadMetaScript("show.mts", &engine, &source, nullptr));
    EXPECT_FALSE(Meta::loadMetaScript("missing.mts", &engine, &source, nullptr));
}

TEST(QzMeta, OneSceneOrNull)
{
    FakeContentLoader loader;
    Engine engine(nullptr);
    std::unique_ptr<Meta> meta = createQzMeta(&engine, nullptr, nullptr);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->name, "meta1.mts");
    ASSERT_EQ(meta->scenes.size(), 1u);
    EXPECT_EQ(meta->scenes[0]->name, "qzsscene.lws");
    EXPECT_FLOAT_EQ(loader.spans[0].second, 0.7f);

    loader.failing.insert("qzsscene.lws");
    EXPECT_FALSE(createQzMeta(&engine, nullptr, nullptr));
    // A failed load on a living meta must leave its scene list as it was, with the one scene from
    // before.
    EXPECT_FALSE(meta->loadDefaultScene(nullptr, nullptr));
    EXPECT_EQ(meta->scenes.size(), 1u);
}
