#include "FrameReadback.h"
#include "HeadlessEngine.h"
#include "platform/window/Window.h"
#include "render/textures/Texture.h"
#include "scene/Camera.h"
#include "scene/LensFlare.h"
#include "scene/Light.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <numbers>

namespace
{
constexpr uint32_t SIZE = 128;

// A 128 × 128 head with a meta, a scene and a camera at the origin looking
// along +z through the projection x′ = x, y′ = y, w′ = z, so a point's
// clip x and w are its view x and z.
class LensFlareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(headless.ready()) << window::lastError();
        engine = headless.engine.get();
        meta = std::make_unique<Meta>("flares", engine);
        scene = meta->addScene(std::make_unique<Scene>(meta.get()));
        camera = scene->addCamera(true);
        camera->projection = Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}};
        camera->projectionBaseValid = true;
    }

    // A point light with a flare of size 0.5 × 2 × 5 = 5 at (x, y, z).
    Light* flareLight(float x, float y, float z, int32_t kind = Light::LIGHT_POINT)
    {
        Light* light = scene->addLight();
        light->lightType = kind;
        light->colour[0].value = light->colour[1].value = light->colour[2].value = 1.0f;
        light->intensity.value = 1.0f;
        light->lensFlareFlag = true;
        light->FlareIntensity.value = 0.5f;
        light->FlareNominalDistance = 2.0f;
        light->position[0].value = x;
        light->position[1].value = y;
        light->position[2].value = z;
        light->invalidate();
        light->fillD3DLight(scene);
        return light;
    }

    // The camera's projection with depth 0 at 1 and 1 at 100, on the device
    // with world and view of the camera.
    void setCameraTransforms()
    {
        EffectParameters& p = *engine->effectParameters;
        p.setWorld(Matrix::identity());
        p.setView(camera->getInvMatrix(0.0, true));
        p.setProjection(*camera->getProjection(0.0, 1.0f, 100.0f));
    }

    void clear()
    {
        engine->d3ddevice->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }

    // A pretransformed black square at depth 0 over pixels [x0, x1) × [0, 128).
    void occlude(float x0, float x1)
    {
        struct Vertex
        {
            float x, y, z, rhw;
            uint32_t colour;
        };
        const Vertex quad[4] = {{x0 - 0.5f, -0.5f, 0, 1, 0xFF000000},
                                {x1 - 0.5f, -0.5f, 0, 1, 0xFF000000},
                                {x0 - 0.5f, SIZE - 0.5f, 0, 1, 0xFF000000},
                                {x1 - 0.5f, SIZE - 0.5f, 0, 1, 0xFF000000}};
        gfx::Device& d = *engine->d3ddevice;
        d.setRenderState(gfx::RS_ZENABLE, 1);
        d.setRenderState(gfx::RS_ZWRITEENABLE, 1);
        d.setRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
        d.setRenderState(gfx::RS_LIGHTING, 0);
        d.setFVF(gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE);
        d.drawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    }

    // The query step of the flare pass: depth test on, no colour, 4-pixel points.
    void issue(LensFlare& flare)
    {
        gfx::Device& d = *engine->d3ddevice;
        d.setRenderState(gfx::RS_ZENABLE, 1);
        d.setRenderState(gfx::RS_ZWRITEENABLE, 0);
        d.setRenderState(gfx::RS_COLORWRITEENABLE, 0);
        d.setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
        d.setRenderState(gfx::RS_LIGHTING, 0);
        d.setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
        d.setTexture(0, nullptr);
        d.setRenderState(gfx::RS_POINTSIZE, std::bit_cast<uint32_t>(4.0f));
        flare.issueQuery(1, camera, 0.0);
        d.setRenderState(gfx::RS_COLORWRITEENABLE, 15);
    }

    // One frame's query of a light at (0, 0, 10) behind an occluder over
    // [x0, x1), read back in the next frame's update.
    float measure(float x0, float x1)
    {
        Light* light = flareLight(0.0f, 0.0f, 10.0f);
        LensFlare& flare = *light->lensFlare;
        setCameraTransforms();
        clear();
        if (x1 > x0)
            occlude(x0, x1);
        EXPECT_TRUE(flare.update(1, camera, nullptr, 0.0));
        issue(flare);
        EXPECT_TRUE(flare.update(1, camera, nullptr, 0.0));
        return flare.getVisibleRatio(1);
    }

    HeadlessEngine headless{1, int(SIZE), int(SIZE)};
    Engine* engine = nullptr;
    std::unique_ptr<Meta> meta;
    Scene* scene = nullptr;
    Camera* camera = nullptr;
};
}

