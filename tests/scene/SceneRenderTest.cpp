#include "FrameReadback.h"
#include "HeadlessEngine.h"
#include "SceneRenderSupport.h"
#include "foundation/DiskFile.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Surface.h"
#include "platform/window/Window.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/shaders/EffectParameters.h"
#include "render/shaders/ShaderStateFlags.h"
#include "render/textures/TargetTexture.h"
#include "scene/AntiPortal.h"
#include "scene/LensFlare.h"
#include "scene/Light.h"
#include "scene/Meta.h"
#include "scene/effects/FXEmitter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t RED = 0xFF0000;
constexpr uint32_t GREEN = 0x00FF00;
constexpr uint32_t BLUE = 0x0000FF;

// A polygon mesh that notes the scene's render depth each time it is drawn:
// 1 in the camera's pass, 2 in a mirror's reflection.
class DepthLoggingPolyMesh : public PolyMesh
{
public:
    using PolyMesh::PolyMesh;
    void render(double t, MeshOwner* object, Node* view, float distance) override
    {
        depths.push_back(Scene::renderDepth);
        PolyMesh::render(t, object, view, distance);
    }
    std::vector<int32_t> depths;
};

// A force that only notes the steps it is applied in and through which view.
class StepLoggingForce : public ParticleFX
{
public:
    StepLoggingForce() : ParticleFX(nullptr) {}
    void apply(std::span<Particle> /*particles*/, int32_t /*first*/, int32_t /*last*/, double t, double /*dt*/,
               Node* camera) override
    {
        steps.push_back({t, camera});
    }
    std::vector<std::pair<double, Node*>> steps;
};

