#include "HeadlessEngine.h"
#include "SceneTestSupport.h"
#include "platform/gfx/Device.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

namespace
{
class LoggedScene : public Scene
{
public:
    LoggedScene(Meta* meta, DestructionLog* log) : Scene(meta), m_log(log) {}
    ~LoggedScene() override { m_log->push_back("scene"); }

private:
    DestructionLog* m_log;
};

class LoggedMesh : public PartigonMesh
{
public:
    explicit LoggedMesh(DestructionLog* log) : PartigonMesh(nullptr, nullptr), m_log(log) {}
    ~LoggedMesh() override { m_log->push_back("mesh"); }

private:
    DestructionLog* m_log;
};

// A texture that counts its loads.
class CountingTexture : public Texture
{
public:
    CountingTexture() : Texture(nullptr, 0) {}
    Texture* clone() const override { return nullptr; }
    void load() override { ++loads; }

    int loads = 0;
};

void showOn(Surface& surface, Texture* texture)
{
    auto layer = std::make_unique<TextureLayer>();
    layer->channel = TextureLayer::CHANNEL_COLR;
    layer->texture = texture;
    surface.addLayer(std::move(layer));
}

Scene* namedScene(Meta& meta, const std::string& name)
{
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    scene->setName(name);
    return scene;
}
}

