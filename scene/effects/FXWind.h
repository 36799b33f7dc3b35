#pragma once

#include "animation/DynamicValue.h"
#include "scene/effects/ParticleFX.h"

#include <cstdint>

// Wind on the particles around the owner: directional, radial, vortex,
// turbulence and local winds, scaled by a distance falloff. The scene file
// gives mode, radius, strength, falloff and the two unused integers, then
// the direction, then the unused floats.
class FXWind : public ParticleFX
{
public:
    enum Mode : int32_t
    {
        MODE_DIRECTIONAL = 0,
        MODE_RADIAL = 1,
        MODE_VORTEX = 2,
        MODE_CYLINDRICAL = 3,
        MODE_TURBULENCE = 7,
        MODE_LOCAL = 10,
    };

    explicit FXWind(Node* owner) : ParticleFX(owner) {}

    void apply(std::span<Particle> particles, int32_t first, int32_t last, double t, double dt,
               Node* camera) override;

    // Any other mode does nothing.
    int32_t mode = MODE_TURBULENCE;
    // Read from the scene file, not used.
    int32_t unusedInts[2] = {0, 0};
    // 0: 1 within radius; 1: 1 ÷ d where that is within radius; 2: 1;
    // 3: d within radius; beyond the radius 0. Other values: 1.
    int32_t falloff = 0;
    AnimatedFloat radius = 1.0f;
    AnimatedFloat strength = 1.0f;
    // Read from the scene file, not used: the two after falloff's integers,
    // then six after the direction.
    float unusedFloats[8] = {0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    // The wind vector W.
    AnimatedFloat directionX = 0.0f;
    AnimatedFloat directionY = 0.1f;
    AnimatedFloat directionZ = 0.0f;
};