// A 64 × 64 head on the fixed-function pipeline with one active scene seen
// by a camera at the origin looking along +z. Counting meshes log what is
// drawn; `square` makes a real glowing red quad.
class SceneRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(headless.ready()) << window::lastError();
        engine = headless.engine.get();
        DiskFile search((std::string(RESOURCE_ARCHIVE_DIR) + "/").c_str());
        ASSERT_TRUE(engine->loadEffects(search));
        meta = std::make_unique<Meta>("render", engine);
        scene = meta->addScene(std::make_unique<Scene>(meta.get()));
        scene->active = true;
        camera = scene->addCamera(true);

        meta->surfaces.push_back(std::make_unique<Surface>(meta.get(), "quad.lwo@Red"));
        Surface& red = *meta->surfaces.back();
        red.defined = true;
        red.color[0].value = 1.0f;
        red.color[1].value = red.color[2].value = 0.0f;
        red.luminosity.value = 1.0f;
        red.diffuse.value = 0.0f;
        meta->objectFiles.push_back(std::make_unique<LWObjectFile>(meta.get(), "quad.lwo"));
        file = meta->objectFiles.back().get();
        file->surfaces.push_back(&red);
    }

    Object* counted(const std::string& name, const Vector3& lo, const Vector3& hi, bool transparent = false)
    {
        meshes.push_back(std::make_unique<CountingMesh>(engine, &log, name, lo, hi));
        meshes.back()->hasTransparency = transparent;
        Object* object = scene->addObject();
        object->addLOD(meshes.back().get(), 0.0f);
        return object;
    }

    // A red square of side `size` centred on the object's origin, facing
    // the camera.
    Object* square(float size)
    {
        const float h = size * 0.5f;
        MeshPolygon polygon;
        polygon.indices = {0, 1, 2, 3};
        std::vector<Vector3> points = {{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}};
        file->layers.push_back(std::make_unique<PolyMesh>(engine, file, std::vector<MeshPolygon>{polygon},
                                                          std::move(points)));
        Mesh* mesh = file->layers.back().get();
        EXPECT_TRUE(mesh->build(1));
        Object* object = scene->addObject();
        object->addLOD(mesh, 0.0f);
        return object;
    }

    // A red square like `square`, on a mesh that logs its render depths.
    DepthLoggingPolyMesh* loggedSquare(float size, Object** object)
    {
        const float h = size * 0.5f;
        MeshPolygon polygon;
        polygon.indices = {0, 1, 2, 3};
        auto mesh = std::make_unique<DepthLoggingPolyMesh>(
            engine, file, std::vector<MeshPolygon>{polygon},
            std::vector<Vector3>{{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}});
        DepthLoggingPolyMesh* logged = mesh.get();
        file->layers.push_back(std::move(mesh));
        EXPECT_TRUE(logged->build(1));
        *object = scene->addObject();
        (*object)->addLOD(logged, 0.0f);
        return logged;
    }

    // A dark grey floor of side 12 at height 0 whose surface is a mirror
    // with the given reflectivity; its mesh logs its render depths.
    DepthLoggingPolyMesh* floorMirror(Surface** surface)
    {
        meta->surfaces.push_back(std::make_unique<Surface>(meta.get(), "floor.lwo@Mirror"));
        Surface& mirror = *meta->surfaces.back();
        mirror.defined = true;
        mirror.color[0].value = mirror.color[1].value = mirror.color[2].value = 0.2f;
        mirror.luminosity.value = 1.0f;
        mirror.diffuse.value = 0.0f;
        mirror.reflectionOptions = 0;
        *surface = &mirror;
        meta->objectFiles.push_back(std::make_unique<LWObjectFile>(meta.get(), "floor.lwo"));
        LWObjectFile* floorFile = meta->objectFiles.back().get();
        floorFile->surfaces.push_back(&mirror);
        MeshPolygon polygon;
        polygon.indices = {0, 1, 2, 3};
        const float a = 6.0f;
        auto mesh = std::make_unique<DepthLoggingPolyMesh>(
            engine, floorFile, std::vector<MeshPolygon>{polygon},
            std::vector<Vector3>{{-a, 0, a}, {a, 0, a}, {a, 0, -a}, {-a, 0, -a}});
        DepthLoggingPolyMesh* logged = mesh.get();
        floorFile->layers.push_back(std::move(mesh));
        EXPECT_TRUE(logged->build(1));
        scene->addObject()->addLOD(logged, 0.0f);
        return logged;
    }

    // The leftmost red column of row y, or −1.
    int firstRedColumn(int y)
    {
        FrameReadback pixels(*engine);
        for (int x = 0; x < int(pixels.width()); ++x)
            if (pixels.rgb(x, y) == RED)
                return x;
        return -1;
    }

    std::vector<uint8_t> frame(bool clearTarget = true, double playerTime = 0.0)
    {
        meta->render(clearTarget, playerTime);
        std::vector<uint8_t> bgra;
        uint32_t w = 0, h = 0;
        engine->d3ddevice->readBackBuffer(bgra, &w, &h);
        return bgra;
    }

    uint32_t centre()
    {
        FrameReadback pixels(*engine);
        return pixels.rgb(32, 32);
    }

    bool lightEnabled(uint32_t index)
    {
        bool on = false;
        engine->d3ddevice->getLightEnable(index, &on);
        return on;
    }

    HeadlessEngine headless{1, 64, 64};
    Engine* engine = nullptr;
    std::unique_ptr<Meta> meta;
    Scene* scene = nullptr;
    Camera* camera = nullptr;
    LWObjectFile* file = nullptr;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<CountingMesh>> meshes;
};
}

TEST_F(SceneRenderTest, OpaqueNearToFarThenTransparentFarToNear)
{
    counted("far", {-1, -1, 9}, {1, 1, 11});
    counted("glassNear", {-1, -1, 2}, {1, 1, 3}, true);
    counted("near", {-1, -1, 4}, {1, 1, 6});
    counted("glassFar", {-1, -1, 7}, {1, 1, 8}, true);
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"near", "far", "glassFar", "glassNear"}));
    EXPECT_EQ(Scene::renderDepth, 0);
}

