#pragma once

#include "animation/DynamicValue.h"
#include "foundation/Vector.h"
#include "scene/effects/ParticleFX.h"

#include <cstdint>
#include <span>
#include <vector>

class Envelope;

// A particle source on its owner node. It owns a fixed pool of records,
// gives birth to particles around the owner from its animated settings,
// ages them and adds its constant force (its own apply), integrates their
// motion once per rendered frame (step) and hands the pool to the owner's
// HyperVoxel renderer. Records are born forward through the pool and never
// reused; record 0 is never born.
class FXEmitter : public ParticleFX
{
public:
    static constexpr int32_t MAX_PARTICLES = 10000;

    enum Shape : int32_t
    {
        SHAPE_BOX = 0,
        SHAPE_SPHERE = 1,
        SHAPE_BOX_TOO = 4,
    };
    enum RateMode : int32_t
    {
        // birthRate × 30 per second.
        RATE_PER_FRAME = 0,
        RATE_PER_SECOND = 1,
        // As RATE_PER_FRAME, born only at or below height 0.
        RATE_PER_FRAME_LOW = 3,
    };
    enum KeyMode : int32_t
    {
        KEY_CONTINUOUS = 0,
        // Births only in the step in which the owner passes its first key.
        KEY_ON_KEY = 1,
        // Continuous births; the pool restarts when the owner passes its first key.
        KEY_RESTART = 2,
        KEY_NEVER = 3,
    };

    explicit FXEmitter(Node* owner);

    // Births for the step (t − dt, t].
    void emit(double t, double dt);
    // Ages the records and turns their velocity into this step's
    // displacement, constant force included.
    void apply(std::span<Particle> particles, int32_t first, int32_t last, double t, double dt,
               Node* camera) override;
    // Moves the records by their displacement (dt ≠ 0), then lets the
    // owner's HyperVoxel renderer draw the pool, also when dt is 0.
    void step(Node* camera, double t, double dt);
    // Every record zeroed, the birth counters 0.
    void reset();
    // `capacity` held inside the pool: the records the emitter works on.
    int32_t recordCount() const;

    // Records in use; the pool always has MAX_PARTICLES. Larger values are
    // held to the pool.
    int32_t capacity = MAX_PARTICLES;
    // Limit on |velocity| × dt of a step's displacement; 0 = none.
    float maxStep = 0.0f;
    AnimatedFloat birthRate = 100.0f;
    // Seconds.
    AnimatedFloat lifeTime = 1000.0f;
    AnimatedFloat lifeTimeVariation = 0.0f;
    AnimatedFloat velocityX = 0.0f;
    AnimatedFloat velocityY = 0.0f;
    AnimatedFloat velocityZ = 0.0f;
    // Speed away from the emitter's centre at birth.
    AnimatedFloat explosionSpeed = 0.0f;
    AnimatedFloat motionFactorBase = 1.0f;
    AnimatedFloat motionFactorVariation = 0.0f;
    AnimatedFloat vortexFactorBase = 4.0f;
    AnimatedFloat vortexFactorVariation = 0.0f;
    AnimatedFloat thirdFactorBase = 50.0f;
    AnimatedFloat thirdFactorVariation = 0.0f;
    // Share of the owner's own motion over the last second given at birth.
    float inheritFactor = 0.0f;
    // Extent of the birth volume.
    Vector3 size{1.0f, 1.0f, 1.0f};
    // Added to the velocity each step.
    Vector3 force{0.0f, 0.0f, 0.0f};
    int32_t shape = SHAPE_SPHERE;
    int32_t rateMode = RATE_PER_SECOND;
    int32_t keyMode = KEY_CONTINUOUS;
    // MAX_PARTICLES records, zero until born.
    std::vector<Particle> particles;
    // The record born last.
    int32_t lastIndex = 0;
    // Particles due so far: the whole part of `bornAccumulator`.
    int32_t totalBorn = 0;
    // Particles due so far with their fraction, carried from step to step.
    double bornAccumulator = 0.0;

private:
    // The settings a birth reads, each taken once per call.
    struct BirthSettings
    {
        float lifeTime, lifeTimeVariation;
        Vector3 velocity;
        float explosionSpeed;
        float motionBase, motionVariation;
        float vortexBase, vortexVariation;
        float thirdBase, thirdVariation;
    };

    // The envelope of the owner's position x channel, when it has one.
    Envelope* ownerKeyEnvelope() const;
    // Adds the births due in this step by the rate mode.
    void countDue(double t, double dt);
    BirthSettings readSettings(double t);
    Vector3 birthPosition(const Vector3& centre) const;
    void giveBirth(Particle& p, const Vector3& centre, const Vector3& motion, const BirthSettings& s) const;
};
