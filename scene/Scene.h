#pragma once

#include "animation/DynamicValue.h"
#include "foundation/Color4f.h"
#include "scene/SceneBase.h"
#include "scene/effects/ParticleSystem.h"

#include <cstdint>
#include <string>
#include <vector>

class AntiPortal;
class File;
class LoadingProgress;
class LWObjectFile;
class Meta;
class Node;
class Texture;

namespace gfx
{
class Surface;
class Texture;
}

// One loaded LightWave scene: its nodes, particle effects and occluders,
// its time base, frame range, ambient light, fog, background and render
// target. A scene belongs to its meta, which deletes it; the scene reader
// fills it, the player starts, holds and stops it through its time fields.
//
// Textures the scene points at (background, render target, cross-fade
// targets) belong to the meta when the meta's texture list holds them, and
// to the scene otherwise.
class Scene : public SceneBase
{
public:
    // Render state every scene shares: the nesting depth of scene renders
    // (1 for the outermost) and the fixed-function lights in light-index
    // order, entry i being the light set at index i (null when that light
    // was deleted). Main thread only.
    static int32_t renderDepth;
    static std::vector<Light*> enabledLights;

    // An empty scene of the meta, on the meta's renderer. It does not add
    // itself to the meta.
    explicit Scene(Meta* meta);
    // Deletes the particle effects, the textures it owns, then (as every
    // node holder) the cameras, objects and lights.
    ~Scene() override;

    Scene* asScene() override { return this; }

    // A new camera at the end of the list; with makeCurrent it becomes the
    // current camera (`currentCameraIndex` stays as it is).
    Camera* addCamera(bool makeCurrent);
    Light* addLight();
    // A new object, or a new occluder (an object that is also in
    // `occluders`), at the end of the object list.
    Object* addObject();
    AntiPortal* addOccluder();
    // Makes camera i current; false, changing nothing, when there is none.
    bool selectCamera(uint32_t i);
    // Take node i out of its list, move the ids of the nodes behind it down
    // and delete it, after every link to it is gone: current camera,
    // parents, targets, occluders, enabled lights, the camera target and the
    // particle effects on it. An index out of range changes nothing.
    void removeCamera(uint32_t i);
    void removeLight(uint32_t i);
    void removeObject(uint32_t i);
    void setName(const std::string& newName) { name = newName; }
    // Replaces the background, deleting the old one when the scene owns it.
    void setBackground(Texture* texture);
    // Takes over one reference to each surface (either may be null) and
    // releases those held before.
    void setRenderTarget(gfx::Surface* colour, gfx::Surface* depth);
    // The ambient colour (alpha as given) and intensity at the last time it
    // was read.
    void setAmbientColour(float r, float g, float b, float a) { ambientColour = {r, g, b, a}; }
    const Color4f& getAmbientColour() const { return ambientColour; }
    float getAmbientIntensity() const { return ambientIntensity.value; }
    float getGlobalLightIntensity() const { return globalLightIntensity.value; }
    void setGlobalLightIntensity(float value) { globalLightIntensity.value = value; }

    // --- loading and preparing -----------------------------------------------
    // A new object named `objectName` showing one zero-based layer of an
    // object file (read through the meta's cache), appended to `objects`;
    // null, changing nothing, when the layer cannot be loaded.
    Object* loadObjectLayer(File* source, const std::string& fileName, int32_t layer, const std::string& objectName);
    // One object per layer of the file, all named `objectName`; the file,
    // or null when it cannot be read.
    LWObjectFile* loadObject(File* source, const std::string& fileName, const std::string& objectName);
    // Names object `objectIndex` and adds the layer's mesh to it as a
    // further level of detail; nothing happens when the layer cannot be
    // loaded or there is no such object.
    void assignObjectLayer(File* source, const std::string& fileName, int32_t layer, uint32_t objectIndex,
                           const std::string& objectName);
    // After loading, before the first frame: lights and meshes made ready,
    // the background loaded, the extent measured, the caches dropped. The
    // one-time steps run once however often the meta is activated; progress
    // goes from progressBase by progressSpan over the objects either way.
    void prepare(float progressBase, float progressSpan, LoadingProgress* screen);
    // Around a device reset: objects, then lights, then cameras.
    void releaseDeviceObjects();
    void restoreDeviceObjects();
    // The player's stop: every fixed-function light index this scene's
    // frames switched on goes off, and the scene is no longer drawn.
    void disableLights();
    // The scene's own time at a player time: `timeBase` while held,
    // playerTime − `timeBase` while running.
    double localTime(double playerTime) const { return held ? timeBase : playerTime - timeBase; }
    // One step of the particle effects to local time t (the outermost
    // render calls it once per frame).
    void updateParticles(Node* view, double t) { particles.update(view, t); }