TEST_F(SceneRenderTest, DepthRangeFitsTheVisibleObjects)
{
    counted("near", {-1, -1, 4}, {1, 1, 6});
    counted("far", {-1, -1, 9}, {1, 1, 11});
    counted("outside", {100, -1, 1}, {102, 1, 50});
    frame();
    EXPECT_EQ(log.size(), 2u);
    EXPECT_FLOAT_EQ(camera->sceneNear, 4.0f);
    EXPECT_FLOAT_EQ(camera->sceneFar, 11.0f);
}

TEST_F(SceneRenderTest, NothingVisibleKeepsTheProjectionFinite)
{
    counted("behind", {-1, -1, -10}, {1, 1, -8});
    frame();
    EXPECT_TRUE(log.empty());
    for (float v : engine->effectParameters->projection.m)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_LT(camera->sceneNear, camera->sceneFar);
}

TEST_F(SceneRenderTest, OccludersHideWhatLiesEntirelyBehind)
{
    // A 4 × 4 occluder at depth 5 facing the camera.
    std::vector<Vector3> points = {{-2, -2, 0}, {-2, 2, 0}, {2, 2, 0}, {2, -2, 0}};
    StandInPolyMesh wall(std::move(points), {{0, 1, 2, 3}});
    AntiPortal* occluder = scene->addOccluder();
    occluder->addLOD(&wall, 0.0f);
    occluder->position[2].value = 5.0f;

    counted("behind", {-0.5f, -0.5f, 9}, {0.5f, 0.5f, 10});
    counted("partly", {-0.5f, -0.5f, 3}, {0.5f, 0.5f, 7});
    Object* hidden = counted("hidden", {-0.5f, -0.5f, 8}, {0.5f, 0.5f, 9});
    hidden->hidden = true;
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"partly"}));

    // Shown hidden objects are never occluded.
    log.clear();
    engine->showHiddenObjects = true;
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"partly", "hidden"}));
}

// The cylindrical viewer bends every vertex the same way, so what hides
// what is decided in the unbent view the occluder's volume is built in.
TEST_F(SceneRenderTest, OccludersJudgeUnbentBoxesUnderTheCylindricalViewer)
{
    engine->fixedFunction = false;
    engine->cylindricalAngle = 90.0f;
    frame();
    const float p = camera->projection(0, 0);
    ASSERT_GT(p, 0.0f);
    // A wall at depth 5 covering x / z from 0.3 to 0.6 of the view's width.
    const float x0 = 1.5f / p, x1 = 3.0f / p;
    std::vector<Vector3> points = {{x0, -2, 0}, {x0, 2, 0}, {x1, 2, 0}, {x1, -2, 0}};
    StandInPolyMesh wall(std::move(points), {{0, 1, 2, 3}});
    AntiPortal* occluder = scene->addOccluder();
    occluder->addLOD(&wall, 0.0f);
    occluder->position[2].value = 5.0f;

    // From 0.25 to 0.35 at depths 9 to 10: it reaches past the wall's inner
    // edge. From 0.4 to 0.5: entirely behind the wall.
    counted("peeking", {2.5f / p, -0.5f, 9}, {3.15f / p, 0.5f, 10});
    counted("behind", {4.0f / p, -0.5f, 9}, {4.5f / p, 0.5f, 10});
    log.clear();
    frame();
    engine->fixedFunction = true;
    engine->cylindricalAngle = 0.0f;
    EXPECT_EQ(log, (std::vector<std::string>{"peeking"}));
}

TEST_F(SceneRenderTest, TheEightHeaviestFixedFunctionLightsLightTheObject)
{
    counted("box", {-1, -1, 4}, {1, 1, 6});
    for (int i = 0; i < 10; ++i)
    {
        Light* light = scene->addLight();
        light->lightType = Light::LIGHT_POINT;
        light->intensity.value = 0.1f * float(i + 1);
        light->position[2].value = 5.0f;
        light->position[1].value = 3.0f;
    }
    frame();
    ASSERT_EQ(Scene::enabledLights.size(), 10u);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(lightEnabled(i), i >= 2) << "light " << i;

    // An excluded light is never used, however heavy.
    scene->objects[0]->excludedLights = {9};
    frame();
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(lightEnabled(i), i >= 1 && i <= 8) << "light " << i;

    scene->disableLights();
    EXPECT_TRUE(Scene::enabledLights.empty());
    EXPECT_FALSE(scene->active);
}

