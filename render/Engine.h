#pragma once

#include "platform/gfx/GfxTypes.h"
#include "render/CameraRig.h"
#include "render/DisplaySettings.h"
#include "render/FormatRequirement.h"
#include "render/ReflectionRenderer.h"
#include "render/shaders/EffectParameters.h"
#include "render/shaders/ShaderStateFlags.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Display;
class File;
class Scene;
class ShaderPair;
class SoundDevice;
class SoundDeviceList;
struct AdapterInfo;

namespace gfx
{
class Device;
class Surface;
}

// Per-frame counts that the draw batches add to and the meta's render resets.
struct FrameCounters
{
    int32_t drawCalls = 0;
    int32_t primitives = 0;
};

// The renderer that everything drawn goes through. Built once, after the
// display manager has made one device per head, and kept until the content
// is gone. It holds the devices and the one being drawn now, the first
// device's capabilities and the shader profiles chosen from them, the
// effect switches and parameters, the interactive camera rig, the render
// switches the user toggles, the stereo values and the sound devices.
// Textures, meshes, nodes and scenes keep a pointer to it and read the
// devices from here, never from the display manager.
//
// A display without a head (tests of scenes and loaders that draw nothing)
// gives an engine without devices: zeroed capabilities, software profiles.
class Engine
{
public:
    // The real interactive camera rig; scene/ defines it on `CameraRig` and
    // installs it in `interaction`.
    class SceneInteraction;

    // What the capabilities and the display settings allow of shaders.
    struct ShaderProfiles
    {
        bool hwVertexShaders = false;  // vertex shaders 1.1 or higher, in hardware
        bool pixelShaders = false;     // pixel shaders 1.1 or higher
        std::string vertex;            // "vs_1_1", "vs_2_0", or "vs_2_sw"
        std::string pixel;             // "ps_1_4", "ps_2_0", or "ps_2_sw"
    };

    // `display` may be null or have no head: the engine then has no device.
    explicit Engine(Display* display);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The requirements by which the render-target colour format and the
    // shadow-map depth format are chosen from the adapter's render-target
    // texture formats.
    static FormatRequirement renderTargetRequirement();
    static FormatRequirement shadowDepthRequirement();
    // Shader versions above 2.0 count as 2.0; a reference device, and
    // software vertex processing for the vertex side, take the software
    // profiles.
    static ShaderProfiles chooseShaderProfiles(const gfx::Caps& caps, const DisplaySettings& settings);

    // Makes device `index` the one drawn now (null when there is none).
    void setCurrentDevice(int32_t index);
    // Brings the derived matrix parameters up to date with world, view and
    // projection, when they are not already.
    void setObjectTransforms();
    // The rig's operations, when a rig is installed.
    void dollyInteractionCamera(float delta, double t);
    void moveInteractionCamera(double t, float dx, float dy, float dz);
    // Loads the effect files through the file search `search` (the resource
    // archive's): in shader mode "standard.fx", "nullshader.fx" and
    // "bake.fx", then in both modes "mirrorshader.fx". False at the first
    // that cannot be read or compiled (the pair reports why).
    bool loadEffects(const File& search);
    // Around a device reset: the depth-stencil surface is released before
    // and fetched again from the current device after.
    void releaseDeviceObjects();
    void restoreDeviceObjects();

    std::unique_ptr<ShaderStateFlags> shaderStateFlags;
    std::unique_ptr<EffectParameters> effectParameters;

    // --- devices --------------------------------------------------------
    int32_t numDevices = 0;
    // One per head, in head order; the devices belong to the display manager.
    std::vector<gfx::Device*> devices;
    int32_t currentDevice = 0;
    gfx::Device* d3ddevice = nullptr;  // devices[currentDevice]
    // The first head's adapter: the candidate format lists. Null without a head.
    const AdapterInfo* adapterInfo = nullptr;
    uint32_t renderTargetFormat = 0;  // of render-target textures; 0 when none fits
    uint32_t shadowDepthFormat = 0;   // of shadow-map depth textures; 0 when none fits
    // The first head's depth-stencil format is lockable (lacks the unlockable flag).
    bool depthProperty1 = false;
    // The first head's depth-stencil format has stencil bits (frames clear it too).
    bool depthHasStencil = false;
    gfx::Caps caps;    // of the first device, software vertex processing off
    gfx::Caps swCaps;  // the same with it on
    bool hwTransformAndLight = false;
    bool hwVertexShaders = false;
    bool pixelShaders = false;
    int32_t textureStageCount = 0;  // texture stages the first device blends
    int32_t samplerCount = 0;       // samplers the first device reads at once
    std::string vertexProfile;
    std::string pixelProfile;
    std::string textureProfile;
    int32_t backBufferWidth = 0;
    int32_t backBufferHeight = 0;
    // The first device's; released and fetched again around a reset.
    gfx::Surface* depthStencilSurface = nullptr;