    // --- drawing ------------------------------------------------------------
    // One frame of the scene at the player's time: chooses the target (the
    // back buffer, the current stereo eye's, or the scene's render target),
    // clears it (only depth and stencil without clearTarget), lays the
    // background, renders through the current camera and places the sound
    // listener there.
    void renderFrame(bool clearTarget, double playerTime);
    // Draws the scene seen from `view` at local time t into the current
    // target. Re-entrant: mirrors and shadow maps render the scene again.
    void render(double t, Node* view);
    // Renders the shadow map of every shadow-mapping light (shader pipeline
    // only, once a frame from the outermost render).
    void renderShadowMaps(double t);
    // Updates, draws and measures the lights' lens flares after the objects
    // (outermost render only).
    void renderLensFlares(Node* view, std::vector<AntiPortal*>* occluders, double t);
    // Shows a texture in a 512 × 512 screen quad (the shadow-map debug view).
    void drawTextureQuad(gfx::Texture* texture);
    // Culls, orders and draws the objects seen from `view`, collecting the
    // occluders into `occluders` at the outermost render.
    void drawVisibleObjects(Node* view, std::vector<AntiPortal*>* occluders, double t);

    // While running: player time − timeBase is the local time; while held,
    // the local time itself.
    double timeBase = 0.0;
    bool held = false;
    // Set by the script while the scene plays (started or held).
    bool running = false;
    // Player time at which the scene was started.
    double startTime = 0.0;
    std::string name;
    // The scene file's name.
    std::string fileName;
    // Colour and depth surfaces drawn into instead of the back buffer; one
    // reference each (`setRenderTarget`).
    gfx::Surface* renderTarget = nullptr;
    gfx::Surface* renderTargetDepth = nullptr;
    // The texture whose surface `renderTarget` is.
    Texture* renderTargetTexture = nullptr;
    // The two render-target textures of a cross-fade to this scene.
    Texture* crossFadeTextures[2] = {nullptr, nullptr};
    // Stretched over the target before the scene is drawn; the scene file's
    // backdrop image, or the project's background picture.
    Texture* background = nullptr;
    // The scene file's backdrop colour, alpha 0.
    Color4f backdropColour{0.0f, 0.0f, 0.0f, 0.0f};
    // Clear flags of the frame: 1 target, 2 depth.
    uint32_t clearFlags = 3;
    // Fog replaces it with the fog colour.
    Color4f clearColour{0.0f, 0.0f, 0.0f, 0.0f};
    float clearDepth = 1.0f;
    // The owner; null for a scene made outside any meta.
    Meta* meta;
    // Diagonal of the box around all objects at the first frame.
    float extent = 1.0f;
    // The emitters, forces and the particle clock.
    ParticleSystem particles;
    // Not owned: the occluder objects of `objects`.
    std::vector<AntiPortal*> occluders;
    // The object the user camera turns around; not owned.
    Object* cameraTarget = nullptr;
    double firstFrame = 0.0;
    double lastFrame = 0.0;
    double previewFirstFrame = 0.0;
    double previewLastFrame = 0.0;
    double framesPerSecond = 30.0;
    Color4f ambientColour{1.0f, 1.0f, 1.0f, 1.0f};
    AnimatedFloat ambientIntensity = 0.25f;
    // 0 to 1; multiplies every light.
    AnimatedFloat globalLightIntensity = 1.0f;
    // Kept for the scene reader and writer.
    AnimatedFloat globalFlareIntensity = 0.0f;
    // Direct3D fog mode: only 3 (linear) switches fog on.
    uint32_t fogType = 0;
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    Color4f fogColour{0.0f, 0.0f, 0.0f, 1.0f};
    // Kept for the scene writer.
    int32_t gridNumber = 50;
    float gridSize = 1.0f;
    int32_t currentCameraIndex = 0;
    // Kept for the scene reader.
    int32_t sceneSetting = 4;

private:
    friend class Meta;

    // The render steps: fog, the fixed-function lights of the frame, the
    // lights of one object, the surfaces of one object.
    void setupFog();
    void setupFixedFunctionLights(double t);
    void selectLights(Node* view, Object* object, double t);
    void prepareObjectSurfaces(Object* object, double t);
    // The shadow-to-image matrix of a shadow-mapping spot for the view.
    void writeShadowMatrix(Node* view, Light* light, double t);
    // The rig's own nodes while the user drives the view, else null.
    SceneBase* activeRig() const;

    // `prepare`'s one-time steps have run.
    bool prepared = false;

    // Clears the slot and deletes the texture unless the meta or another
    // slot of the scene holds it.
    void dropTexture(Texture*& slot);
    // Forgets the textures that the meta's list holds (the meta is about to
    // delete them).
    void forgetMetaTextures();
    bool metaHolds(const Texture* texture) const;
    // Every link to the node, before it is deleted.
    void unlink(Node* node);
};