TEST_F(SceneRenderTest, ShaderPathGivesEightPointLightsHeaviestFirst)
{
    engine->fixedFunction = false;
    counted("box", {-1, -1, 4}, {1, 1, 6});
    for (int i = 0; i < 10; ++i)
    {
        Light* light = scene->addLight();
        light->lightType = Light::LIGHT_POINT;
        light->intensity.value = 0.1f * float((i * 3) % 10 + 1);
        light->colour[0].value = light->colour[1].value = light->colour[2].value = 1.0f;
        light->position[2].value = 5.0f;
    }
    frame();
    EXPECT_EQ(*engine->shaderStateFlags->numActivePointLights, 8);
    EXPECT_NEAR(engine->effectParameters->pointLightColor[0], 1.0f, 1e-6f);
    engine->fixedFunction = true;
}

TEST_F(SceneRenderTest, ClearsToTheSceneColourAndKeepsWithoutClearTarget)
{
    scene->clearColour = {0.0f, 0.0f, 1.0f, 1.0f};
    frame(true);
    EXPECT_EQ(centre(), BLUE);
    scene->clearColour = {0.0f, 1.0f, 0.0f, 1.0f};
    frame(false);
    EXPECT_EQ(centre(), BLUE);
    frame(true);
    EXPECT_EQ(centre(), GREEN);
}

TEST_F(SceneRenderTest, EmptyMetaRendersBlack)
{
    scene->active = false;
    scene->clearColour = {0.0f, 0.0f, 1.0f, 1.0f};
    frame(true);
    EXPECT_EQ(centre(), 0u);
}

TEST_F(SceneRenderTest, SquareSeenThroughTheCamera)
{
    Object* object = square(2.0f);
    object->position[2].value = 5.0f;
    frame();
    EXPECT_EQ(centre(), RED);

    // With the first light's view asked for but no light: still the camera.
    engine->viewThroughFirstLight = true;
    frame();
    EXPECT_EQ(centre(), RED);
    engine->viewThroughFirstLight = false;
}

TEST_F(SceneRenderTest, SceneWithoutCameraIsOnlyCleared)
{
    counted("box", {-1, -1, 4}, {1, 1, 6});
    scene->currentCamera = nullptr;
    scene->clearColour = {0.0f, 1.0f, 0.0f, 1.0f};
    frame();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(centre(), GREEN);
}

TEST_F(SceneRenderTest, HeldSceneIsTheSameAtEveryPlayerTime)
{
    Object* object = square(1.0f);
    object->position[2].value = 5.0f;
    object->position[0].envelope = linearEnvelope(0.0f, -1.0f, 10.0f, 1.0f);
    scene->held = true;
    scene->timeBase = 2.0;
    const std::vector<uint8_t> early = frame(true, 1.0);
    const std::vector<uint8_t> late = frame(true, 5.0);
    EXPECT_EQ(early, late);

    scene->held = false;
    scene->timeBase = 0.0;
    EXPECT_NE(frame(true, 1.0), frame(true, 9.0));
}

TEST_F(SceneRenderTest, FogColourBeyondTheFogEndFromTheFirstFrame)
{
    Object* object = square(2.0f);
    object->position[2].value = 10.0f;
    scene->fogType = 3;
    scene->fogStart = 1.0f;
    scene->fogEnd = 2.0f;
    scene->fogColour = {0.0f, 1.0f, 0.0f, 1.0f};
    meta->activate(nullptr);
    frame();
    FrameReadback pixels(*engine);
    EXPECT_EQ(pixels.rgb(32, 32), GREEN);
    EXPECT_EQ(pixels.rgb(1, 1), GREEN);
}

