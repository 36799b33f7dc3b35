/*
 * Drives `Demo::handleInput` one frame at a time with key, button and mouse state written straight
 * into an `Input`, then checks what changed in the demo, scene, engine and settings. Time comes
 * from a fake clock that moves only when a test asks for a frame, so speeds and distances can be
 * worked out exactly. Keys that act once are reset to 0 by the handler, while held ones stay at 1
 * until the test releases them. Most tests share a fixture with one active scene and no device;
 * the screenshot test has a headless engine, since it needs a picture to save.
 */
#include "HeadlessEngine.h"
#include "ReportCapture.h"
#include "foundation/Clock.h"
#include "platform/window/Window.h"
#include "platform/input/Input.h"
#include "player/Demo.h"
#include "player/ProjectSettings.h"
#include "player/gui/GuiDialog.h"
#include "player/input/Input.h"
#include "render/Engine.h"
#include "scene/Meta.h"
#include "scene/Scene.h"
#include "scene/SceneInteraction.h"
#include "sound/SoundChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace input;

namespace
{
// Nanoseconds, the unit of the clock source; the demo keeps its input time in milliseconds.
int64_t g_nowNs = 0;
int64_t fakeClock()
{
    return g_nowNs;
}

// Compares each component with a small tolerance, because positions pass through float arithmetic.
void expectNear(const Vector3& actual, const Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

class DemoInputTest : public ::testing::Test
{
public:
    DemoInputTest() : demo(&engine)
    {
        // The clock source is global, so the previous one is kept and put back in the destructor;
        // otherwise later tests would run on a clock that stands still.
        m_previousClock = setClockSource(fakeClock);
        // One second is 1000 ms, the same instant as `lastInputTime` below, so the first frame's
        // step is exactly the time passed to `frame`.
        g_nowNs = 1'000'000'000;
        rig = installSceneInteraction(engine);
        demo.metas.push_back(std::make_unique<Meta>("meta", &engine));
        demo.activeMeta = demo.metas.back().get();
        // The meta takes ownership of the scene; the fixture keeps the plain pointer that
        // `addScene` returns.
        scene = demo.activeMeta->addScene(std::make_unique<Scene>(demo.activeMeta));
        scene->active = true;
        scene->extent = 10.0f;
        demo.lastInputTime = 1000.0;
    }
    ~DemoInputTest() override { setClockSource(m_previousClock); }

    // One frame g_stepMs after the previous one.
    void frame(int stepMs = 10)
    {
        // The clock has to move before the call, because the handler takes its step from the
        // difference to `lastInputTime`.
        g_nowNs += int64_t(stepMs) * 1'000'000;
        demo.handleInput(input, settings);
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            frame();
    }
    void addCameras(int count)
    {
        for (int i = 0; i < count; ++i)
            scene->addCamera(i == 0);
    }

    // Declared before `demo`, which holds its address. It has no device, so these tests must not
    // draw or save pictures.
    Engine engine{nullptr};
    Demo demo;
    Engine::SceneInteraction* rig = nullptr;
    Scene* scene = nullptr;
    Input input;
    ProjectSettings settings;

private:
    ClockSource m_previousClock = nullptr;
};
}

// On a German keyboard Y and Z change places, so 'y' has code 44 and 'z' 21.
TEST(DemoKeyCodes, GermanKeyboard)
{
    struct Case
    {
        char character;
        uint8_t code;
    };
    // Only small letters, digits and the comma have codes of their own among these cases; the
    // others fall back to 32. The last character is negative where char is signed, so it must not
    // be used as an index as it is.
    const std::vector<Case> cases = {
        {'y', 44}, {'z', 21}, {'0', 11}, {',', 51}, {'1', 2}, {'9', 10}, {'a', DIK_A}, {'w', DIK_W},
        {'q', DIK_Q}, {'m', DIK_M}, {'A', 32}, {'.', 32}, {' ', 32}, {'\0', 32}, {char(0xE4), 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Demo::asciiToScanCode(c.character), c.code) << int(c.character);
    // Going there and back returns each letter, so no two letters can share a code.
    for (char c = 'a'; c <= 'z'; ++c)
        EXPECT_EQ(Demo::scanCodeToAscii(Demo::asciiToScanCode(c)), c);
    for (char c = '0'; c <= '9'; ++c)
        EXPECT_EQ(Demo::scanCodeToAscii(Demo::asciiToScanCode(c)), c);
    EXPECT_EQ(Demo::scanCodeToAscii(51), ',');
    EXPECT_EQ(Demo::scanCodeToAscii(DIK_ESCAPE), ' ');
    EXPECT_EQ(Demo::scanCodeToAscii(DIK_SPACE), ' ');
    EXPECT_EQ(Demo::scanCodeToAscii(255), ' ');
}

TEST_F(DemoInputTest, PageUpActsOnceWhileHeldAndStopsAtOne)
{
    scene->setGlobalLightIntensity(0.5f);
    input.m_keys[DIK_PRIOR] = 1;  // pressed, then held
    // Three frames but one step of 0.05: the handler clears the key after acting on it, and it
    // stays cleared until it is pressed again.
    frames(3);
    EXPECT_NEAR(scene->getGlobalLightIntensity(), 0.55f, 1e-6f);
    EXPECT_EQ(input.m_keys[DIK_PRIOR], 0);

    scene->setGlobalLightIntensity(0.98f);
    input.m_keys[DIK_PRIOR] = 1;
    // 0.98 + 0.05 would be 1.03 and stops at 1; below, 0.02 - 0.05 stops at 0.
    frame();
    EXPECT_FLOAT_EQ(scene->getGlobalLightIntensity(), 1.0f);
    scene->setGlobalLightIntensity(0.02f);
    input.m_keys[DIK_NEXT] = 1;
    frame();
    EXPECT_FLOAT_EQ(scene->getGlobalLightIntensity(), 0.0f);
}

TEST_F(DemoInputTest, StereoKeysActEveryFrameWhileHeld)
{
    engine.stereoDepth = 1.0f;
    engine.stereoExtrusion = 0.05f;
    input.m_keys[DIK_F6] = 1;
    input.m_keys[DIK_F7] = 1;
    // Unlike Page Up, these keys repeat: the depth grows by 0.01 in each of the three frames. The
    // results are also copied into the settings.
    frames(3);
    EXPECT_NEAR(engine.stereoDepth, 1.03f, 1e-5f);
    EXPECT_FLOAT_EQ(engine.stereoExtrusion, 0.0f);  // 0.05 − 0.04, then held at 0
    EXPECT_FLOAT_EQ(settings.StereoDepth, engine.stereoDepth);
    EXPECT_FLOAT_EQ(settings.StereoSceneExtrusion, 0.0f);
}

TEST_F(DemoInputTest, MoveSpeedAndSensitivityStepWithinOneToHundred)
{
    rig->setUserCamera(true);
    struct Case
    {
        uint8_t key;
        int32_t from;
        int framesHeld;
        int32_t moveSpeed, sensitivity;
    };
    const std::vector<Case> cases = {
        {DIK_PERIOD, 98, 5, 100, 10},
        {DIK_COMMA, 3, 5, 1, 10},
        {DIK_F3, 10, 3, 50, 5},
        {DIK_F4, 10, 30, 50, 100},
    };
    for (const Case& c : cases)
    {
        // The case's starting value goes to the setting its key changes. The other setting gets a
        // fixed value, 50 or 10, which the case expects to find unchanged.
        settings.MoveSpeed = c.key == DIK_PERIOD || c.key == DIK_COMMA ? c.from : 50;
        settings.MouseSensitivity = c.key == DIK_F3 || c.key == DIK_F4 ? c.from : 10;
        input.m_keys[c.key] = 1;
        frames(c.framesHeld);
        input.m_keys[c.key] = 0;
        EXPECT_EQ(settings.MoveSpeed, c.moveSpeed) << int(c.key);
        EXPECT_EQ(settings.MouseSensitivity, c.sensitivity) << int(c.key);
    }
}

// The fixture leaves the user camera off, and in that state the full stop key must not change the
// speed.
TEST_F(DemoInputTest, SettingKeysNeedTheUserCamera)
{
    settings.MoveSpeed = 50;
    input.m_keys[DIK_PERIOD] = 1;
    frame();
    EXPECT_EQ(settings.MoveSpeed, 50);
}

TEST_F(DemoInputTest, FlightSpeedFollowsMoveSpeedAndShift)
{
    rig->setUserCamera(true);
    struct Case
    {
        int32_t moveSpeed;
        bool shift;
        float extent;
        float speed;
    };
    // The speed is 0.00175 · b^e + 0.00025, where b is the move speed divided by 50, times 1.5
    // with Shift. The exponent is 3 at extent 10: 1.5³ = 3.375 and 2³ = 8. At extent 160 it is 4:
    // 0.5⁴ = 0.0625. With b = 1 the exponent makes no difference, so extents 0 and 80 give 0.002
    // too; extent 0 must not end in a division by zero.
    const std::vector<Case> cases = {
        {50, false, 10.0f, 0.002f},
        {50, false, 80.0f, 0.002f},
        {50, true, 10.0f, 0.00175f * 3.375f + 0.00025f},
        {100, false, 10.0f, 0.00175f * 8.0f + 0.00025f},
        {50, false, 0.0f, 0.002f},
        {25, false, 160.0f, 0.00175f * 0.0625f + 0.00025f},  // k = 16: exponent 4
    };
    for (const Case& c : cases)
    {
        settings.MoveSpeed = c.moveSpeed;
        scene->extent = c.extent;
        input.m_keys[DIK_LSHIFT] = c.shift;
        input.m_keys[DIK_W] = 1;
        frame();
        EXPECT_NEAR(demo.forwardVelocity, c.speed, 1e-7f) << c.moveSpeed << " " << c.extent;
    }
    // Released, the velocity decays; both keys stop at once.
    input.m_keys[DIK_W] = 0;
    input.m_keys[DIK_LSHIFT] = 0;
    // After release the velocity keeps nine tenths of its value in a 10 ms frame, whereas opposite
    // keys held together set it to exactly 0 without decay.
    const float before = demo.forwardVelocity;
    frame();
    EXPECT_NEAR(demo.forwardVelocity, before * 0.9f, 1e-9f);
    input.m_keys[DIK_W] = input.m_keys[DIK_S] = 1;
    frame();
    EXPECT_EQ(demo.forwardVelocity, 0.0f);
}

TEST_F(DemoInputTest, TheStepIsClampedToAHundredMilliseconds)
{
    rig->setUserCamera(true);
    settings.MoveSpeed = 50;
    input.m_keys[DIK_W] = 1;
    frame(60'000);  // a minute minimised
    // Only 100 ms of the minute count: 0.002 · 100 = 0.2.
    EXPECT_NEAR(rig->pivot().getPosition(0.0).z, 0.002f * 100.0f, 1e-5f);
    // The time itself is not clamped. If it moved on by only 100 ms, the rest of the minute would
    // be made up in the following frames.
    EXPECT_DOUBLE_EQ(demo.lastInputTime, double(g_nowNs / 1'000'000));
    frame(20);
    // The next 20 ms count in full: 0.2 + 0.04 = 0.24.
    EXPECT_NEAR(rig->pivot().getPosition(0.0).z, 0.002f * 120.0f, 1e-5f);
}

TEST_F(DemoInputTest, KeypadMinusAndPlusWrapRoundTheCameras)
{
    addCameras(4);
    rig->setUserCamera(true);
    engine.referenceFocalLength = 320.0f;
    input.m_keys[DIK_SUBTRACT] = 1;
    frame();
    // One back from camera 0 of 4 wraps to 3, and one forward from 3 wraps to 0.
    EXPECT_EQ(scene->currentCameraIndex, 3);
    EXPECT_EQ(scene->currentCamera, scene->cameras[3].get());
    // Choosing a scene camera ends free flight and sets the zoom back to 100, or the new view
    // would keep the user's zoom.
    EXPECT_FALSE(rig->userCameraOn());
    EXPECT_FLOAT_EQ(engine.referenceFocalLength, 100.0f);
    input.m_keys[DIK_ADD] = 1;
    frame();
    EXPECT_EQ(scene->currentCameraIndex, 0);
}

TEST_F(DemoInputTest, DigitKeysChooseFromTheCameraBank)
{
    addCameras(12);
    struct Case
    {
        int32_t bank;
        uint8_t lastKey;
        int32_t expected;
    };
    // The index is ten times the bank plus the digit's place, where 1 is the first and 0 the
    // tenth: bank 1 with key 2 gives 11. Key 5 would give 14, but there are only 12 cameras, so
    // the choice of the case before stays at 11.
    const std::vector<Case> cases = {{0, DIK_2, 1}, {0, DIK_0, 9}, {1, DIK_1, 10}, {1, DIK_2, 11}, {1, DIK_5, 11}};
    for (const Case& c : cases)
    {
        demo.cameraBank = c.bank;
        engine.referenceFocalLength = 160.0f;
        input.m_lastKey = c.lastKey;
        frame();
        EXPECT_EQ(scene->currentCameraIndex, c.expected) << c.bank << " " << int(c.lastKey);
        EXPECT_FLOAT_EQ(engine.referenceFocalLength, 100.0f);  // even when there is no such camera
        // Digits arrive through the last key instead of the key table, and it is used up even if
        // no camera was found.
        EXPECT_EQ(input.m_lastKey, Input::NO_LAST_KEY);
    }
}

TEST_F(DemoInputTest, DisableKeyboardControlsMatrix)
{
    struct Case
    {
        const char* name;
        uint8_t key;
        bool disableColdet;
        bool actsEnabled, actsDisabled;
        // Tells whether the key had its effect, by comparing with the starting values that the
        // loop below sets before each frame.
        std::function<bool(DemoInputTest&)> acted;
    };
    // The two flags after `disableColdet` say whether the key acts with keyboard controls enabled
    // and disabled. Escape, W, camera stepping and K keep working when they are disabled. K has a
    // switch of its own, which stops it in both states.
    const std::vector<Case> cases = {
        {"Escape", DIK_ESCAPE, false, true, true, [](DemoInputTest& f) { return f.demo.quit; }},
        {"W", DIK_W, false, true, true, [](DemoInputTest& f) { return f.rig->pivot().getPosition(0.0).z > 0.0f; }},
        {"keypad minus", DIK_SUBTRACT, false, true, true, [](DemoInputTest& f) { return f.scene->currentCameraIndex == 2; }},
        {"K", DIK_K, false, true, true, [](DemoInputTest& f) { return !f.engine.collision; }},
        {"K without its key", DIK_K, true, false, false, [](DemoInputTest& f) { return !f.engine.collision; }},
        {"Space", DIK_SPACE, false, true, false, [](DemoInputTest& f) { return f.rig->userCameraOn(); }},
        {"G", DIK_G, false, true, false, [](DemoInputTest& f) { return f.engine.wireframe; }},
        {"F6", DIK_F6, false, true, false, [](DemoInputTest& f) { return f.engine.stereoDepth != 1.0f; }},
        {"Page Up", DIK_PRIOR, false, true, false, [](DemoInputTest& f) { return f.scene->getGlobalLightIntensity() != 0.5f; }},
        {"Home", DIK_HOME, false, true, false, [](DemoInputTest& f) { return f.scene->fogEnd != 20.0f; }},
        {"H", DIK_H, false, true, false, [](DemoInputTest& f) { return f.demo.helpWindow->isVisible(); }},
        {"M", DIK_M, false, true, false, [](DemoInputTest& f) { return f.engine.stereoMode == 1; }},
        {"R", DIK_R, false, true, false, [](DemoInputTest& f) { return !f.engine.reflections; }},
        {"N", DIK_N, false, true, false, [](DemoInputTest& f) { return !f.engine.fog; }},
    };
    for (const bool disabled : {false, true})
        for (const Case& c : cases)
        {
            DemoInputTest& f = *this;
            // Lives for one pass of the loop, so the demo's pointer to it is cleared again at the
            // end of the pass.
            GuiDialog help(nullptr, nullptr);
            help.setVisible(false);
            demo.helpWindow = &help;
            demo.quit = false;
            engine.collision = true;
            engine.wireframe = false;
            engine.stereoDepth = 1.0f;
            engine.stereoMode = 0;
            engine.reflections = engine.fog = true;
            // The old cameras are destroyed here, so the current camera pointer and index are
            // reset with them before new ones are added.
            scene->cameras.clear();
            scene->currentCamera = nullptr;
            scene->currentCameraIndex = 0;
            addCameras(3);
            scene->setGlobalLightIntensity(0.5f);
            scene->fogEnd = 20.0f;
            rig->pivot().setPosition({0.0f, 0.0f, 0.0f});
            // Space is expected to switch the user camera on, so it has to start off; the other
            // keys start with it on.
            rig->setUserCamera(c.key != DIK_SPACE);
            settings.DisableKeyboardControls = disabled;
            settings.DisableColdetKey = c.disableColdet;
            input.m_keys[c.key] = 1;
            frame();
            // Keys that repeat are not cleared by the handler and would still be held in the next
            // case.
            input.m_keys[c.key] = 0;
            EXPECT_EQ(c.acted(f), disabled ? c.actsDisabled : c.actsEnabled) << c.name << (disabled ? " disabled" : "");
            demo.helpWindow = nullptr;
        }
}

TEST_F(DemoInputTest, DisabledControlsLeaveTheLastInputTime)
{
    settings.DisableKeyboardControls = true;
    frame();
    EXPECT_DOUBLE_EQ(demo.lastInputTime, 1000.0);
    settings.DisableKeyboardControls = false;
    frame();
    // After two frames the clock stands at 1020 ms. The disabled frame left the time at 1000; the
    // enabled one brings it up to now.
    EXPECT_DOUBLE_EQ(demo.lastInputTime, double(g_nowNs / 1'000'000));
}

TEST_F(DemoInputTest, MSwitchesOnlyBetweenMonoAndAnaglyph)
{
    // 0 and 1 change into each other; modes 2 and 3 must be left as they are.
    for (const auto& [from, to] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 0}, {2, 2}, {3, 3}})
    {
        engine.stereoMode = from;
        input.m_keys[DIK_M] = 1;
        frame();
        EXPECT_EQ(engine.stereoMode, to) << from;
    }
}

TEST_F(DemoInputTest, HelpAndStatisticsWindowsToggle)
{
    // Without windows the keys do nothing (and are used up).
    for (uint8_t key : {DIK_H, DIK_F1, DIK_I, DIK_F2})
    {
        input.m_keys[key] = 1;
        frame();
        EXPECT_EQ(input.m_keys[key], 0);
    }
    GuiDialog help(nullptr, nullptr), info(nullptr, nullptr);
    help.setVisible(false);
    info.setVisible(false);
    demo.helpWindow = &help;
    demo.infoWindow = &info;
    struct Case
    {
        uint8_t key;
        bool help, info;
    };
    const std::vector<Case> cases = {
        {DIK_H, true, false}, {DIK_F1, false, false}, {DIK_I, false, true}, {DIK_F2, false, false}, {DIK_F1, true, false},
    };
    for (const Case& c : cases)
    {
        input.m_keys[c.key] = 1;
        frame();
        frame();  // held: once only
        EXPECT_EQ(help.isVisible(), c.help) << int(c.key);
        EXPECT_EQ(info.isVisible(), c.info) << int(c.key);
    }
    // Both dialogs are locals and end before the demo does, so it must not keep their addresses.
    demo.helpWindow = demo.infoWindow = nullptr;
}

TEST_F(DemoInputTest, RenderSwitchesAndZoomKeys)
{
    struct Case
    {
        uint8_t key;
        // A pointer to the member, so one loop can read whichever switch the key belongs to.
        bool Engine::*field;
    };
    for (const Case& c : std::vector<Case>{{DIK_G, &Engine::wireframe},
                                           {DIK_R, &Engine::reflections},
                                           {DIK_L, &Engine::lensFlares},
                                           {DIK_B, &Engine::lighting},
                                           {DIK_T, &Engine::textures},
                                           {DIK_N, &Engine::fog},
                                           {DIK_K, &Engine::collision}})
    {
        const bool before = engine.*c.field;
        input.m_keys[c.key] = 1;
        // The second frame shows that a key still down does not switch back.
        frames(2);
        EXPECT_EQ(engine.*c.field, !before) << int(c.key);
    }
    for (const auto& [key, zoom] : std::vector<std::pair<uint8_t, float>>{{DIK_NUMPAD3, 320.0f}, {DIK_NUMPAD2, 160.0f}, {DIK_NUMPAD1, 100.0f}})
    {
        input.m_lastKey = key;
        frame();
        EXPECT_FLOAT_EQ(engine.referenceFocalLength, zoom);
    }
}

TEST_F(DemoInputTest, HomeAndEndMoveTheFog)
{
    scene->fogEnd = 9.0f;
    input.m_keys[DIK_END] = 1;
    frame();
    EXPECT_FLOAT_EQ(scene->fogEnd, 5.0f);
    // The fog starts at two thirds of its end, so it moves along: 5 gives about 3.33, and 10 about
    // 6.67.
    EXPECT_FLOAT_EQ(scene->fogStart, 5.0f - 5.0f / 3.0f);
    input.m_keys[DIK_HOME] = 1;
    frame();
    EXPECT_FLOAT_EQ(scene->fogEnd, 10.0f);
    EXPECT_FLOAT_EQ(scene->fogStart, 10.0f - 10.0f / 3.0f);
}

TEST_F(DemoInputTest, OResartsTheFirstScene)
{
    demo.time = 42.0;
    input.m_lastKey = DIK_O;
    frame();
    // Restarting means that the scene's start and time base are both set to the demo's present
    // time.
    EXPECT_DOUBLE_EQ(scene->startTime, 42.0);
    EXPECT_DOUBLE_EQ(scene->timeBase, 42.0);
}

TEST_F(DemoInputTest, SpaceTakesOverTheSceneCamera)
{
    addCameras(1);
    Camera& camera = *scene->cameras[0];
    camera.setPosition({1.0f, 2.0f, 3.0f});
    camera.setRotation({0.0f, 1.5707964f, 0.0f}, false);  // looking along +x
    camera.zoom.value = 5.0f;
    // An offset left over from earlier use. It must not show in the view taken over, so the test
    // compares the camera's resulting matrix and not its local position.
    rig->camera().setPosition({0.0f, 0.0f, -7.0f});

    input.m_keys[DIK_SPACE] = 1;
    frame();
    ASSERT_TRUE(rig->userCameraOn());
    EXPECT_FALSE(rig->examine);
    const Matrix m = rig->camera().getMatrix(0.0);
    // Elements 12 to 14 are the position, and 8 to 10 the viewing direction, which has to match
    // the scene camera's.
    EXPECT_NEAR(m.m[12], 1.0f, 1e-5f);
    EXPECT_NEAR(m.m[13], 2.0f, 1e-5f);
    EXPECT_NEAR(m.m[14], 3.0f, 1e-5f);
    const Matrix sceneView = camera.getMatrix(0.0);
    for (int i = 8; i < 11; ++i)
        EXPECT_NEAR(m.m[i], sceneView.m[i], 1e-5f);
    EXPECT_FLOAT_EQ(rig->camera().zoom.value, 5.0f);

    // Ctrl+Space does not leave free flight; Space does.
    input.m_keys[DIK_SPACE] = input.m_keys[DIK_LCONTROL] = 1;
    frame();
    EXPECT_TRUE(rig->userCameraOn());
    input.m_keys[DIK_LCONTROL] = 0;
    input.m_keys[DIK_SPACE] = 1;
    frame();
    EXPECT_FALSE(rig->userCameraOn());

    // Ctrl+Space starts examine mode, which Ctrl+Space leaves.
    input.m_keys[DIK_SPACE] = input.m_keys[DIK_LCONTROL] = 1;
    frame();
    EXPECT_TRUE(rig->userCameraOn());
    EXPECT_TRUE(rig->examine);
    EXPECT_TRUE(rig->active);
    // Space was used up by the frame before but Ctrl is still down, and this frame turns picking
    // on.
    frame();
    EXPECT_TRUE(rig->picking);
    // Ctrl has not been released, so setting Space alone makes this another Ctrl+Space.
    input.m_keys[DIK_SPACE] = 1;
    frame();
    EXPECT_FALSE(rig->userCameraOn());

    settings.DisableFreeflight = true;
    input.m_keys[DIK_SPACE] = 1;
    frame();
    EXPECT_FALSE(rig->userCameraOn());
}

TEST_F(DemoInputTest, SpaceWithATargetPivotsOnIt)
{
    addCameras(1);
    Object* target = scene->addObject();
    target->setPosition({0.0f, 0.0f, 10.0f});
    scene->cameraTarget = target;
    scene->cameras[0]->setPosition({0.0f, 0.0f, 4.0f});
    input.m_keys[DIK_SPACE] = 1;
    frame();
    ASSERT_TRUE(rig->userCameraOn());
    // The pivot moves to the target at 10, and the camera keeps its place by an offset from it: 10
    // - 6 = 4.
    EXPECT_NEAR(rig->pivot().getPosition(0.0).z, 10.0f, 1e-5f);
    EXPECT_NEAR(rig->camera().getPosition(0.0).z, -6.0f, 1e-5f);
    const Matrix m = rig->camera().getMatrix(0.0);
    EXPECT_NEAR(m.m[14], 4.0f, 1e-5f);

    // In target mode W brings the camera closer, never past the pivot.
    input.m_keys[DIK_W] = 1;
    // Ten seconds in steps of 100 ms, the longest step that counts, to make sure that the camera
    // reaches the pivot.
    for (int i = 0; i < 100; ++i)
        frame(100);
    EXPECT_FLOAT_EQ(rig->camera().getPosition(0.0).z, 0.0f);
    EXPECT_NEAR(rig->pivot().getPosition(0.0).z, 10.0f, 1e-5f);
}

TEST_F(DemoInputTest, UserCameraOffClearsTheVelocities)
{
    rig->setUserCamera(true);
    input.m_keys[DIK_W] = input.m_keys[DIK_D] = 1;
    input.m_mouseDX = 100;
    frame();
    EXPECT_NE(demo.forwardVelocity, 0.0f);
    EXPECT_NE(demo.turnX, 0.0f);
    // The keys stay down and the velocities are not zero, so the next frame has to clear them
    // because of the camera alone. Left standing, they would carry on when free flight starts
    // again.
    rig->setUserCamera(false);
    frame();
    EXPECT_EQ(demo.forwardVelocity, 0.0f);
    EXPECT_EQ(demo.sidewaysVelocity, 0.0f);
    EXPECT_EQ(demo.turnX, 0.0f);
}

TEST_F(DemoInputTest, MouseTurnsAndTheWheelZoomsInExamineMode)
{
    rig->setUserCamera(true);
    rig->examine = true;
    settings.MouseSensitivity = 10;
    rig->camera().setPosition({0.0f, 0.0f, -4.0f});
    input.m_mouseDX = 40;
    frame();
    // turn x = (0.9·0 + 0.1·0.1)·(4·0.01 + 0.98)
    EXPECT_NEAR(demo.turnX, 0.01f * 1.02f, 1e-7f);
    // The heading started at 0 and turns by the whole of `turnX`, about 0.0102, in this frame.
    EXPECT_NEAR(rig->pivot().heading.value, demo.turnX, 1e-7f);

    input.m_mouseDX = 0;
    input.m_mouseWheel = -120;  // towards the user: w = +0.4, further away
    frame();
    // f = 1: z = −4 − 1.25 · 0.4
    EXPECT_NEAR(rig->camera().getPosition(0.0).z, -4.5f, 1e-5f);
}

// The first entry with the character wins, here index 1 of two with 'b'. Choosing it leaves the
// camera at -2; finding it again while the camera is 0 moves that to 1. A character without an
// entry changes nothing. The pointer leads into the vector, so the vector gets its size first.
TEST_F(DemoInputTest, HotkeysAreFoundByCharacter)
{
    demo.hotkeys.resize(3);
    demo.hotkeys[0].bytes[0] = 'a';
    demo.hotkeys[1].bytes[0] = 'b';
    demo.hotkeys[2].bytes[0] = 'b';
    demo.findHotkey('b');
    EXPECT_EQ(demo.currentHotkey, &demo.hotkeys[1]);
    EXPECT_EQ(demo.hotkeyCamera, -2);
    demo.hotkeyCamera = 0;
    demo.findHotkey('b');
    EXPECT_EQ(demo.hotkeyCamera, 1);
    demo.findHotkey('z');
    EXPECT_EQ(demo.currentHotkey, &demo.hotkeys[1]);
}

namespace
{
// A tune that records what the keys ask of it.
class RecordingTune : public SoundChannel
{
public:
    bool play(bool loop) override
    {
        // Writes the frequency as it is at this moment, so a case fails if the key starts the tune
        // before setting its rate.
        log += "play" + std::string(loop ? " looped" : "") + " at " + std::to_string(hertz) + ";";
        return true;
    }
    bool setLoop(bool) override { return true; }
    bool setFrequency(int32_t value) override
    {
        hertz = value;
        return true;
    }
    bool stop() override
    {
        log += "stop;";
        return true;
    }
    double getPosition() override { return position; }
    bool setVolume(float) override { return true; }
    // Seeking is not logged; the tests read `position` instead, and a seek is expected to leave
    // the log empty.
    bool setPosition(double seconds) override
    {
        position = seconds;
        return true;
    }

