#pragma once

#include "animation/DynamicValue.h"
#include "render/EngineResource.h"
#include "render/TextureLayer.h"
#include "scene/effects/Particle.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class Engine;
class Node;

// A HyperVoxel renderer: draws the particle pool of the emitters on the
// object that owns it. The settings are those of the object's HyperVoxel
// block in the scene file, named by the keywords that set them; the kinds
// of renderer use some of them and keep the rest for the scene reader.
class HVObject : public EngineResource
{
public:
    explicit HVObject(Engine* engine) : engine(engine) {}
    HVObject(const HVObject&) = delete;
    HVObject& operator=(const HVObject&) = delete;

    // Draws the live records of an emitter's whole pool at scene time t
    // (seconds) through the scene's current camera.
    virtual void render(double t, std::span<const Particle> particles, Node* camera) = 0;

    // Not owned.
    Engine* engine;
    AnimatedFloat Dissolve;
    // The sprite size.
    AnimatedFloat ParticleSize;
    AnimatedFloat SizeVariation;
    int32_t BlendingMode = 1;
    int32_t BlendingGroup = 0;
    AnimatedFloat VLuminosity = 1.0f;
    AnimatedFloat VOpacity = 1.0f;
    AnimatedFloat VDensity = 1.0f;
    // Red, green, blue.
    AnimatedFloat VColor[3] = {200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f};
    AnimatedFloat NearClip;
    AnimatedFloat StretchAmount;
    int32_t StretchDirection = 0;
    int32_t Slices = 0;
    AnimatedFloat TextureAmplitude;
    bool UseAllLights = false;
    bool AlignToPath = false;
    bool MaintainVolume = false;
    // From the HyperVoxel texture blocks, in file order.
    std::vector<std::unique_ptr<TextureLayer>> textureLayers;
};
