#pragma once

#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "scene/effects/Particle.h"

#include <cstdint>
#include <span>

class Node;

// The base of every particle effect: the emitter and the forces that act on
// its pool. An effect sits on an owner node whose world matrix places it.
class ParticleFX
{
public:
    explicit ParticleFX(Node* owner) : owner(owner) {}
    virtual ~ParticleFX() = default;
    ParticleFX(const ParticleFX&) = delete;
    ParticleFX& operator=(const ParticleFX&) = delete;

    // Changes records first to last − 1 of the pool for the step of length
    // dt (seconds) that ends at time t. Indices outside the pool are left
    // out. camera is the scene's current camera; no effect uses it yet.
    virtual void apply(std::span<Particle> particles, int32_t first, int32_t last, double t, double dt,
                       Node* camera) = 0;

    // The owner's world matrix at t; the identity without an owner.
    Matrix ownerMatrix(double t) const;
    // Its translation.
    Vector3 ownerPosition(double t) const;

    // A force acts on the emitters of its group, or on all when it is 0.
    int32_t group = 0;
    // Not owned.
    Node* owner;

protected:
    enum Falloff : int32_t
    {
        FALLOFF_RADIUS = 0,
        FALLOFF_INVERSE = 1,
        FALLOFF_NONE = 2,
        FALLOFF_DISTANCE = 3,
    };
    // The distance falloff of wind and gravity at distance d with radius r;
    // a code outside the table means no falloff.
    static float falloffFactor(int32_t falloff, float d, float r);
    // The clamped index range [first, last) of a pool.
    static std::span<Particle> range(std::span<Particle> particles, int32_t first, int32_t last);
};
