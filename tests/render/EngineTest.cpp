#include "render/Engine.h"

#include "HeadlessEngine.h"
#include "ReportCapture.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Surface.h"
#include "sound/NullSoundDevice.h"
#include "sound/SoundDeviceList.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace
{
gfx::Caps capsWith(uint32_t vertexShader, uint32_t pixelShader)
{
    gfx::Caps caps;
    caps.vertexShaderVersion = vertexShader;
    caps.pixelShaderVersion = pixelShader;
    return caps;
}

// A rig that records what the engine forwards to it.
class RecordingRig : public CameraRig
{
public:
    explicit RecordingRig(std::vector<std::string>& calls) : m_calls(calls) {}
    ~RecordingRig() override { m_calls.push_back("deleted"); }
    void dollyCamera(float delta, double t) override
    {
        m_calls.push_back("dolly " + std::to_string(delta) + " " + std::to_string(t));
    }
    void movePivot(double t, float dx, float dy, float dz) override
    {
        m_calls.push_back("move " + std::to_string(t) + " " + std::to_string(dx) + " " + std::to_string(dy) + " " +
                          std::to_string(dz));
    }

private:
    std::vector<std::string>& m_calls;
};

class CountedSoundDevice : public NullSoundDevice
{
public:
    explicit CountedSoundDevice(int& deleted) : m_deleted(deleted) {}
    ~CountedSoundDevice() override { ++m_deleted; }

private:
    int& m_deleted;
};
}