TEST_F(SceneRenderTest, RenderTargetSceneRendersAtTheTargetSize)
{
    gfx::Device& device = *engine->d3ddevice;
    gfx::Surface* colour = nullptr;
    gfx::Surface* depth = nullptr;
    ASSERT_EQ(device.createRenderTarget(32, 16, gfx::FMT_A8R8G8B8, 0, 0, false, &colour), gfx::OK);
    ASSERT_EQ(device.createDepthStencilSurface(32, 16, gfx::FMT_D24S8, 0, 0, true, &depth), gfx::OK);
    scene->setRenderTarget(colour, depth);
    scene->clearColour = {0.0f, 1.0f, 0.0f, 1.0f};
    meta->render(true, 0.0);
    EXPECT_EQ(engine->renderWidth, 32);
    EXPECT_EQ(engine->renderHeight, 16);
    // The back buffer was left alone and is the target again.
    gfx::Surface* current = nullptr;
    device.getRenderTarget(0, &current);
    gfx::Surface* backBuffer = nullptr;
    device.getBackBuffer(0, &backBuffer);
    EXPECT_EQ(current, backBuffer);
    if (current)
        current->release();
    if (backBuffer)
        backBuffer->release();
}

TEST_F(SceneRenderTest, ParticlesStepOncePerFrame)
{
    counted("box", {-1, -1, 4}, {1, 1, 6});
    frame(true, 3.0);
    EXPECT_EQ(scene->particles.lastParticleTime, 3.0);
    EXPECT_EQ(Scene::renderDepth, 0);
}

// A red square stands upright in front of a floor mirror, the camera looks
// down at both from above and behind: the mirror shows red where only the
// floor's own colour would be without reflectivity. Hidden from its own
// reflection, the mirror draws the reflection once per frame.
TEST_F(SceneRenderTest, FloorMirrorShowsTheSquareInFront)
{
    auto redPixels = [&]() {
        std::vector<uint8_t> bgra;
        uint32_t w = 0, h = 0;
        engine->d3ddevice->readBackBuffer(bgra, &w, &h);
        int count = 0;
        // Only the lower half of the frame: the floor in front of the square.
        for (uint32_t y = h * 3 / 4; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                const uint8_t* p = &bgra[(size_t(y) * w + x) * 4];
                count += p[2] > 100 && p[1] < 60 ? 1 : 0;
            }
        return count;
    };

    meta->surfaces.push_back(std::make_unique<Surface>(meta.get(), "floor.lwo@Mirror"));
    Surface& mirror = *meta->surfaces.back();
    mirror.defined = true;
    mirror.color[0].value = mirror.color[1].value = mirror.color[2].value = 0.2f;
    mirror.luminosity.value = 1.0f;
    mirror.diffuse.value = 0.0f;
    mirror.reflectionOptions = 0;
    meta->objectFiles.push_back(std::make_unique<LWObjectFile>(meta.get(), "floor.lwo"));
    LWObjectFile* floorFile = meta->objectFiles.back().get();
    floorFile->surfaces.push_back(&mirror);
    MeshPolygon polygon;
    polygon.indices = {0, 1, 2, 3};
    const float a = 6.0f;
    floorFile->layers.push_back(std::make_unique<PolyMesh>(
        engine, floorFile, std::vector<MeshPolygon>{polygon},
        std::vector<Vector3>{{-a, 0, a}, {a, 0, a}, {a, 0, -a}, {-a, 0, -a}}));
    ASSERT_TRUE(floorFile->layers.back()->build(1));
    Object* floor = scene->addObject();
    floor->addLOD(floorFile->layers.back().get(), 0.0f);

    Object* upright = square(2.0f);
    upright->position[1].value = 1.2f;
    upright->position[2].value = 2.0f;
    camera->position[1].value = 2.0f;
    camera->position[2].value = -4.0f;
    camera->pitch.value = 0.45f;

    frame();
    const int plain = redPixels();
    mirror.reflectivity.value = 1.0f;
    frame();
    frame();
    const int reflected = redPixels();
    EXPECT_EQ(plain, 0);
    EXPECT_GT(reflected, 0);
    EXPECT_EQ(Scene::renderDepth, 0);
}

