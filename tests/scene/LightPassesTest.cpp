#include "FrameReadback.h"
#include "HeadlessEngine.h"
#include "foundation/DiskFile.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/shaders/ShaderStateFlags.h"
#include "scene/Camera.h"
#include "scene/LensFlare.h"
#include "scene/Light.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <numbers>

namespace
{
constexpr float DEGREE = std::numbers::pi_v<float> / 180.0f;

// A 128 × 128 head on the shader path with one active scene: a white
// floor (y = 0, 16 units wide) seen from straight above, a shadow-casting
// square 2 units wide at height 2 above the origin, and a spot light at
// (3, 6, 0) pointing down. The square's shadow falls on x from −3 to 0.
class LightPassesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(headless.ready()) << window::lastError();
        headless.display.settings->fixedFunction = false;
        headless.engine = std::make_unique<Engine>(&headless.display);
        engine = headless.engine.get();
        ASSERT_FALSE(engine->fixedFunction);
        DiskFile search((std::string(RESOURCE_ARCHIVE_DIR) + "/").c_str());
        ASSERT_TRUE(engine->loadEffects(search));
        meta = std::make_unique<Meta>("lights", engine);
        scene = meta->addScene(std::make_unique<Scene>(meta.get()));
        scene->active = true;
        camera = scene->addCamera(true);
        camera->position[1].value = 10.0f;
        camera->pitch.value = 90.0f * DEGREE;
        camera->zoom.value = 1.0f;

        floor = addQuad("floor", 8.0f, 0.0f, 1.0f);
        box = addQuad("box", 1.0f, 2.0f, 0.5f);
    }

    // A horizontal square of half-width h at height y, facing up, of a grey
    // diffuse surface.
    Object* addQuad(const std::string& name, float h, float y, float grey)
    {
        meta->surfaces.push_back(std::make_unique<Surface>(meta.get(), (name + ".lwo@S").c_str()));
        Surface& s = *meta->surfaces.back();
        s.defined = true;
        s.color[0].value = s.color[1].value = s.color[2].value = grey;
        s.diffuse.value = 1.0f;
        meta->objectFiles.push_back(std::make_unique<LWObjectFile>(meta.get(), name + ".lwo"));
        LWObjectFile* file = meta->objectFiles.back().get();
        file->surfaces.push_back(&s);
        MeshPolygon polygon;
        polygon.indices = {0, 1, 2, 3};
        file->layers.push_back(std::make_unique<PolyMesh>(
            engine, file, std::vector<MeshPolygon>{polygon},
            std::vector<Vector3>{{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}}));
        EXPECT_TRUE(file->layers.back()->build(1));
        Object* object = scene->addObject();
        object->addLOD(file->layers.back().get(), 0.0f);
        object->position[1].value = y;
        return object;
    }

    Light* spot(bool shadows)
    {
        Light* light = scene->addLight();
        light->lightType = Light::LIGHT_SPOT;
        light->colour[0].value = light->colour[1].value = light->colour[2].value = 1.0f;
        light->intensity.value = 1.0f;
        light->position[0].value = 3.0f;
        light->position[1].value = 6.0f;
        light->pitch.value = 90.0f * DEGREE;
        light->coneAngle.value = 70.0f * DEGREE;
        light->edgeAngle.value = 5.0f * DEGREE;
        light->shadowType = shadows ? Light::SHADOW_MAP : 0;
        light->shadowMapSize = 256;
        light->fillD3DLight(scene);
        return light;
    }

    FrameReadback frame()
    {
        meta->render(true, 0.0);
        return FrameReadback(*engine);
    }

    // The red of the floor at world (x, 0, z): the camera looks down from
    // height 10 with zoom 1 (a 90° view), so x = ±10 reaches the edges.
    static int floorRed(const FrameReadback& pixels, float x, float z)
    {
        const int px = int(64.0f + x / 10.0f * 64.0f), py = int(64.0f - z / 10.0f * 64.0f);
        return int(pixels.rgb(px, py) >> 16);
    }

    HeadlessEngine headless{1, 128, 128};
    Engine* engine = nullptr;
    std::unique_ptr<Meta> meta;
    Scene* scene = nullptr;
    Camera* camera = nullptr;
    Object* floor = nullptr;
    Object* box = nullptr;
};
}