// The light's place across the right edge of the view at w = 10.
TEST_F(LensFlareTest, EdgeFadeAndSize)
{
    struct Case
    {
        float x;
        bool onScreen;
        float fade;
    } cases[] = {{0.0f, true, 1.0f}, {9.0f, true, 1.0f}, {9.5f, true, 0.5f}, {10.0f, false, 0.0f},
                 {-9.5f, true, 0.5f}, {11.0f, false, 0.0f}};
    for (const Case& c : cases)
    {
        Light* light = flareLight(c.x, 0.0f, 10.0f);
        ASSERT_NE(light->lensFlare, nullptr);
        LensFlare& flare = *light->lensFlare;
        EXPECT_EQ(flare.update(1, camera, nullptr, 0.0), c.onScreen) << c.x;
        const LensFlareQuery& r = flare.record(1);
        EXPECT_EQ(r.onScreen, c.onScreen) << c.x;
        EXPECT_NEAR(r.fade, c.fade, 1e-5f) << c.x;
        EXPECT_FLOAT_EQ(r.size, c.onScreen ? 5.0f : 0.0f) << c.x;
        EXPECT_EQ(r.queried, c.onScreen) << c.x;
    }
}

// A spot that faces the camera has the full size; one across the view has
// none and issues no query, so shows nothing next frame.
TEST_F(LensFlareTest, SpotFacing)
{
    struct Case
    {
        float heading;
        float size;
        bool queried;
    } cases[] = {{std::numbers::pi_v<float>, 5.0f, true},
                 {std::numbers::pi_v<float> / 2, 0.0f, false},
                 {0.0f, -5.0f, false}};
    for (const Case& c : cases)
    {
        Light* light = flareLight(0.0f, 0.0f, 10.0f, Light::LIGHT_SPOT);
        light->heading.value = c.heading;
        light->invalidate();
        LensFlare& flare = *light->lensFlare;
        EXPECT_EQ(flare.update(1, camera, nullptr, 0.0), c.queried);
        EXPECT_NEAR(flare.record(1).size, c.size, 1e-5f) << c.heading;
        EXPECT_EQ(flare.record(1).queried, c.queried) << c.heading;
        EXPECT_EQ(flare.update(1, camera, nullptr, 0.0), c.queried) << "second frame";
    }
}

// The first frame in which the light shows draws nothing: there is no
// query of the frame before.
TEST_F(LensFlareTest, FirstVisibleFrameDrawsNothing)
{
    Light* light = flareLight(0.0f, 0.0f, 10.0f);
    light->LensFlareOptions = LensFlare::OPTION_GREY_GLOW | LensFlare::OPTION_COLOURED_GLOW | LensFlare::OPTION_CHAIN;
    LensFlare& flare = *light->lensFlare;
    setCameraTransforms();
    clear();
    ASSERT_TRUE(flare.update(1, camera, nullptr, 0.0));
    EXPECT_FALSE(flare.record(1).wasQueried);
    gfx::Device& d = *engine->d3ddevice;
    d.setRenderState(gfx::RS_ZENABLE, 0);
    d.setRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    d.setRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    d.setRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
    d.setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    d.setTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    d.setTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_TFACTOR);
    flare.render(1, camera, 0.0);
    FrameReadback first(*engine);
    for (int y = 0; y < int(SIZE); y += 4)
        for (int x = 0; x < int(SIZE); x += 4)
            ASSERT_EQ(first.rgb(x, y), 0u) << x << ", " << y;

    // After a query the glow on the light shows.
    issue(flare);
    ASSERT_TRUE(flare.update(1, camera, nullptr, 0.0));
    setCameraTransforms();
    d.setRenderState(gfx::RS_ZENABLE, 0);
    flare.render(1, camera, 0.0);
    FrameReadback second(*engine);
    EXPECT_NE(second.rgb(64, 64), 0u);
}

TEST_F(LensFlareTest, UnobstructedPointCountsSixteenPixels)
{
    EXPECT_FLOAT_EQ(measure(0.0f, 0.0f), 1.0f);
    EXPECT_EQ(LensFlare::maxVisiblePixels, 16u);
}