    std::string log;
    int32_t hertz = 0;
    double position = 0.0;
};
}

TEST_F(DemoInputTest, MusicKeys)
{
    // Without a tune the keys do nothing.
    input.m_keys[DIK_UP] = 1;
    frame();
    RecordingTune tune;
    demo.tune = &tune;
    struct Case
    {
        uint8_t key;
        bool ctrl;
        std::string log;
        double position;
    };
    tune.position = 1.0;
    // The position carries over from row to row: Ctrl+Right goes from 1 to 3 seconds, Ctrl+Left
    // back to 1, and once more to 0 instead of -1. Without Ctrl, the arrows play the tune at a set
    // rate or stop it.
    const std::vector<Case> cases = {
        {DIK_UP, false, "play looped at 44100;", 1.0},
        {DIK_DOWN, false, "stop;", 1.0},
        {DIK_LEFT, false, "play looped at 11025;", 1.0},
        {DIK_RIGHT, false, "play looped at 96000;", 1.0},
        {DIK_RIGHT, true, "", 3.0},
        {DIK_LEFT, true, "", 1.0},
        {DIK_LEFT, true, "", 0.0},  // not before the start
    };
    for (const Case& c : cases)
    {
        tune.log.clear();
        input.m_keys[DIK_LCONTROL] = c.ctrl;
        input.m_keys[c.key] = 1;
        // Two frames with one entry expected in the log: a held key must not start the tune again.
        frames(2);
        EXPECT_EQ(tune.log, c.log) << int(c.key) << " ctrl " << c.ctrl;
        EXPECT_DOUBLE_EQ(tune.position, c.position) << int(c.key) << " ctrl " << c.ctrl;
    }
    demo.tune = nullptr;
}

TEST_F(DemoInputTest, FreeFlightMouse)
{
    rig->setUserCamera(true);
    // Both buttons slide the pivot sideways and along its axis.
    input.m_buttons[MOUSE_LEFT] = input.m_buttons[MOUSE_RIGHT] = 1;
    input.m_mouseDX = 400;
    input.m_mouseDY = 400;
    // With a step of zero, time-based movement adds nothing, so the change comes from the mouse
    // alone: 400 counts move the pivot by 1.
    frame(0);
    expectNear(rig->pivot().getPosition(0.0), {1.0f, 0.0f, -1.0f});
    // The wheel lifts it.
    input.m_buttons[MOUSE_LEFT] = input.m_buttons[MOUSE_RIGHT] = 0;
    input.m_mouseDX = input.m_mouseDY = 0;
    input.m_mouseWheel = -300;
    // The wheel's sign is kept: -300 lowers the pivot by 1 and leaves the other axes as they were.
    frame(0);
    expectNear(rig->pivot().getPosition(0.0), {1.0f, -1.0f, -1.0f});
    // Otherwise the mouse turns the rig.
    input.m_mouseWheel = 0;
    input.m_mouseDY = 100;
    const float pitchBefore = rig->pivot().pitch.value;
    frame(0);
    EXPECT_GT(rig->pivot().pitch.value, pitchBefore);
}

namespace
{
// Has a real back buffer of 5 × 4 pixels and a temporary working folder, but adds no meta or scene
// to the demo, so `handleInput` has to manage without them.
struct DemoInputScreenshotTest : ::testing::Test
{
    HeadlessEngine headless{1, 5, 4};
    Demo demo{headless.engine.get()};
    TempDir dir;
    WorkingDir cwd{dir.path()};
    Input input;
    ProjectSettings settings;

