#include "player/Demo.h"

#include "foundation/Clock.h"
#include "platform/input/Input.h"
#include "player/ProjectSettings.h"
#include "player/gui/GuiDialog.h"
#include "player/input/Input.h"
#include "render/Engine.h"
#include "scene/Meta.h"
#include "scene/Scene.h"
#include "scene/SceneInteraction.h"
#include "sound/SoundChannel.h"

#include <algorithm>
#include <cmath>

using namespace input;

namespace
{
// The rig's nodes have no envelopes: the player moves them at time 0.
constexpr double RIG_TIME = 0.0;
// Longer gaps (minimised, loading, controls disabled) count as this much.
constexpr double MAX_INPUT_STEP_MS = 100.0;
constexpr float VELOCITY_DECAY = 0.9f;
constexpr float MOUSE_SCALE = 0.0025f;
constexpr float WHEEL_SCALE = 0.0033333334f;

bool held(const Input& input, uint8_t key)
{
    return input.m_keys[key] != 0;
}

// A single-action key: true once per press, its state byte cleared.
bool once(Input& input, uint8_t key)
{
    if (!input.m_keys[key])
        return false;
    input.m_keys[key] = 0;
    return true;
}

bool onceEither(Input& input, uint8_t a, uint8_t b)
{
    const bool first = once(input, a);
    const bool second = once(input, b);
    return first || second;
}

Scene* firstScene(const Meta* meta)
{
    return meta && !meta->scenes.empty() ? meta->scenes.front().get() : nullptr;
}

Scene* firstActiveScene(const Meta* meta)
{
    if (!meta)
        return nullptr;
    for (const auto& scene : meta->scenes)
        if (scene && scene->active)
            return scene.get();
    return nullptr;
}

// The scene's own time for player time `time`.
double localTime(const Scene& scene, double time)
{
    return scene.held ? scene.timeBase : time - scene.timeBase;
}

Vector3 translationOf(const Matrix& m)
{
    return {m.m[12], m.m[13], m.m[14]};
}

// Heading and pitch of a direction (heading about y from +z, pitch down positive).
void aim(const Vector3& d, float* heading, float* pitch)
{
    *heading = std::atan2(d.x, d.z);
    *pitch = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
}

// Puts the rig where the scene's camera looks from. The pivot carries the
// direction, so that flying moves along the view. With a target the pivot
// sits on the target and the camera behind it at the scene camera's distance.
void takeOverView(Engine::SceneInteraction& rig, Camera& sceneCamera, Object* target, double t)
{
    const Matrix m = sceneCamera.getMatrix(t);
    const Vector3 from = translationOf(m);
    Vector3 forward{m.m[8], m.m[9], m.m[10]};
    Vector3 pivotAt = from;
    float distance = 0.0f;
    if (target)
    {
        pivotAt = translationOf(target->getMatrix(t));
        Vector3 toTarget = pivotAt - from;
        distance = toTarget.normalize();
        if (distance > 0.0f)
            forward = toTarget;
    }
    float heading = 0.0f, pitch = 0.0f;
    aim(forward, &heading, &pitch);
    rig.pivot().setPosition(pivotAt);
    rig.pivot().setRotation({-pitch, heading, 0.0f}, true);
    rig.camera().setPosition({0.0f, 0.0f, -distance});
    rig.camera().setRotation({0.0f, 0.0f, 0.0f}, false);
    rig.camera().zoom.value = float(sceneCamera.zoom.get(t));
    rig.invalidateNodes();
}

// Scene units per millisecond for MoveSpeed `moveSpeed` in a scene whose
// bounding-box diagonal is `extent` (0 without a scene).
float flightSpeed(float moveSpeed, float extent)
{
    const float k = extent * 0.1f;
    const float e = k > 8.0f ? std::log2(k) : 3.0f;
    return 0.00175f * std::pow(0.02f * moveSpeed, e) + 0.00025f;
}

// +speed for the first key, −speed for the second, 0 for both, else decay.
float velocity(bool plus, bool minus, float speed, float previous)
{
    if (plus && minus)
        return 0.0f;
    if (plus)
        return speed;
    if (minus)
        return -speed;
    return previous * VELOCITY_DECAY;
}

void toggleWindow(GuiDialog* window)
{
    if (window)
        window->setVisible(!window->isVisible());
}

// Space: on, taking over the view that was showing; off, back to the
// scene's cameras. Ctrl+Space starts examine mode.
void toggleUserCamera(Demo& demo, Engine::SceneInteraction& rig, bool ctrl, const ProjectSettings& settings)
{
    if (rig.userCameraOn())
    {
        rig.setUserCamera(false);
        return;
    }
    rig.setUserCamera(true);
    rig.examine = ctrl;
    Scene* source = demo.engine->interactionScene;
    double t = 0.0;
    if (!source)
    {
        source = firstActiveScene(demo.activeMeta);
        if (source)
            t = localTime(*source, demo.time);
    }
    if (source && source->currentCamera)
        takeOverView(rig, *source->currentCamera, settings.DisableCameraTarget ? nullptr : source->cameraTarget, t);
    rig.invalidateNodes();
}

// The mouse: the smoothed turn, the distance to the pivot, panning in
// examine mode and sliding in free flight.
void flyWithMouse(Demo& demo, Engine::SceneInteraction& rig, const Input& input, const ProjectSettings& settings,
                  bool ctrl, bool targetMode)
{
    Engine& engine = *demo.engine;
    const bool left = input.m_buttons[MOUSE_LEFT] != 0;
    const bool right = input.m_buttons[MOUSE_RIGHT] != 0;
    const bool middle = input.m_buttons[MOUSE_MIDDLE] != 0;
    const bool examine = rig.examine;
    const float mx = float(input.m_mouseDX) * MOUSE_SCALE;
    const float my = float(input.m_mouseDY) * MOUSE_SCALE;
    const float w = -float(input.m_mouseWheel) * WHEEL_SCALE;
    const float s = float(settings.MouseSensitivity) * 0.01f;
    const float gain = 4.0f * s * s + 0.98f;
    demo.turnX = ((1.0f - s) * demo.turnX + s * mx) * gain;
    demo.turnY = ((1.0f - s) * demo.turnY + s * my) * gain;
    const float f = -rig.camera().getPosition(RIG_TIME).z * 0.25f;
    const bool wheel = input.m_mouseWheel != 0;
    const float v = wheel ? w : my;

    if ((ctrl || targetMode || examine) && (wheel || middle))
    {
        // The distance to the pivot; nothing else this frame.
        engine.dollyInteractionCamera(-(f + 0.25f) * v, RIG_TIME);
        return;
    }
    if (examine)
    {
        if (left != right)
        {
            if (!ctrl)
                engine.moveInteractionCamera(RIG_TIME, f * mx, -f * my, 0.0f);
            else
            {
                engine.dollyInteractionCamera(my, RIG_TIME);
                engine.moveInteractionCamera(RIG_TIME, f * mx, 0.0f, -2.0f * my);
            }
        }
        else
            rig.turn(demo.turnX, left && right && !ctrl ? 0.0f : demo.turnY, 0.0f, RIG_TIME);
        return;
    }
    if ((wheel || middle) && !targetMode)
        engine.moveInteractionCamera(RIG_TIME, mx, -v, 0.0f);
    else if (left && right && !targetMode)
        engine.moveInteractionCamera(RIG_TIME, mx, 0.0f, -my);
    else
        rig.turn(demo.turnX, demo.turnY, 0.0f, RIG_TIME);
}

// Steps the user camera: the held setting keys, the keyboard velocities
// and the mouse, in free flight or examine mode.
void flyUserCamera(Demo& demo, Engine::SceneInteraction& rig, Input& input, ProjectSettings& settings, bool ctrl,
                   bool targetMode, float dt)
{
    Engine& engine = *demo.engine;
    const bool left = input.m_buttons[MOUSE_LEFT] != 0;
    const bool right = input.m_buttons[MOUSE_RIGHT] != 0;
    const bool examine = rig.examine;

    rig.storeCameraState(RIG_TIME, examine && right);
    rig.picking = ctrl || examine;

    // Held: one step per frame, within 1 to 100.
    if (held(input, DIK_COMMA) && settings.MoveSpeed - 1 > 0)
        settings.MoveSpeed -= 1;
    if (held(input, DIK_PERIOD) && settings.MoveSpeed + 1 < 101)
        settings.MoveSpeed += 1;
    if (held(input, DIK_F3) && settings.MouseSensitivity - 5 > 0)
        settings.MouseSensitivity -= 5;
    if (held(input, DIK_F4) && settings.MouseSensitivity + 5 < 101)
        settings.MouseSensitivity += 5;

    const Scene* scene = firstScene(demo.activeMeta);
    const float extent = scene ? scene->extent : 0.0f;
    const bool fast = held(input, DIK_LSHIFT) || held(input, DIK_RSHIFT);
    const float moveSpeed = float(settings.MoveSpeed);
    const float speed = fast ? flightSpeed(0.5f * moveSpeed + 50.0f, extent) : flightSpeed(moveSpeed, extent);

    const bool freeFlight = !examine;
    demo.forwardVelocity = velocity(held(input, DIK_W) || (freeFlight && left), held(input, DIK_S) || (freeFlight && right),
                                    speed, demo.forwardVelocity);
    demo.sidewaysVelocity = velocity(held(input, DIK_D), held(input, DIK_A), speed, demo.sidewaysVelocity);
    demo.verticalVelocity = velocity(held(input, DIK_Q), held(input, DIK_C), speed, demo.verticalVelocity);

    const float forward = demo.forwardVelocity * dt;
    if (targetMode)
        engine.dollyInteractionCamera(forward, RIG_TIME);
    else if (ctrl)
    {
        engine.dollyInteractionCamera(-forward, RIG_TIME);
        engine.moveInteractionCamera(RIG_TIME, 0.0f, 0.0f, 2.0f * forward);
    }
    else
        engine.moveInteractionCamera(RIG_TIME, demo.sidewaysVelocity * dt, demo.verticalVelocity * dt, forward);
    flyWithMouse(demo, rig, input, settings, ctrl, targetMode);
}

// Keypad minus and plus step through the first scene's cameras; the digit
// keys choose one of the camera bank. A chosen camera switches the user
// camera off; any camera key resets the zoom.
void selectSceneCamera(Demo& demo, Input& input, uint32_t lastKey, Engine::SceneInteraction* rig)
{
    Scene* scene = firstScene(demo.activeMeta);
    if (!scene || scene->cameras.empty())
        return;
    const int64_t count = int64_t(scene->cameras.size());
    const int64_t current = scene->currentCameraIndex;
    int64_t chosen = -1;
    bool pressed = false;
    if (once(input, DIK_SUBTRACT))
    {
        pressed = true;
        chosen = current <= 0 ? count - 1 : current - 1;
    }
    if (once(input, DIK_ADD))
    {
        pressed = true;
        chosen = current + 1 >= count ? 0 : current + 1;
    }
    if (lastKey >= DIK_1 && lastKey <= DIK_0)
    {
        pressed = true;
        chosen = int64_t(demo.cameraBank) * 10 + int64_t(lastKey - DIK_1);
    }
    if (!pressed)
        return;
    if (chosen >= 0 && chosen < count && scene->selectCamera(uint32_t(chosen)) && rig)
        rig->setUserCamera(false);
    demo.engine->referenceFocalLength = 100.0f;
}

// F5 to F8, held: the stereo depth and scene extrusion, kept in the project.
void stereoKeys(Engine& engine, const Input& input, ProjectSettings& settings)
{
    if (held(input, DIK_F5))
        engine.stereoDepth = std::max(0.0f, engine.stereoDepth - 0.01f);
    if (held(input, DIK_F6))
        engine.stereoDepth += 0.01f;
    if (held(input, DIK_F7))
        engine.stereoExtrusion = std::max(0.0f, engine.stereoExtrusion - 0.04f);
    if (held(input, DIK_F8))
        engine.stereoExtrusion += 0.04f;
    settings.StereoDepth = engine.stereoDepth;
    settings.StereoSceneExtrusion = engine.stereoExtrusion;
}

// Page Down and Up: the scene's global light; Home and End: its fog range.
void lightAndFogKeys(Scene& scene, Input& input)
{
    if (once(input, DIK_NEXT))
        scene.setGlobalLightIntensity(std::max(0.0f, scene.getGlobalLightIntensity() - 0.05f));
    if (once(input, DIK_PRIOR))
        scene.setGlobalLightIntensity(std::min(1.0f, scene.getGlobalLightIntensity() + 0.05f));
    if (once(input, DIK_HOME))
    {
        scene.fogEnd += 5.0f;
        scene.fogStart = scene.fogEnd - scene.fogEnd / 3.0f;
    }
    if (once(input, DIK_END))
    {
        scene.fogEnd = std::max(5.0f, scene.fogEnd - 5.0f);
        scene.fogStart = scene.fogEnd - scene.fogEnd / 3.0f;
    }
}

// The arrow keys: play at three speeds and stop; with Ctrl, seek by 2 s.
void musicKeys(SoundChannel& tune, Input& input, bool ctrl)
{
    const auto playAt = [&tune](int32_t hertz) {
        tune.setFrequency(hertz);
        tune.play(true);
    };
    if (!ctrl)
    {
        if (once(input, DIK_UP))
            playAt(44100);
        if (once(input, DIK_DOWN))
            tune.stop();
        if (once(input, DIK_LEFT))
            playAt(11025);
        if (once(input, DIK_RIGHT))
            playAt(96000);
        return;
    }
    // Never before the start of the tune.
    if (once(input, DIK_LEFT))
        tune.setPosition(std::max(0.0, tune.getPosition() - 2.0));
    if (once(input, DIK_RIGHT))
        tune.setPosition(tune.getPosition() + 2.0);
}

void toggleKey(Input& input, uint8_t key, bool& value)
{
    if (once(input, key))
        value = !value;
}

// The keys the project can disable: render switches, stereo, light and fog
// of the first scene, screenshots, windows, music, zoom and restart.
void handleKeys(Demo& demo, Input& input, uint32_t lastKey, ProjectSettings& settings)
{
    Engine& engine = *demo.engine;
    Scene* scene = firstScene(demo.activeMeta);
    toggleKey(input, DIK_G, engine.wireframe);
    stereoKeys(engine, input, settings);
    if (scene)
        lightAndFogKeys(*scene, input);
    if (once(input, DIK_P))
        demo.saveScreenshot(settings);
    if (onceEither(input, DIK_H, DIK_F1))
        toggleWindow(demo.helpWindow);
    if (onceEither(input, DIK_I, DIK_F2))
        toggleWindow(demo.infoWindow);
    // Anaglyph on and off; the two-channel modes stay as they are.
    if (once(input, DIK_M) && (engine.stereoMode == 0 || engine.stereoMode == 1))
        engine.stereoMode = 1 - engine.stereoMode;
    if (demo.tune)
        musicKeys(*demo.tune, input, held(input, DIK_LCONTROL) || held(input, DIK_RCONTROL));
    toggleKey(input, DIK_R, engine.reflections);
    toggleKey(input, DIK_L, engine.lensFlares);
    toggleKey(input, DIK_B, engine.lighting);
    toggleKey(input, DIK_T, engine.textures);
    toggleKey(input, DIK_N, engine.fog);

    if (lastKey == DIK_NUMPAD1)
        engine.referenceFocalLength = 100.0f;
    else if (lastKey == DIK_NUMPAD2)
        engine.referenceFocalLength = 160.0f;
    else if (lastKey == DIK_NUMPAD3)
        engine.referenceFocalLength = 320.0f;
    else if (lastKey == DIK_O && scene)
    {
        // The scene starts again from its first frame.
        scene->startTime = demo.time;
        scene->timeBase = demo.time;
    }
}
}