TEST_F(LightPassesTest, FloorUnderTheBoxIsDarker)
{
    ASSERT_NE(engine->shadowDepthFormat, 0u);
    Light* light = spot(true);
    ASSERT_NE(light->smDepth, nullptr);
    ASSERT_NE(light->shadowSurface, nullptr);
    ASSERT_NE(light->texSpot, nullptr);
    const FrameReadback pixels = frame();
    const int shadowed = floorRed(pixels, -2.0f, 0.0f);
    const int lit = floorRed(pixels, 2.0f, 0.0f);
    const int litFar = floorRed(pixels, -5.0f, 0.0f);
    EXPECT_GT(lit, shadowed + 30) << "lit " << lit << ", shadowed " << shadowed;
    EXPECT_GT(litFar, shadowed + 30) << "beyond the shadow " << litFar;
    EXPECT_EQ(engine->shadowPassMode, 0);
    EXPECT_FALSE(engine->depthOnlyPass);
    EXPECT_EQ(engine->colourWriteMask, 15u);
    EXPECT_EQ(Scene::renderDepth, 0);

    // Without the shadow map the same light lights the floor under the box.
    scene->removeLight(0);
    spot(false);
    const FrameReadback plain = frame();
    EXPECT_GT(floorRed(plain, -2.0f, 0.0f), shadowed + 30);
}

// With shadow maps and a flare both on, the flare's history rolls once a
// frame: the shadow pass leaves it alone.
TEST_F(LightPassesTest, FlareHistoryRollsOncePerFrame)
{
    Light* light = scene->addLight();
    light->lightType = Light::LIGHT_POINT;
    light->colour[0].value = light->colour[1].value = light->colour[2].value = 1.0f;
    light->intensity.value = 1.0f;
    light->position[1].value = 0.5f;
    light->lensFlareFlag = true;
    light->LensFlareOptions = LensFlare::OPTION_GREY_GLOW;
    light->FlareIntensity.value = 1.0f;
    light->fillD3DLight(scene);
    spot(true);
    ASSERT_NE(light->lensFlare, nullptr);
    frame();
    const LensFlareQuery& r = light->lensFlare->record(1);
    EXPECT_TRUE(r.queried);
    EXPECT_FALSE(r.wasQueried) << "one roll: the first frame has no history";
    frame();
    EXPECT_TRUE(r.wasQueried);
    EXPECT_TRUE(r.onScreen);
    EXPECT_EQ(engine->shadowPassMode, 0);
}

// The debug view shows the first light's map; with no light it adds nothing.
TEST_F(LightPassesTest, DebugViewWithoutLightsAddsNothing)
{
    spot(false);
    frame();
    scene->removeLight(0);
    engine->showShadowMap = true;
    const FrameReadback debug = frame();
    engine->showShadowMap = false;
    EXPECT_EQ(debug.rgb(10, 10), frame().rgb(10, 10));
    EXPECT_EQ(floorRed(debug, -5.0f, 5.0f), floorRed(frame(), -5.0f, 5.0f));
}

// A forced device loss and reset: the same shadowed frame afterwards.
TEST_F(LightPassesTest, DeviceLossAndResetKeepTheShadow)
{
    spot(true);
    const FrameReadback before = frame();
    gfx::Device& d = *engine->d3ddevice;
    meta->releaseDeviceObjects();
    d.forceDeviceLoss();
    gfx::PresentParameters parameters = d.presentParameters();
    ASSERT_EQ(d.reset(&parameters), gfx::OK);
    meta->restoreDeviceObjects();
    const FrameReadback after = frame();
    for (float x : {-5.0f, -2.0f, 0.5f, 2.0f, 5.0f})
        EXPECT_EQ(floorRed(after, x, 0.0f), floorRed(before, x, 0.0f)) << x;
}

// A flare light beyond everything widens the far plane to reach it, so the
// flare's depth test sees it.
TEST_F(LightPassesTest, FlareLightWidensTheFarPlane)
{
    camera->pitch.value = 0.0f;
    camera->position[1].value = 0.0f;
    camera->position[2].value = 0.0f;
    scene->objects.clear();
    Light* light = scene->addLight();
    light->lightType = Light::LIGHT_POINT;
    light->position[2].value = 20.0f;
    light->lensFlareFlag = true;
    light->fillD3DLight(scene);
    frame();
    EXPECT_GE(camera->sceneFar, 20.0f);
}
