/*
 * Pushes synthetic key events into the window layer's queue and checks what the player makes of
 * them, with DIInput and GDIInput in turn. The fixture builds a headless engine, a scene and a
 * Demo around a fake clock; its frame() moves the clock, polls the input, pumps the window events
 * and passes the input to Demo::handleInput. A test pushes events between such frames and reads
 * the effect from the demo, the help dialog, the camera rig or the files in the working directory.
 */
#include "HeadlessEngine.h"
#include "PushedEvents.h"
#include "ReportCapture.h"
#include "foundation/Clock.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/Window.h"
#include "player/Demo.h"
#include "player/ProjectSettings.h"
#include "player/gui/GuiDialog.h"
#include "player/input/DIInput.h"
#include "player/input/GDIInput.h"
#include "render/Engine.h"
#include "scene/Meta.h"
#include "scene/Scene.h"
#include "scene/SceneInteraction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

using namespace input;

// Keys pressed and released between two frames, through either input and the
// player's handling of the keyboard, in the main loop's order.
namespace
{
// Nanoseconds. Time stands still except in SetUp and frame(), so no result depends on how fast the
// test runs.
int64_t g_nowNs = 0;
int64_t fakeClock()
{
    return g_nowNs;
}

struct KeyTapTest : ::testing::Test
{
    // One head of 5 by 4 pixels. It comes before demo, whose initializer takes the engine pointer
    // from it.
    HeadlessEngine headless{1, 5, 4};
    Demo demo{headless.engine.get()};
    Engine::SceneInteraction* rig = nullptr;
    Scene* scene = nullptr;
    TempDir dir;
    WorkingDir cwd{dir.path()};
    ProjectSettings settings;
    GuiDialog help{nullptr, nullptr};
    ClockSource previousClock = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(headless.ready()) << window::lastError();
        ASSERT_TRUE(pushed::freshQueue()) << window::lastError();
        previousClock = setClockSource(fakeClock);
        g_nowNs = 1'000'000'000;
        rig = installSceneInteraction(*headless.engine);
        // demo.metas owns the Meta; activeMeta and scene are plain pointers to objects owned
        // elsewhere.
        demo.metas.push_back(std::make_unique<Meta>("meta", headless.engine.get()));
        demo.activeMeta = demo.metas.back().get();
        scene = demo.activeMeta->addScene(std::make_unique<Scene>(demo.activeMeta));
        scene->active = true;
        scene->extent = 10.0f;
        // The fake clock's start in milliseconds: 1'000'000'000 ns are 1000 ms.
        demo.lastInputTime = 1000.0;
        help.setVisible(false);
        demo.helpWindow = &help;
        headless.engine->d3ddevice->present();
    }
    void TearDown() override
    {
        // help is declared after demo and so destroyed before it; the pointer must be gone by
        // then.
        demo.helpWindow = nullptr;
        setClockSource(previousClock);
    }

    // One pass of the main loop after the frame was drawn.
    void frame(Input& input)
    {
        g_nowNs += 10'000'000;
        input.poll();
        window::pumpEvents();
        demo.handleInput(input, settings);
    }

    // Counts the entries of the folder itself; {} becomes the default-constructed iterator that
    // marks the end.
    size_t files() const { return size_t(std::distance(std::filesystem::directory_iterator(dir.path()), {})); }
};

std::unique_ptr<Input> makeInput(bool fullScreen)
{
    std::unique_ptr<Input> input;
    if (fullScreen)
        input = std::make_unique<DIInput>();
    else
        input = std::make_unique<GDIInput>(fakeClock);
    input->init(nullptr);
    return input;
}
}