TEST(Meta, FindScene)
{
    Engine engine(nullptr);
    Meta meta("meta1.mts", &engine);
    EXPECT_EQ(meta.findScene(""), nullptr);
    Scene* unnamed = meta.addScene(std::make_unique<Scene>(&meta));
    Scene* intro = namedScene(meta, "intro scene");
    Scene* hall = namedScene(meta, "hall");
    struct Case
    {
        const char* query;
        Scene* expected;
    };
    const Case cases[] = {
        // An empty query finds the first scene, even one without a name.
        {"", unnamed},
        {"INTRO", intro},
        {"Intro scene", intro},
        {"hall", hall},
        {"hallway", nullptr},
        {"all", nullptr},
        {"x", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(meta.findScene(c.query), c.expected) << '"' << c.query << '"';
    EXPECT_EQ(hall->meta, &meta);
}

TEST(Meta, FindSurfaceAndTexture)
{
    Engine engine(nullptr);
    DestructionLog log;
    {
        Meta meta("m", &engine);
        meta.surfaces.push_back(std::make_unique<Surface>(&meta, "box.lwo@Red"));
        meta.surfaces.push_back(std::make_unique<Surface>(&meta, "box.lwo@Red"));
        EXPECT_EQ(meta.findSurface("box.lwo@Red"), meta.surfaces[0].get());
        EXPECT_EQ(meta.findSurface("box.lwo@red"), nullptr);
        EXPECT_EQ(meta.findSurface("box.lwo@Re"), nullptr);

        meta.textures.push_back(std::make_unique<LoggedTexture>(&log, "wood.jpg"));
        Texture* wood = meta.textures.back().get();
        wood->flags = 0x2;
        EXPECT_EQ(meta.findTexture("Wood.jpg", 0x80), nullptr);
        EXPECT_EQ(wood->flags, 0x2u);
        // Bits 0 and 1 of the flags asked for are never added.
        EXPECT_EQ(meta.findTexture("wood.jpg", 0x85), wood);
        EXPECT_EQ(wood->flags, 0x86u);
        EXPECT_EQ(meta.findTexture("wood.jpg", 0x1), wood);
        EXPECT_EQ(wood->flags, 0x86u);

        EXPECT_EQ(meta.auxiliary(), nullptr);
        meta.collisionObject = std::make_unique<CollisionObject>();
        EXPECT_EQ(meta.auxiliary(), meta.collisionObject.get());
        engine.collision = false;
        EXPECT_EQ(meta.auxiliary(), nullptr);
    }
    EXPECT_EQ(log, DestructionLog{"wood.jpg"});
}

TEST(Meta, DestructionOrder)
{
    Engine engine(nullptr);
    DestructionLog log;
    {
        Meta meta("m", &engine);
        meta.addScene(std::make_unique<LoggedScene>(&meta, &log));
        meta.objectFiles.push_back(std::make_unique<LWObjectFile>(&meta, "box.lwo"));
        meta.objectFiles[0]->layers.push_back(std::make_unique<LoggedMesh>(&log));
        meta.textures.push_back(std::make_unique<LoggedTexture>(&log, "t1"));
        meta.textures.push_back(std::make_unique<LoggedTexture>(&log, "t2"));
        // The scene's background is the meta's: deleted once, by the meta.
        meta.scenes[0]->setBackground(meta.textures[1].get());
    }
    EXPECT_EQ(log, (DestructionLog{"t1", "t2", "mesh", "scene"}));
}

TEST(Meta, DestructionUnbindsTheTextureStages)
{
    HeadlessEngine headless;
    ASSERT_TRUE(headless.ready());
    Engine& engine = *headless.engine;
    gfx::Device* device = engine.d3ddevice;
    gfx::Texture* texture = nullptr;
    ASSERT_EQ(device->createTexture(4, 4, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED, &texture), gfx::OK);
    ASSERT_GT(engine.textureStageCount, 1);
    const uint32_t last = uint32_t(engine.textureStageCount - 1);
    device->setTexture(0, texture);
    device->setTexture(last, texture);
    {
        Meta meta("m", &engine);
    }
    gfx::BaseTexture* bound = texture;
    EXPECT_EQ(device->getTexture(0, &bound), gfx::OK);
    EXPECT_EQ(bound, nullptr);
    device->getTexture(last, &bound);
    EXPECT_EQ(bound, nullptr);
    texture->release();
}

TEST(Meta, ScenesReleaseTheirRenderTargetSurfaces)
{
    HeadlessEngine headless;
    ASSERT_TRUE(headless.ready());
    gfx::Device* device = headless.engine->d3ddevice;
    gfx::Surface* colour = nullptr;
    gfx::Surface* depth = nullptr;
    ASSERT_EQ(device->createRenderTarget(8, 8, gfx::FMT_A8R8G8B8, 0, 0, false, &colour), gfx::OK);
    ASSERT_EQ(device->createDepthStencilSurface(8, 8, gfx::FMT_D24S8, 0, 0, true, &depth), gfx::OK);
    colour->addRef();
    depth->addRef();
    {
        Meta meta("m", headless.engine.get());
        Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
        // The scene takes over one reference of each.
        scene->setRenderTarget(colour, depth);
        EXPECT_EQ(scene->renderTarget, colour);
    }
    // Ours is the last one left.
    EXPECT_EQ(colour->release(), 0u);
    EXPECT_EQ(depth->release(), 0u);
}

TEST(Meta, ObjectFilesLoadTheirTexturesOnce)
{
    Meta meta("m", nullptr);
    Surface red(&meta, "box.lwo@Red"), blue(&meta, "box.lwo@Blue");
    CountingTexture shared, own;
    showOn(red, &shared);
    showOn(blue, &shared);
    showOn(blue, &own);

    // Not asked to load: only the flag.
    LWObjectFile lazy(&meta, "box.lwo");
    lazy.surfaces = {&red, &blue};
    lazy.loadTextures(false);
    EXPECT_TRUE(lazy.texturesLoaded);
    EXPECT_EQ(shared.loads + own.loads, 0);

    LWObjectFile file(&meta, "box.lwo");
    file.surfaces = {&red, nullptr, &blue};
    file.loadTextures(true);
    EXPECT_EQ(shared.loads, 1);
    EXPECT_EQ(own.loads, 1);
    EXPECT_TRUE(file.texturesLoaded);
    // Once only.
    file.loadTextures(true);
    EXPECT_EQ(shared.loads, 1);

    LWObjectFile empty(&meta, "empty.lwo");
    empty.loadTextures(true);
    EXPECT_TRUE(empty.texturesLoaded);
}

TEST(Meta, FindObjectFile)
{
    Meta meta("m", nullptr);
    meta.objectFiles.push_back(std::make_unique<LWObjectFile>(&meta, "objects/box.lwo"));
    meta.objectFiles.push_back(nullptr);
    meta.objectFiles.push_back(std::make_unique<LWObjectFile>(&meta, "ball.lwo"));
    EXPECT_EQ(meta.findObjectFile("ball.lwo"), meta.objectFiles[2].get());
    EXPECT_EQ(meta.findObjectFile("objects/box.lwo"), meta.objectFiles[0].get());
    EXPECT_EQ(meta.findObjectFile("box.lwo"), nullptr);
    EXPECT_EQ(meta.findObjectFile("Ball.lwo"), nullptr);
}