// The camera, level at height 0.5, sees a red square standing at height 0.6
// in front of it over a floor mirror. The square shows again where its
// mirror image (height −0.6) projects, and the floor is drawn only in the
// camera's pass: the mirror leaves its own object out of the reflection.
TEST_F(SceneRenderTest, FloorMirrorShowsTheMirroredPixelWithoutItself)
{
    Surface* mirror = nullptr;
    DepthLoggingPolyMesh* floor = floorMirror(&mirror);
    Object* upright = nullptr;
    DepthLoggingPolyMesh* redSquare = loggedSquare(0.6f, &upright);
    upright->position[1].value = 0.6f;
    upright->position[2].value = 8.0f;
    camera->position[1].value = 0.5f;

    frame();
    int directX = 0, directY = 0, mirroredX = 0, mirroredY = 0;
    {
        FrameReadback plain(*engine);
        plain.pixelOf({0.0f, 0.6f, 8.0f}, &directX, &directY);
        plain.pixelOf({0.0f, -0.6f, 8.0f}, &mirroredX, &mirroredY);
        ASSERT_GT(mirroredY, directY + 4);
        ASSERT_LT(mirroredY, int(plain.height()));
        EXPECT_EQ(plain.rgb(directX, directY), RED);
        EXPECT_EQ(plain.rgb(mirroredX, mirroredY), 0x333333u);
    }

    mirror->reflectivity.value = 1.0f;
    frame();
    floor->depths.clear();
    redSquare->depths.clear();
    frame();
    FrameReadback reflected(*engine);
    EXPECT_EQ(reflected.rgb(directX, directY), RED);
    // The reflection adds to the floor's own dark grey.
    EXPECT_EQ(reflected.rgb(mirroredX, mirroredY), 0xFF3333u);
    EXPECT_EQ(floor->depths, (std::vector<int32_t>{1}));
    EXPECT_EQ(std::count(redSquare->depths.begin(), redSquare->depths.end(), 2), 1);
    EXPECT_EQ(std::count(redSquare->depths.begin(), redSquare->depths.end(), 1), 1);
    EXPECT_EQ(Scene::renderDepth, 0);
}

// The reflection pass draws the scene a second time in the frame; the
// particles still take one step per frame, through the camera.
TEST_F(SceneRenderTest, ParticlesStepOncePerFrameWhateverThePasses)
{
    Surface* mirror = nullptr;
    floorMirror(&mirror)->depths.clear();
    mirror->reflectivity.value = 1.0f;
    Object* upright = nullptr;
    DepthLoggingPolyMesh* redSquare = loggedSquare(0.6f, &upright);
    upright->position[1].value = 0.6f;
    upright->position[2].value = 8.0f;
    camera->position[1].value = 0.5f;

    auto emitter = std::make_unique<FXEmitter>(nullptr);
    emitter->birthRate.value = 0.0f;
    scene->particles.emitters.push_back(std::move(emitter));
    auto force = std::make_unique<StepLoggingForce>();
    StepLoggingForce* logged = force.get();
    scene->particles.forces.push_back(std::move(force));

    for (double t : {1.0, 2.0, 3.0})
        frame(true, t);
    // The first frame steps with dt 0, which moves nothing.
    const std::vector<std::pair<double, Node*>> expected = {{2.0, camera}, {3.0, camera}};
    EXPECT_EQ(logged->steps, expected);
    EXPECT_EQ(scene->particles.lastParticleTime, 3.0);
    EXPECT_EQ(std::count(redSquare->depths.begin(), redSquare->depths.end(), 2), 3) << "a reflection pass per frame";
}

// Each eye's camera moves half the eye offset to its side and its image
// shifts half the separation the other way, so the two eyes see a square at
// depth z apart by the focal scale × stereo depth × eye separation ×
// (1 − extrusion / z) of the half-width.
struct StereoCase
{
    float extrusion;
};

class SceneStereoTest : public SceneRenderTest, public ::testing::WithParamInterface<StereoCase>
{
};