uint8_t Demo::asciiToScanCode(char c)
{
    // Letter rows of a German keyboard; y and z swap places.
    static const uint8_t letters[26] = {
        DIK_A, DIK_B, DIK_C, DIK_D, DIK_E, DIK_F, DIK_G, DIK_H, DIK_I, DIK_J, DIK_K, DIK_L, DIK_M,
        DIK_N, DIK_O, DIK_P, DIK_Q, DIK_R, DIK_S, DIK_T, DIK_U, DIK_V, DIK_W, DIK_X, DIK_Z, DIK_Y,
    };
    if (c >= 'a' && c <= 'z')
        return letters[c - 'a'];
    if (c >= '1' && c <= '9')
        return uint8_t(DIK_1 + (c - '1'));
    if (c == '0')
        return DIK_0;
    if (c == ',')
        return DIK_COMMA;
    return 32;
}

char Demo::scanCodeToAscii(uint8_t code)
{
    for (char c = 'a'; c <= 'z'; ++c)
        if (asciiToScanCode(c) == code)
            return c;
    if (code >= DIK_1 && code <= DIK_9)
        return char('1' + (code - DIK_1));
    if (code == DIK_0)
        return '0';
    if (code == DIK_COMMA)
        return ',';
    return ' ';
}

void Demo::findHotkey(char character)
{
    for (Hotkey& hotkey : hotkeys)
    {
        if (hotkey.bytes[0] != uint8_t(character))
            continue;
        currentHotkey = &hotkey;
        if (hotkeyCamera != -2)
            hotkeyCamera = int32_t(&hotkey - hotkeys.data());
        return;
    }
}