TEST(EngineProfiles, FollowTheCapsAndTheSettings)
{
    struct Case
    {
        const char* what;
        uint32_t vs, ps;
        uint8_t reference, software;
        const char *vertex, *pixel;
        bool hwVertexShaders, pixelShaders;
    } cases[] = {
        {"vertex 3.0, pixel 1.4", gfx::shaderVersionVS(3, 0), gfx::shaderVersionPS(1, 4), 0, 0, "vs_2_0", "ps_1_4",
         true, true},
        {"vertex 1.1, no pixel shaders", gfx::shaderVersionVS(1, 1), 0, 0, 0, "vs_1_1", "ps_2_sw", true, false},
        {"vertex 1.0, pixel 1.0", gfx::shaderVersionVS(1, 0), gfx::shaderVersionPS(1, 0), 0, 0, "vs_2_sw",
         "ps_2_sw", false, false},
        {"reference device", gfx::shaderVersionVS(3, 0), gfx::shaderVersionPS(3, 0), 1, 0, "vs_2_sw", "ps_2_sw", true,
         true},
        {"software vertex processing", gfx::shaderVersionVS(3, 0), gfx::shaderVersionPS(1, 4), 0, 1, "vs_2_sw",
         "ps_1_4", false, true},
        {"no caps", 0, 0, 0, 0, "vs_2_sw", "ps_2_sw", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DisplaySettings settings;
        settings.referenceDevice = c.reference;
        settings.softwareVertexProcessing = c.software;
        const Engine::ShaderProfiles p = Engine::chooseShaderProfiles(capsWith(c.vs, c.ps), settings);
        EXPECT_EQ(p.vertex, c.vertex);
        EXPECT_EQ(p.pixel, c.pixel);
        EXPECT_EQ(p.hwVertexShaders, c.hwVertexShaders);
        EXPECT_EQ(p.pixelShaders, c.pixelShaders);
    }
}

TEST(Engine, TwoHeadsGiveTwoDevicesAndTheCurrentOneFollowsTheIndex)
{
    HeadlessEngine h(2);
    ASSERT_TRUE(h.ready());
    Engine& e = *h.engine;
    EXPECT_EQ(e.numDevices, 2);
    ASSERT_EQ(e.devices.size(), 2u);
    EXPECT_EQ(e.devices[0], h.display.heads[0].device);
    EXPECT_EQ(e.devices[1], h.display.heads[1].device);
    EXPECT_NE(e.devices[0], e.devices[1]);
    EXPECT_EQ(e.currentDevice, 0);
    EXPECT_EQ(e.d3ddevice, e.devices[0]);
    EXPECT_EQ(e.stereoMode, 4);

    e.setCurrentDevice(1);
    EXPECT_EQ(e.currentDevice, 1);
    EXPECT_EQ(e.d3ddevice, e.devices[1]);
    e.setCurrentDevice(2);
    EXPECT_EQ(e.d3ddevice, nullptr);
    e.setCurrentDevice(0);
    EXPECT_EQ(e.d3ddevice, e.devices[0]);
}

TEST(Engine, FirstHeadGivesCapsFormatsAndTheDepthSurface)
{
    HeadlessEngine h(1, 80, 60);
    ASSERT_TRUE(h.ready());
    const Engine& e = *h.engine;
    EXPECT_EQ(e.adapterInfo, h.display.heads[0].adapter);
    EXPECT_EQ(e.renderTargetFormat, uint32_t(gfx::FMT_A8R8G8B8));
    const FormatDescription* shadow = findFormatDescription(e.shadowDepthFormat);
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->flags & FORMAT_DEPTH) << shadow->name;
    // The automatic depth-stencil format is D24S8.
    EXPECT_TRUE(e.depthHasStencil);
    EXPECT_EQ(e.depthProperty1, !(h.display.heads[0].m_autoDepthStencilDesc->flags & FORMAT_DEPTH_UNLOCKABLE));

    // llvmpipe reports shader version 3.0, capped at 2.0.
    EXPECT_EQ(e.vertexProfile, "vs_2_0");
    EXPECT_EQ(e.pixelProfile, "ps_2_0");
    EXPECT_EQ(e.textureProfile, "tx_1_0");
    EXPECT_TRUE(e.hwVertexShaders);
    EXPECT_TRUE(e.pixelShaders);
    EXPECT_TRUE(e.hwTransformAndLight);
    EXPECT_EQ(e.caps.vertexShaderVersion, gfx::shaderVersionVS(3, 0));
    EXPECT_EQ(e.swCaps.maxTextureWidth, e.caps.maxTextureWidth);
    EXPECT_TRUE(e.d3ddevice->getSoftwareVertexProcessing()) << "the software setting stays on";
    EXPECT_EQ(e.textureStageCount, int32_t(e.caps.maxTextureBlendStages));
    EXPECT_EQ(e.samplerCount, int32_t(e.caps.maxSimultaneousTextures));
    EXPECT_GT(e.textureStageCount, 0);

    EXPECT_EQ(e.backBufferWidth, 80);
    EXPECT_EQ(e.backBufferHeight, 60);
    ASSERT_NE(e.depthStencilSurface, nullptr);
    EXPECT_EQ(e.depthStencilSurface->width(), 80u);

    // The display's settings decide too: software vertex processing leaves
    // transforms and vertex shaders to the software path.
    h.display.settings->softwareVertexProcessing = 1;
    const Engine software(&h.display);
    EXPECT_FALSE(software.hwTransformAndLight);
    EXPECT_FALSE(software.hwVertexShaders);
    EXPECT_EQ(software.vertexProfile, "vs_2_sw");
    EXPECT_EQ(software.pixelProfile, "ps_2_0");
}

