// Particle results are reproducible to the bit, so that a scene plays the
// same everywhere and a reference model can check them. The rules, kept by
// every effect in this folder:
// - Record fields and settings are 32-bit floats. Each animated setting is
//   read once per call, as float(get(t)).
// - An operation with t or dt (doubles) is done in double from the point
//   where t or dt enters and rounded once, where the result is stored in a
//   float: a record field or a float local (the wind's k0, a step's length).
// - "× 1 ÷ dt" multiplies by the double 1.0 / dt.
// - Random offsets are U = rand() / 32768.0f − 0.5f from the runtime
//   generator, one call each, in the order written; the order of the calls
//   is part of the result.
// - Float operations in the order written, lengths with sqrtf, normalising
//   as Vector3::normalize (multiplying by 1 / length), both inline in
//   ParticleMath.h so that they too are compiled under the next rule.
// - This folder is compiled with -ffp-contract=off: no fused multiply-add.

#include "scene/effects/FXEmitter.h"

#include "animation/Envelope.h"
#include "scene/Node.h"
#include "scene/effects/HVObject.h"
#include "scene/effects/ParticleMath.h"
#include "scene/effects/ParticleRandom.h"

#include <algorithm>
#include <cmath>
#include <limits>

FXEmitter::FXEmitter(Node* owner) : ParticleFX(owner), particles(MAX_PARTICLES)
{
}

int32_t FXEmitter::recordCount() const
{
    return std::clamp(capacity, 0, MAX_PARTICLES);
}

void FXEmitter::reset()
{
    std::fill(particles.begin(), particles.end(), Particle{});
    lastIndex = 0;
    totalBorn = 0;
    bornAccumulator = 0.0;
}

Envelope* FXEmitter::ownerKeyEnvelope() const
{
    if (!owner || !owner->position[0].envelope)
        return nullptr;
    return owner->position[0].envelope->asEnvelope();
}

void FXEmitter::countDue(double t, double dt)
{
    const float rate = float(birthRate.get(t));
    double due;
    switch (rateMode)
    {
    case RATE_PER_FRAME:
    case RATE_PER_FRAME_LOW:
        due = rate * dt * 30.0 + bornAccumulator;
        break;
    case RATE_PER_SECOND:
        due = rate * dt + bornAccumulator;
        break;
    default:
        return;
    }
    // A rate that is not a number makes no births rather than poisoning the count.
    if (std::isnan(due))
        return;
    bornAccumulator = due;
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    totalBorn = int32_t(std::clamp(std::trunc(due), lowest, highest));
}

FXEmitter::BirthSettings FXEmitter::readSettings(double t)
{
    BirthSettings s;
    s.lifeTime = float(lifeTime.get(t));
    s.lifeTimeVariation = float(lifeTimeVariation.get(t));
    s.velocity = {float(velocityX.get(t)), float(velocityY.get(t)), float(velocityZ.get(t))};
    s.explosionSpeed = float(explosionSpeed.get(t));
    s.motionBase = float(motionFactorBase.get(t));
    s.motionVariation = float(motionFactorVariation.get(t));
    s.vortexBase = float(vortexFactorBase.get(t));
    s.vortexVariation = float(vortexFactorVariation.get(t));
    s.thirdBase = float(thirdFactorBase.get(t));
    s.thirdVariation = float(thirdFactorVariation.get(t));
    return s;
}

void FXEmitter::emit(double t, double dt)
{
    if (keyMode == KEY_NEVER)
        return;
    if (keyMode == KEY_ON_KEY || keyMode == KEY_RESTART)
    {
        // The first key is passed in the step in which findKey changes.
        const Envelope* envelope = ownerKeyEnvelope();
        const bool passed = envelope && envelope->findKey(t) != envelope->findKey(t - dt);
        if (keyMode == KEY_ON_KEY && envelope && !passed)
            return;
        if (keyMode == KEY_RESTART && passed)
            reset();
    }

    const Vector3 centre = ownerPosition(t);
    const Vector3 motion = centre - ownerPosition(t - 1.0);
    countDue(t, dt);
    // Nothing new due; or more due than the pool holds, which stops births
    // for good.
    if (totalBorn > recordCount() || totalBorn <= lastIndex + 1)
        return;
    const BirthSettings settings = readSettings(t);
    for (int32_t i = lastIndex + 1; i < totalBorn; ++i)
        giveBirth(particles[size_t(i)], centre, motion, settings);
    lastIndex = totalBorn - 1;
}

Vector3 FXEmitter::birthPosition(const Vector3& centre) const
{
    switch (shape)
    {
    case SHAPE_BOX:
    case SHAPE_BOX_TOO:
    {
        const float z = randomOffset() * size.z;
        const float y = randomOffset() * size.y;
        const float x = randomOffset() * size.x;
        return centre + Vector3{x, y, z};
    }
    case SHAPE_SPHERE:
    {
        // The radius is at most 0.5; the size only skews the directions.
        const float a = randomOffset() * size.z;
        const float b = randomOffset() * size.y;
        const float c = randomOffset() * size.x;
        const Vector3 direction = normalised({c, b, a});
        const float radius = float(runtimeRand()) / 65536.0f;
        return centre + direction * radius;
    }
    default:
        return centre;
    }
}

void FXEmitter::giveBirth(Particle& p, const Vector3& centre, const Vector3& motion, const BirthSettings& s) const
{
    p.position = birthPosition(centre);
    if (rateMode == RATE_PER_FRAME_LOW && p.position.y > 0.0f)
        return;
    p.lifeLeft = s.lifeTime + randomOffset() * s.lifeTimeVariation;
    p.motionFactor = s.motionBase + 2.0f * randomOffset() * s.motionVariation;
    // One-sided: the vortex factor only ever drops below its base.
    p.vortexFactor = s.vortexBase - float(runtimeRand()) / 32768.0f * s.vortexVariation;
    p.thirdFactor = s.thirdBase + 2.0f * randomOffset() * s.thirdVariation;
    p.velocity = s.velocity * p.motionFactor;
    const Vector3 outward = normalised(p.position - centre);
    p.velocity += outward * s.explosionSpeed * p.motionFactor;
    p.velocity += motion * p.motionFactor * inheritFactor;
    p.alive = 1;
}

void FXEmitter::apply(std::span<Particle> particles, int32_t first, int32_t last, double /*t*/, double dt,
                      Node* /*camera*/)
{
    for (Particle& p : range(particles, first, last))
    {
        if (!p.alive)
            continue;
        p.lifeLeft = float(p.lifeLeft - dt);
        if (p.lifeLeft <= 0.0f)
        {
            p.alive = 0;
            continue;
        }
        p.velocity = {float(p.velocity.x * dt + force.x * dt), float(p.velocity.y * dt + force.y * dt),
                      float(p.velocity.z * dt + force.z * dt)};
    }
}

void FXEmitter::step(Node* camera, double t, double dt)
{
    if (dt != 0.0)
    {
        const double perSecond = 1.0 / dt;
        for (Particle& p : std::span(particles).first(size_t(recordCount())))
        {
            if (!p.alive)
                continue;
            if (maxStep > 0.0f)
            {
                const float length = float(lengthOf(p.velocity) * dt);
                if (length > maxStep)
                    p.velocity *= maxStep / length;
            }
            p.position += p.velocity;
            p.velocity = {float(p.velocity.x * perSecond), float(p.velocity.y * perSecond),
                          float(p.velocity.z * perSecond)};
        }
    }
    if (HVObject* renderer = owner ? owner->getHyperVoxels() : nullptr)
        renderer->render(t, particles, camera);
}