TEST_F(KeyTapTest, ATapBetweenTwoFramesActsOnce)
{
    struct Case
    {
        const char* name;
        SDL_Scancode scancode;
        // Gives every effect as an int, so that flags and a file count share one check.
        std::function<int(KeyTapTest&)> state;   // what the key changes
        int after;                               // its value after one tap
    };
    const Case cases[] = {
        {"Escape", SDL_SCANCODE_ESCAPE, [](KeyTapTest& t) { return int(t.demo.quit); }, 1},
        {"P", SDL_SCANCODE_P, [](KeyTapTest& t) { return int(t.files()); }, 1},
        {"F1", SDL_SCANCODE_F1, [](KeyTapTest& t) { return int(t.help.isVisible()); }, 1},
        {"Space", SDL_SCANCODE_SPACE, [](KeyTapTest& t) { return int(t.rig->userCameraOn()); }, 1},
    };
    ReportCapture capture(REPORT_LOAD);
    for (bool fullScreen : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(fullScreen ? "DIInput " : "GDIInput ") + c.name);
            demo.quit = false;
            help.setVisible(false);
            rig->setUserCamera(false);
            // P leaves a file behind; without this the second input would start with a count of 1
            // and fail the check before the tap.
            for (const auto& file : std::filesystem::directory_iterator(dir.path()))
                std::filesystem::remove(file.path());
            std::unique_ptr<Input> input = makeInput(fullScreen);
            frame(*input);
            ASSERT_NE(c.state(*this), c.after);
            pushed::tap(c.scancode);
            // The first frame must act and the next three must not act again: a second F1 would
            // hide the help, a second P would make the count 2.
            for (int i = 0; i < 4; ++i)
            {
                frame(*input);
                EXPECT_EQ(c.state(*this), c.after) << "frame " << i;
            }
        }
    EXPECT_TRUE(ReportCapture::shown().empty());
}

// A tap that comes while only the window layer pumps (a frame that loads)
// is seen by the next frame that reads the keyboard.
TEST_F(KeyTapTest, ATapDuringAFrameReachesTheNextOne)
{
    for (bool fullScreen : {true, false})
    {
        SCOPED_TRACE(fullScreen ? "DIInput" : "GDIInput");
        help.setVisible(false);
        std::unique_ptr<Input> input = makeInput(fullScreen);
        frame(*input);
        pushed::tap(SDL_SCANCODE_F1);
        // Both the press and the release leave the queue here, before any poll sees the key down.
        window::pumpEvents();
        frame(*input);
        EXPECT_TRUE(help.isVisible());
        // F1 toggles, so a tap delivered twice would hide the help again in this frame.
        frame(*input);
        EXPECT_TRUE(help.isVisible());
    }
}

TEST_F(KeyTapTest, AHeldKeyFliesEveryFrameAndStopsWithItsRelease)
{
    for (bool fullScreen : {true, false})
    {
        SCOPED_TRACE(fullScreen ? "DIInput" : "GDIInput");
        std::unique_ptr<Input> input = makeInput(fullScreen);
        rig->setUserCamera(true);
        demo.forwardVelocity = 0.0f;
        // One press event for all five frames: the key must stay down without repeats until the
        // release is pushed.
        pushed::key(true, SDL_SCANCODE_W);
        for (int i = 0; i < 5; ++i)
        {
            frame(*input);
            EXPECT_EQ(input->m_keys[DIK_W], 1) << i;
            EXPECT_GT(demo.forwardVelocity, 0.0f) << i;
        }
        // Released between two frames: the next one no longer flies.
        pushed::key(false, SDL_SCANCODE_W);
        // With the key up a frame keeps nine tenths of the speed, so exactly this value times 0.9
        // shows that no more thrust was added.
        const float before = demo.forwardVelocity;
        frame(*input);
        EXPECT_EQ(input->m_keys[DIK_W], 0);
        EXPECT_NEAR(demo.forwardVelocity, before * 0.9f, 1e-9f);
        // A tap of W flies for the one frame that sees it.
        demo.forwardVelocity = 0.0f;
        pushed::tap(SDL_SCANCODE_W);
        frame(*input);
        EXPECT_GT(demo.forwardVelocity, 0.0f);
        const float tapped = demo.forwardVelocity;
        frame(*input);
        EXPECT_EQ(input->m_keys[DIK_W], 0);
        EXPECT_NEAR(demo.forwardVelocity, tapped * 0.9f, 1e-9f);
        rig->setUserCamera(false);
    }
}