TEST(Engine, RenderTargetAndShadowFormatsFollowTheirRequirements)
{
    HeadlessEngine h;
    ASSERT_TRUE(h.ready());
    struct Case
    {
        const char* what;
        std::vector<uint32_t> candidates;
        uint32_t renderTarget, shadowDepth;
    } cases[] = {
        {"the newer set is allowed but avoided", {gfx::FMT_A8B8G8R8, gfx::FMT_A8R8G8B8}, gfx::FMT_A8R8G8B8, 0},
        {"four bits of red are too few", {gfx::FMT_A4R4G4B4, gfx::FMT_R5G6B5}, gfx::FMT_R5G6B5, 0},
        {"more colour bits win", {gfx::FMT_X1R5G5B5, gfx::FMT_R5G6B5, gfx::FMT_X8R8G8B8}, gfx::FMT_X8R8G8B8, 0},
        {"alpha is preferred", {gfx::FMT_X8R8G8B8, gfx::FMT_A2R10G10B10}, gfx::FMT_A2R10G10B10, 0},
        {"depth formats are for the shadow only", {gfx::FMT_D16, gfx::FMT_D24S8, gfx::FMT_D32}, 0, gfx::FMT_D32},
        {"an unlockable depth is preferred", {gfx::FMT_D16_LOCKABLE, gfx::FMT_D16}, 0, gfx::FMT_D16},
        {"a float depth is preferred", {gfx::FMT_D24S8, gfx::FMT_D24FS8}, 0, gfx::FMT_D24FS8},
        {"32-bit float depth first", {gfx::FMT_D32, gfx::FMT_D32F_LOCKABLE}, 0, gfx::FMT_D32F_LOCKABLE},
        {"fifteen bits of depth are enough", {gfx::FMT_D15S1}, 0, gfx::FMT_D15S1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<const FormatDescription*>& list = h.display.adapters[0].renderTargetTextureFormats;
        list.clear();
        for (uint32_t format : c.candidates)
            list.push_back(findFormatDescription(format));
        ReportCapture quiet(REPORT_PARSE);
        const Engine e(&h.display);
        EXPECT_EQ(e.renderTargetFormat, c.renderTarget);
        EXPECT_EQ(e.shadowDepthFormat, c.shadowDepth);
    }
}

TEST(Engine, WithoutARenderTargetFormatItAssertsAndGoesOn)
{
    HeadlessEngine h;
    ASSERT_TRUE(h.ready());
    h.display.adapters[0].renderTargetTextureFormats.clear();
    {
        ReportCapture capture(REPORT_ASSERT);
        Engine e(&h.display);
        EXPECT_EQ(e.renderTargetFormat, 0u);
        EXPECT_EQ(e.shadowDepthFormat, 0u);
        ASSERT_EQ(ReportCapture::shown().size(), 1u);
        EXPECT_EQ(ReportCapture::shown()[0].message, "device does not support render to texture?");
        EXPECT_EQ(ReportCapture::shown()[0].caption, "Assertion failed");
        EXPECT_NE(e.depthStencilSurface, nullptr);
    }
    // Below level 3 nothing is said.
    ReportCapture quiet(REPORT_PARSE);
    Engine e(&h.display);
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST(Engine, ADisplayWithoutSettingsGivesTheDefaultsRules)
{
    HeadlessEngine h;
    ASSERT_TRUE(h.ready());
    std::unique_ptr<DisplaySettings> settings = std::move(h.display.settings);
    {
        const Engine e(&h.display);
        const DisplaySettings defaults;
        EXPECT_EQ(e.d3ddevice, h.display.heads[0].device);
        EXPECT_EQ(e.vertexProfile, "vs_2_0");
        // Not windowed by default: the full-screen size.
        EXPECT_EQ(e.backBufferWidth, defaults.fullscreenWidth);
        EXPECT_EQ(e.backBufferHeight, defaults.fullscreenHeight);
        EXPECT_TRUE(e.fixedFunction);
    }
    h.display.settings = std::move(settings);
}

TEST(Engine, WithoutAHeadItBuildsWithZeroedCapsAndSoftwareProfiles)
{
    ReportCapture capture(REPORT_ASSERT);
    HeadlessEngine none(0);
    Engine alone(nullptr);
    for (const Engine* e : {none.engine.get(), &alone})
    {
        EXPECT_EQ(e->numDevices, 0);
        EXPECT_TRUE(e->devices.empty());
        EXPECT_EQ(e->d3ddevice, nullptr);
        EXPECT_EQ(e->adapterInfo, nullptr);
        EXPECT_EQ(e->depthStencilSurface, nullptr);
        EXPECT_EQ(e->renderTargetFormat, 0u);
        EXPECT_EQ(e->caps.vertexShaderVersion, 0u);
        EXPECT_EQ(e->caps.maxTextureBlendStages, 0u);
        EXPECT_EQ(e->caps.maxTextureWidth, 0u);
        EXPECT_EQ(e->textureStageCount, 0);
        EXPECT_EQ(e->samplerCount, 0);
        EXPECT_EQ(e->vertexProfile, "vs_2_sw");
        EXPECT_EQ(e->pixelProfile, "ps_2_sw");
        EXPECT_EQ(e->backBufferWidth, 0);
        EXPECT_FALSE(e->hwTransformAndLight);
    }
    EXPECT_TRUE(ReportCapture::shown().empty());

    // The transform setters and the per-object step work without a device.
    none.engine->effectParameters->setWorld(Matrix::translation(1, 2, 3));
    none.engine->setObjectTransforms();
    EXPECT_EQ(none.engine->effectParameters->matWorldWT[9], 1.0f);
}

TEST(Engine, StartUpValues)
{
    HeadlessEngine h(0);
    h.display.settings->fixedFunction = 0;
    h.display.settings->engineFlag = 1;
    h.display.stereoMode = 3;
    const Engine e(&h.display);
    EXPECT_NEAR(e.fieldOfViewH, 45.239730, 1e-5);
    EXPECT_NEAR(e.fieldOfViewV, 34.708049, 1e-5);
    EXPECT_EQ(e.renderWidth, 512);
    EXPECT_EQ(e.renderHeight, 512);
    EXPECT_EQ(e.aspectPercent, 75.0f);
    EXPECT_EQ(e.cylindricalAngle, 0.0f);
    EXPECT_EQ(e.focalLength, 100.0f);
    EXPECT_EQ(e.referenceFocalLength, 100.0f);
    EXPECT_EQ(e.frameCounters.drawCalls, 0);
    EXPECT_EQ(e.frameCounters.primitives, 0);
    EXPECT_EQ(e.frameCounter, 0);
    EXPECT_FALSE(e.textureAnimations);
    EXPECT_FALSE(e.lightColourCycling);
    EXPECT_FALSE(e.lightBoost);
    EXPECT_TRUE(e.imposters);
    EXPECT_FALSE(e.logosDisabled);
    EXPECT_EQ(e.lodLimit, INT_MAX);
    EXPECT_EQ(e.currentTime, 0.0);
    EXPECT_EQ(e.textureClock, 0.0);
    for (bool off : {e.viewThroughFirstLight, e.wireframe, e.showBoundingBoxes, e.showHiddenObjects, e.showWires,
                     e.showShadowMap, e.depthOnlyPass})
        EXPECT_FALSE(off);
    for (bool on : {e.collision, e.projectCollision, e.textures, e.lighting, e.lensFlares, e.reflections, e.fog})
        EXPECT_TRUE(on);
    EXPECT_EQ(e.currentEye, -1);
    EXPECT_EQ(e.stereoMode, 3);
    EXPECT_EQ(e.stereoDepth, 1.0f);
    EXPECT_EQ(e.stereoExtrusion, 4.0f);
    EXPECT_EQ(e.engineFlag, 1);
    EXPECT_EQ(e.colourWriteMask, 15u);
    EXPECT_EQ(e.cullMode, 3u);
    EXPECT_EQ(e.bakeTag, 0);
    EXPECT_EQ(e.shadowLightIndex, 0);
    EXPECT_EQ(e.shadowPassMode, 0);
    EXPECT_FALSE(e.fixedFunction);
    EXPECT_EQ(e.soundDevices, nullptr);
    EXPECT_EQ(e.soundDevice, nullptr);
    EXPECT_EQ(e.interaction, nullptr);
    EXPECT_EQ(e.interactionScene, nullptr);
    EXPECT_EQ(e.reflectionRenderer, nullptr);
    EXPECT_EQ(e.shaderStateFlags->engine, &e);
    EXPECT_EQ(e.effectParameters->engine, &e);
    EXPECT_TRUE(Engine(nullptr).fixedFunction) << "the display settings' default";
}

TEST(Engine, ForwardsTheRigAndDeletesWhatItOwns)
{
    std::vector<std::string> calls;
    int soundDevicesDeleted = 0;
    {
        Engine e(nullptr);
        // Without a rig the calls do nothing.
        e.dollyInteractionCamera(1.0f, 2.0);
        e.moveInteractionCamera(1.0, 2.0f, 3.0f, 4.0f);

        e.interaction = std::make_unique<RecordingRig>(calls);
        e.dollyInteractionCamera(-0.5f, 2.0);
        e.moveInteractionCamera(3.0, 1.0f, -2.0f, 0.25f);
        e.soundDevices = std::make_unique<SoundDeviceList>();
        e.soundDevices->device = std::make_unique<CountedSoundDevice>(soundDevicesDeleted);
        e.soundDevice = e.soundDevices->device.get();
        std::lock_guard<std::recursive_mutex> meta(e.metaLock);
        std::lock_guard<std::recursive_mutex> again(e.metaLock);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"dolly -0.500000 2.000000",
                                               "move 3.000000 1.000000 -2.000000 0.250000", "deleted"}));
    EXPECT_EQ(soundDevicesDeleted, 1);
}