TEST_F(LensFlareTest, OccludedPointCountsNothing)
{
    EXPECT_FLOAT_EQ(measure(0.0f, float(SIZE)), 0.0f);
}

TEST_F(LensFlareTest, HalfCoveredPointCountsHalf)
{
    EXPECT_NEAR(measure(0.0f, float(SIZE) / 2), 0.5f, 1.0f / 16);
}

// A light outside the view or behind an occluder issues no query.
TEST_F(LensFlareTest, BehindTheCameraIsOffScreen)
{
    Light* light = flareLight(0.0f, 0.0f, -10.0f);
    EXPECT_FALSE(light->lensFlare->update(1, camera, nullptr, 0.0));
    EXPECT_FALSE(light->lensFlare->record(1).onScreen);
}

// Both eyes keep a record whatever the stereo mode at creation; stereo
// switched on later draws the right eye from record 1.
TEST_F(LensFlareTest, StereoSwitchedOnUsesRecordOne)
{
    Light* light = flareLight(0.0f, 0.0f, 10.0f);
    LensFlare& flare = *light->lensFlare;
    ASSERT_NE(flare.queries[0].query, nullptr);
    ASSERT_NE(flare.queries[1].query, nullptr);
    EXPECT_EQ(&flare.record(1), &flare.queries[0]);
    engine->stereoMode = 4;
    engine->currentEye = 1;
    EXPECT_EQ(&flare.record(1), &flare.queries[1]);
    EXPECT_TRUE(flare.update(1, camera, nullptr, 0.0));
    EXPECT_TRUE(flare.queries[1].queried);
    EXPECT_FALSE(flare.queries[0].queried);
    engine->currentEye = 0;
    EXPECT_EQ(&flare.record(1), &flare.queries[0]);
    engine->stereoMode = 0;
    engine->currentEye = -1;
}

// Two flare lights in two scenes of one meta make the four textures once.
TEST_F(LensFlareTest, FlareTexturesSharedByName)
{
    const size_t before = meta->textures.size();
    flareLight(0.0f, 0.0f, 10.0f);
    EXPECT_EQ(meta->textures.size(), before + 4);
    Scene* second = meta->addScene(std::make_unique<Scene>(meta.get()));
    Light* other = second->addLight();
    other->lensFlareFlag = true;
    other->fillD3DLight(second);
    ASSERT_NE(other->lensFlare, nullptr);
    EXPECT_EQ(meta->textures.size(), before + 4);
    LensFlare& flare = *other->lensFlare;
    EXPECT_EQ(flare.textures[0], flare.textures[1]);
    EXPECT_EQ(flare.textures[5], flare.textures[4]);
    EXPECT_EQ(flare.textures[1]->name, "(flare BRIGHTCTR)");
    EXPECT_EQ(flare.textures[4]->name, "(flare RING)");
}

// Release twice, restore, and destroy: the queries go once and come back;
// the flare still measures after the restore.
TEST_F(LensFlareTest, ReleaseTwiceRestoreDestroy)
{
    Light* light = flareLight(0.0f, 0.0f, 10.0f);
    light->releaseDeviceObjects();
    light->releaseDeviceObjects();
    EXPECT_EQ(light->lensFlare->queries[0].query, nullptr);
    EXPECT_FALSE(light->lensFlare->update(1, camera, nullptr, 0.0)) << "no query, no flare";
    light->restoreDeviceObjects();
    ASSERT_NE(light->lensFlare->queries[0].query, nullptr);
    EXPECT_FLOAT_EQ(measure(0.0f, 0.0f), 1.0f);
    scene->removeLight(0);
}

// A forced device loss and reset: the queries come back and measure the same.
TEST_F(LensFlareTest, DeviceLossAndReset)
{
    Light* light = flareLight(0.0f, 0.0f, 10.0f);
    gfx::Device& d = *engine->d3ddevice;
    light->releaseDeviceObjects();
    d.forceDeviceLoss();
    gfx::PresentParameters parameters = d.presentParameters();
    ASSERT_EQ(d.reset(&parameters), gfx::OK);
    light->restoreDeviceObjects();
    EXPECT_FLOAT_EQ(measure(0.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(measure(0.0f, float(SIZE)), 0.0f);
}