    // --- the view being drawn ---------------------------------------------
    // Size in pixels of the target being drawn into.
    int32_t renderWidth = 512;
    int32_t renderHeight = 512;
    float aspectPercent = 75.0f;    // the target's height per width × 100
    float cylindricalAngle = 0.0f;  // degrees; 0 for a flat view
    // Degrees: 2·atan(1/2.4) and 2·atan(1/3.2).
    float fieldOfViewH = 0.0f;
    float fieldOfViewV = 0.0f;
    float focalLength = 100.0f;  // written by the camera
    // The camera zoom: 100, 160 or 320 (keys, the script's "fov").
    float referenceFocalLength = 100.0f;
    FrameCounters frameCounters;
    int32_t frameCounter = 0;  // frames rendered
    // Script switches: "texanims", "lightflash", "lightfalloff",
    // "imposters" and "disablelogos".
    bool textureAnimations = false;
    bool lightColourCycling = false;
    bool lightBoost = false;
    bool imposters = true;
    bool logosDisabled = false;
    // Level-of-detail switches allowed: by default distance alone decides.
    int32_t lodLimit = INT_MAX;
    double currentTime = 0.0;   // nothing changes it
    double textureClock = 0.0;  // the player's clock, never negative

    // --- render switches ----------------------------------------------------
    bool viewThroughFirstLight = false;
    bool wireframe = false;
    bool showBoundingBoxes = false;
    bool showHiddenObjects = false;
    bool showWires = false;
    bool showShadowMap = false;
    bool collision = true;
    bool projectCollision = true;  // the project's "Collision"; nothing reads it
    bool textures = true;
    bool lighting = true;
    bool lensFlares = true;
    bool reflections = true;
    bool fog = true;

    // --- stereo and output --------------------------------------------------
    // Stereo eye of the pass being drawn: 0 left, 1 right, 2 and 3 the
    // halves of a side-by-side frame, −1 mono.
    int32_t currentEye = -1;
    int32_t stereoMode = 0;
    float stereoDepth = 1.0f;
    float stereoExtrusion = 4.0f;
    uint8_t engineFlag = 0;  // the display settings' byte of that name
    uint32_t colourWriteMask = 15;
    uint32_t cullMode = 3;  // counter-clockwise
    bool fixedFunction = true;

    // --- passes -------------------------------------------------------------
    int32_t bakeTag = 0;
    int32_t shadowLightIndex = 0;
    // 0 normal drawing, 1 a depth-texture shadow map, 2 a colour-encoded one.
    int32_t shadowPassMode = 0;
    // Set while the shadow and depth passes draw: nothing blends.
    bool depthOnlyPass = false;

    // --- shader pairs -----------------------------------------------------------
    // Surfaces draw through `standardPair`: the fixed-function pair when
    // `fixedFunction` is set, else "standard.fx". The depth pass draws
    // through `nullPair` ("nullshader.fx") and the bake pass through
    // `bakePair` ("bake.fx"), both null in fixed-function mode; mirrors
    // clear behind themselves through `mirrorPair` ("mirrorshader.fx").
    std::unique_ptr<ShaderPair> standardPair;
    std::unique_ptr<ShaderPair> nullPair;
    std::unique_ptr<ShaderPair> bakePair;
    std::unique_ptr<ShaderPair> mirrorPair;

    // --- owned by others' layers ----------------------------------------------
    // Made by the player; owned. The current device belongs to the list.
    std::unique_ptr<SoundDeviceList> soundDevices;
    SoundDevice* soundDevice = nullptr;
    std::unique_ptr<CameraRig> interaction;
    Scene* interactionScene = nullptr;  // set by the script
    // Installed by scene/; null until then (mirrors then show nothing).
    std::unique_ptr<ReflectionRenderer> reflectionRenderer;
    // Held while a meta draws its scenes and while the video presenter
    // hands a frame over.
    std::recursive_mutex metaLock;

private:
    void readFirstHead(Display& display, const DisplaySettings& settings);
};

// sqrt(|a·b|) with the sign of a (zero counts as positive).
float signedSqrtProduct(float a, float b);
