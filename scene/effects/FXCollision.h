#pragma once

#include "animation/DynamicValue.h"
#include "scene/effects/ParticleFX.h"

#include <cstdint>

// An obstacle for the particles: a sphere around the owner that pushes them
// out, or a horizontal floor that bounces them. The scene file gives
// collisionType, radius, bounce, shape, the flag, the two unused floats,
// then jitter and the last unused float.
class FXCollision : public ParticleFX
{
public:
    enum Shape : int32_t
    {
        SHAPE_SPHERE = 0,
        SHAPE_FLOOR = 2,
    };

    explicit FXCollision(Node* owner) : ParticleFX(owner) {}

    void apply(std::span<Particle> particles, int32_t first, int32_t last, double t, double dt,
               Node* camera) override;

    // 0 = active; any other value turns the effect off.
    int32_t collisionType = 0;
    // Any other shape does nothing.
    int32_t shape = SHAPE_SPHERE;
    // The sphere's radius, or the floor's height above the owner.
    AnimatedFloat radius = 1.0f;
    AnimatedFloat bounce = 1.0f;
    // Read from the scene file, not used.
    float unusedFloats[2] = {0.0f, 0.0f};
    // Random tilt of the floor's normal, up to ±jitter on x and z.
    float jitter = 0.0f;
    // Read from the scene file, not used.
    float unusedFloat = 0.0f;
    // Set from the scene file, not used.
    bool collisionFlag = false;
};