void Demo::handleInput(Input& input, ProjectSettings& settings)
{
    const double now = double(clockNanoseconds() / 1000000);
    const uint32_t lastKey = input.m_lastKey;
    input.m_lastKey = Input::NO_LAST_KEY;
    mouseX = float(input.m_mouseX);
    mouseY = float(input.m_mouseY);

    if (once(input, DIK_ESCAPE))
        quit = true;
    if (!engine)
        return;

    Engine::SceneInteraction* rig = sceneInteraction(*engine);
    const bool ctrl = held(input, DIK_LCONTROL) || held(input, DIK_RCONTROL);
    Scene* activeScene = firstActiveScene(activeMeta);
    const bool targetMode = activeScene && activeScene->cameraTarget && !settings.DisableCameraTarget;

    // The user camera on and off.
    if (!settings.DisableFreeflight && !settings.DisableKeyboardControls && once(input, DIK_SPACE) && rig &&
        (!rig->userCameraOn() || ctrl == rig->examine))
        toggleUserCamera(*this, *rig, ctrl, settings);

    if (!rig || !rig->userCameraOn())
    {
        forwardVelocity = sidewaysVelocity = verticalVelocity = 0.0f;
        turnX = turnY = 0.0f;
    }
    else
    {
        const double dt = std::clamp(now - lastInputTime, 0.0, MAX_INPUT_STEP_MS);
        flyUserCamera(*this, *rig, input, settings, ctrl, targetMode, float(dt));
    }

    selectSceneCamera(*this, input, lastKey, rig);

    if (!settings.DisableColdetKey && once(input, DIK_K))
        engine->collision = !engine->collision;

    // Everything below is off while the project disables the keyboard; the
    // time of this call is not remembered either (the next step is clamped).
    if (settings.DisableKeyboardControls)
        return;
    handleKeys(*this, input, lastKey, settings);
    lastInputTime = now;
}
