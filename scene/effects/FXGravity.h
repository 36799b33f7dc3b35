#pragma once

#include "animation/DynamicValue.h"
#include "foundation/Vector.h"
#include "scene/effects/ParticleFX.h"

#include <cstdint>

// Gravity on the particles: along a direction, or from the owner's
// position. The scene file gives mode, radius, strength, falloff, the unused
// integer, then the direction.
class FXGravity : public ParticleFX
{
public:
    enum Mode : int32_t
    {
        MODE_DIRECTIONAL = 0,
        MODE_POINT = 1,
    };

    explicit FXGravity(Node* owner) : ParticleFX(owner) {}

    void apply(std::span<Particle> particles, int32_t first, int32_t last, double t, double dt,
               Node* camera) override;

    // Read from the scene file, not used.
    int32_t unusedInt = 0;
    // Any other mode does nothing.
    int32_t mode = MODE_DIRECTIONAL;
    // 0: 1 within radius; 1: 1 ÷ d where that is within radius; 2: 1;
    // beyond the radius 0. Other values: 1.
    int32_t falloff = 0;
    AnimatedFloat radius = 1.0f;
    // Point gravity: positive pushes away from the owner, negative pulls.
    AnimatedFloat strength = 1.0f;
    Vector3 direction{0.0f, 0.0f, 0.0f};
};
