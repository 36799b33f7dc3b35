/*
 * Checks how Demo turns ProjectSettings into state: loadStartupResources makes the windows,
 * textures and engine switches, init refuses an unusable recording rate, and
 * applyProjectSettingsToScene sets up a scene. The base fixture hands the demo an opened resource
 * archive before each test, since the start-up pictures and the background are loaded through it.
 * The derived fixture adds a scene with two cameras on top.
 */
#include "player/Demo.h"

#include "HeadlessEngine.h"
#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/ArchiveFile.h"
#include "foundation/ResourceFile.h"
#include "platform/resources/Resources.h"
#include "player/ProjectSettings.h"
#include "player/gui/Gui.h"
#include "player/gui/GuiDialog.h"
#include "render/textures/Texture.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <memory>

// What the player prepares before the script runs: the overlays and render
// switches at start-up, and the project's options on each started scene.
namespace
{
struct DemoStartup : ::testing::Test
{
    HeadlessEngine headless;
    Engine& engine = *headless.engine;
    Demo demo{&engine};
    ProjectSettings settings;

    void SetUp() override
    {
        ASSERT_TRUE(headless.ready());
        ResourceFile resource("SARFILE", 132);
        auto archive = std::make_unique<ArchiveFile>(&resource);
        // The name the archive is opened with is made from the key resource that carries the same
        // number as the archive, so the two have to be replaced together.
        resources::Blob key;
        ASSERT_TRUE(resources::find("SARKEY", 132, &key));
        ASSERT_TRUE(archive->openArchive(ResourceFile::keyName(key.data).c_str()));
        demo.resourceArchive = std::move(archive);
    }
};

TEST_F(DemoStartup, TheWindowsStartHiddenAndTheSwitchesComeFromTheProject)
{
    settings.Textures = false;
    settings.Lighting = false;
    settings.Reflections = false;
    settings.Wireframe = true;
    settings.Lensflares = false;
    settings.Fog = false;
    settings.Collision = false;
    // The two stereo values differ, so a mix-up between depth and extrusion fails the test.
    settings.StereoDepth = 2.5f;
    settings.StereoSceneExtrusion = 7.0f;
    ASSERT_TRUE(demo.loadStartupResources(settings));
    ASSERT_TRUE(demo.gui);
    ASSERT_TRUE(demo.helpWindow);
    ASSERT_TRUE(demo.infoWindow);
    EXPECT_TRUE(demo.infoText);
    EXPECT_FALSE(demo.helpWindow->isVisible());
    EXPECT_FALSE(demo.infoWindow->isVisible());
    // Without overlay text, only the two windows.
    EXPECT_EQ(demo.gui->windowCount(), 2u);
    EXPECT_TRUE(demo.loadingScreen);
    EXPECT_TRUE(demo.logoTexture);
    EXPECT_TRUE(demo.urlTexture);
    EXPECT_FALSE(engine.textures);
    EXPECT_FALSE(engine.lighting);
    EXPECT_FALSE(engine.reflections);
    EXPECT_TRUE(engine.wireframe);
    EXPECT_FALSE(engine.lensFlares);
    EXPECT_FALSE(engine.fog);
    EXPECT_FALSE(engine.projectCollision);
    EXPECT_FLOAT_EQ(engine.stereoDepth, 2.5f);
    EXPECT_FLOAT_EQ(engine.stereoExtrusion, 7.0f);
}

TEST_F(DemoStartup, OverlayTextIsAWindowOfItsOwn)
{
    // Both lines of the text share one window: the help and info windows plus this one make three.
    settings.TextOverlayText = "Hello\r\nWorld";
    ASSERT_TRUE(demo.loadStartupResources(settings));
    EXPECT_EQ(demo.gui->windowCount(), 3u);
}

TEST_F(DemoStartup, TheFrameFillsTheStatisticsText)
{
    ASSERT_TRUE(demo.loadStartupResources(settings));
    // Neither a tune nor a recording drives the clock here, so the time in the text is 0.
    ASSERT_TRUE(demo.frame(settings));
    // No meta is active: the camera line has nothing to name.
    EXPECT_NE(demo.statisticsText.find("\n\nTime: 0\nPolygons: 0\nFPS: 0"), std::string::npos)
        << demo.statisticsText;
}

TEST_F(DemoStartup, ARecordingAtNoFramesASecondIsRefused)
{
    // The command line and project files refuse it already; the player
    // does not divide by it whoever set it.
    TempDir dir;
    // A script is in place so that a missing one cannot be the cause of the refusal.
    dir.write("scene.scr", "0:00.000 disablelogos 1\n");
    WorkingDir cwd(dir.path());
    ReportCapture reports(REPORT_ASSERT, true);
    settings.VideoFile = "f";
    settings.VideoFps = 0;
    EXPECT_FALSE(demo.init(nullptr, settings));
    // The message has to name the frame rate; a start that fails for another reason does not pass.
    EXPECT_NE(std::string(lastError.c_str()).find("Bildrate"), std::string::npos) << lastError.c_str();
    // Shutdown has to work after an init that gave up as well.
    demo.shutdown();
}

struct SceneSettings : DemoStartup
{
    // The fixture owns this meta, not the demo. As a member of the derived class it is destroyed
    // before the engine it points to.
    Meta meta{"m", &engine};
    Scene* scene = nullptr;

    void SetUp() override
    {
        DemoStartup::SetUp();
        scene = meta.addScene(std::make_unique<Scene>(&meta));
        // Two cameras make 0 and 1 the valid indexes and 2 the first one out of range.
        scene->addCamera(true);
        scene->addCamera(false);
    }
};

TEST_F(SceneSettings, LightIntensityIsAPercentageAndTheStartCameraIsChosen)
{
    settings.GlobalLightIntensity = 40;
    // The setting counts from zero, so 1 is the second camera. The index and the pointer have to
    // change together. The intensity of 40 becomes 40 / 100 = 0.4.
    settings.StartCam = 1;
    demo.applyProjectSettingsToScene(scene, settings, nullptr);
    EXPECT_FLOAT_EQ(scene->getGlobalLightIntensity(), 0.4f);
    EXPECT_EQ(scene->currentCameraIndex, 1);
    EXPECT_EQ(scene->currentCamera, scene->cameras[1].get());
}

TEST_F(SceneSettings, AStartCameraBeyondTheLastLeavesTheScenesOwn)
{
    // Equal to the number of cameras, the smallest value that is out of range; the scene stays on
    // camera 0.
    settings.StartCam = 2;
    demo.applyProjectSettingsToScene(scene, settings, nullptr);
    EXPECT_EQ(scene->currentCameraIndex, 0);
    EXPECT_EQ(scene->currentCamera, scene->cameras[0].get());
}

TEST_F(SceneSettings, TheBackgroundPictureComesFromTheArchiveWhenActivated)
{
    settings.BackgroundImage = "logo.jpg";
    // The picture's name alone loads nothing, even with the archive at hand; the activation switch
    // decides.
    demo.applyProjectSettingsToScene(scene, settings, demo.resourceArchive.get());
    EXPECT_EQ(scene->background, nullptr);
    settings.BackgroundImageActivated = true;
    demo.applyProjectSettingsToScene(scene, settings, demo.resourceArchive.get());
    ASSERT_NE(scene->background, nullptr);
    EXPECT_NE(scene->background->getPrimaryTexture(), nullptr);
}
}  // namespace