    void SetUp() override { ASSERT_TRUE(headless.ready()) << window::lastError(); }
    size_t files() const { return size_t(std::distance(std::filesystem::directory_iterator(dir.path()), {})); }
};
}

TEST_F(DemoInputScreenshotTest, PSavesOneNumberedScreenshotPerPress)
{
    ReportCapture capture(REPORT_LOAD);
    // Screenshots show the picture last presented, so there has to be one before P is pressed.
    headless.engine->d3ddevice->present();
    input.m_keys[DIK_P] = 1;
    demo.handleInput(input, settings);
    demo.handleInput(input, settings);  // still held
    EXPECT_TRUE(std::filesystem::exists(dir / "screen0001.bmp"));
    EXPECT_EQ(files(), 1u);
    // Setting the key again stands for a new press, and that alone produces the second file.
    input.m_keys[DIK_P] = 1;
    demo.handleInput(input, settings);
    EXPECT_TRUE(std::filesystem::exists(dir / "screen0002.bmp"));
    EXPECT_EQ(files(), 2u);

    settings.DisableKeyboardControls = true;
    input.m_keys[DIK_P] = 1;
    demo.handleInput(input, settings);
    // With keyboard controls disabled, P saves nothing and reports nothing.
    EXPECT_EQ(files(), 2u);
    EXPECT_TRUE(ReportCapture::shown().empty());
}