TEST_P(SceneStereoTest, EyesDifferByTheEyeOffset)
{
    Object* object = square(1.0f);
    const float z = 5.0f;
    object->position[2].value = z;
    camera->eyeSeparation = 0.25f;
    engine->stereoDepth = 1.0f;
    engine->stereoExtrusion = GetParam().extrusion;
    engine->stereoMode = 1;

    int columns[2] = {-1, -1};
    for (int eye = 0; eye < 2; ++eye)
    {
        engine->currentEye = eye;
        frame();
        columns[eye] = firstRedColumn(32);
    }
    const float sx = camera->projection(0, 0);
    engine->currentEye = -1;
    engine->stereoMode = 0;
    frame();
    const int mono = firstRedColumn(32);

    ASSERT_GE(columns[0], 0);
    ASSERT_GE(columns[1], 0);
    const float shift = 32.0f * sx * engine->stereoDepth * camera->eyeSeparation * (1.0f - GetParam().extrusion / z);
    EXPECT_NEAR(float(columns[1] - columns[0]), shift, 1.0f);
    EXPECT_NEAR(float(mono - columns[0]), shift * 0.5f, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Extrusions, SceneStereoTest, ::testing::Values(StereoCase{0.0f}, StereoCase{2.5f}));

// A scene's render target is made at the back buffer's size where the
// device takes targets of any size, else at 512 × 512; the scene renders at
// the size of the target it was given.
struct TargetSizeCase
{
    bool anySize;
    int32_t width, height;
};

class SceneTargetSizeTest : public SceneRenderTest, public ::testing::WithParamInterface<TargetSizeCase>
{
};

TEST_P(SceneTargetSizeTest, RendersAtTheSizeTheDeviceAllows)
{
    const uint32_t kept = engine->caps.textureCaps;
    if (GetParam().anySize)
        engine->caps.textureCaps |= gfx::PTEXTURECAPS_NONPOW2CONDITIONAL;
    else
        engine->caps.textureCaps &= ~uint32_t(gfx::PTEXTURECAPS_NONPOW2CONDITIONAL);
    TargetTexture target(engine, "target");
    engine->caps.textureCaps = kept;

    gfx::Surface* colour = target.getSurface();
    ASSERT_TRUE(colour);
    gfx::Surface* depth = nullptr;
    ASSERT_EQ(engine->d3ddevice->createDepthStencilSurface(colour->width(), colour->height(), gfx::FMT_D24S8, 0,
                                                           0, true, &depth),
              gfx::OK);
    scene->setRenderTarget(colour, depth);
    meta->render(true, 0.0);
    EXPECT_EQ(engine->renderWidth, GetParam().width);
    EXPECT_EQ(engine->renderHeight, GetParam().height);
    scene->setRenderTarget(nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Capabilities, SceneTargetSizeTest,
                         ::testing::Values(TargetSizeCase{true, 64, 64}, TargetSizeCase{false, 512, 512}));

// Activating a meta again keeps the flare, shadow targets and spot texture
// its lights were given the first time; run under LeakSanitizer nothing of
// the earlier activations is left behind.
TEST_F(SceneRenderTest, ActivatingThreeTimesMakesLightResourcesOnce)
{
    engine->fixedFunction = false;
    Light* light = scene->addLight();
    light->lightType = Light::LIGHT_SPOT;
    light->shadowType = Light::SHADOW_MAP;
    light->lensFlareFlag = true;
    light->position[2].value = -1.0f;
    Object* object = square(2.0f);
    object->position[2].value = 5.0f;

    meta->activate(nullptr);
    LensFlare* flare = light->lensFlare.get();
    gfx::Texture* shadow = light->shadowTexture;
    ASSERT_TRUE(flare);
    for (int i = 0; i < 2; ++i)
    {
        meta->activate(nullptr);
        frame();
    }
    EXPECT_EQ(light->lensFlare.get(), flare);
    EXPECT_EQ(light->shadowTexture, shadow);
    engine->fixedFunction = true;
}