TEST(Engine, ForcedLossReleaseResetAndRestoreDrawTheSameQuad)
{
    HeadlessEngine h(1, 48, 32);
    ASSERT_TRUE(h.ready());
    Engine& e = *h.engine;
    gfx::Device* device = e.d3ddevice;
    EffectParameters& p = *e.effectParameters;

    // A frame as the scene draws it: the view and projection set through the
    // engine, a quad in object space placed by its world matrix.
    auto frame = [&] {
        device->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER | gfx::CLEAR_STENCIL, 0xFF102030, 1.0f, 0);
        device->setRenderState(gfx::RS_LIGHTING, 0);
        device->setRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
        p.setView(Matrix::translation(0, 0, 5));
        Matrix ortho = Matrix::scaling(2.0f / 48, 2.0f / 32, 0.1f);
        p.setProjection(ortho);
        p.setWorld(Matrix::scaling(10, 6, 1) * Matrix::translation(-4, 2, 0));
        struct V
        {
            float x, y, z;
            uint32_t c;
        } quad[4] = {{-1, -1, 0, 0xFFFFAA00}, {1, -1, 0, 0xFFFFAA00}, {-1, 1, 0, 0xFFFFAA00}, {1, 1, 0, 0xFFFFAA00}};
        device->setFVF(gfx::FVF_XYZ | gfx::FVF_DIFFUSE);
        device->beginScene();
        device->drawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(V));
        device->endScene();
        EXPECT_EQ(device->present(), gfx::OK);
        std::vector<uint8_t> front;
        device->readFrontBuffer(front, nullptr, nullptr);
        return front;
    };
    const std::vector<uint8_t> before = frame();
    ASSERT_EQ(before.size(), 48u * 32u * 4u);
    // The quad covers columns 10 to 29 and rows 8 to 19.
    auto pixel = [&](uint32_t x, uint32_t y) {
        const uint8_t* b = &before[(y * 48 + x) * 4];
        return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
    };
    EXPECT_EQ(pixel(10, 8), 0xFFFFAA00u);
    EXPECT_EQ(pixel(29, 19), 0xFFFFAA00u);
    EXPECT_EQ(pixel(9, 8), 0xFF102030u);
    EXPECT_EQ(pixel(10, 20), 0xFF102030u);

    device->forceDeviceLoss();
    ASSERT_EQ(device->testCooperativeLevel(), gfx::DEVICENOTRESET);
    e.releaseDeviceObjects();
    EXPECT_EQ(e.depthStencilSurface, nullptr);
    ASSERT_EQ(h.display.resetDevices(), gfx::OK);
    e.restoreDeviceObjects();
    ASSERT_NE(e.depthStencilSurface, nullptr);
    gfx::Surface* current = nullptr;
    ASSERT_EQ(device->getDepthStencilSurface(&current), gfx::OK);
    EXPECT_EQ(e.depthStencilSurface, current) << "the surface the reset made, not a stale one";
    current->release();
    EXPECT_EQ(device->testCooperativeLevel(), gfx::OK);
    EXPECT_EQ(frame(), before);
}
