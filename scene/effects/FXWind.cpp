#include "scene/effects/FXWind.h"

#include "scene/effects/ParticleMath.h"
#include "scene/effects/ParticleRandom.h"

// Floating-point rules as in FXEmitter.cpp: k0 = f × motionFactor ×
// strength × dt is rounded to float once.

void FXWind::apply(std::span<Particle> particles, int32_t first, int32_t last, double t, double dt,
                   Node* /*camera*/)
{
    const Matrix axes = ownerMatrix(t);
    const Vector3 origin{axes.m[12], axes.m[13], axes.m[14]};
    const float r = float(radius.get(t));
    const float s = float(strength.get(t));
    const Vector3 w{float(directionX.get(t)), float(directionY.get(t)), float(directionZ.get(t))};
    // W along the owner's own axes (row vector times the 3 × 3 part).
    const Vector3 localWind{w.x * axes.m[0] + w.y * axes.m[4] + w.z * axes.m[8],
                            w.x * axes.m[1] + w.y * axes.m[5] + w.z * axes.m[9],
                            w.x * axes.m[2] + w.y * axes.m[6] + w.z * axes.m[10]};

    for (Particle& p : range(particles, first, last))
    {
        if (!p.alive)
            continue;
        if (mode == MODE_TURBULENCE)
        {
            // No falloff and no strength: a shake of at most ±0.5 × motionFactor × dt.
            const float a = randomOffset();
            const float b = randomOffset();
            const float c = randomOffset();
            p.velocity = {float(p.velocity.x + c * p.motionFactor * dt),
                          float(p.velocity.y + b * p.motionFactor * dt),
                          float(p.velocity.z + a * p.motionFactor * dt)};
            continue;
        }
        const Vector3 away = p.position - origin;
        const float f = falloffFactor(falloff, lengthOf(away), r);
        const float k0 = float(f * p.motionFactor * s * dt);
        switch (mode)
        {
        case MODE_DIRECTIONAL:
            p.velocity += w * k0;
            break;
        case MODE_RADIAL:
        {
            p.velocity += normalised(away) * k0;
            break;
        }
        case MODE_VORTEX:
            // The tangent away × (0, 1, 0) about the vertical line through
            // the owner, then W without the strength.
            p.velocity += Vector3{-away.z, 0.0f, away.x} * k0 * p.vortexFactor;
            p.velocity = {float(p.velocity.x + w.x * f * p.motionFactor * dt),
                          float(p.velocity.y + w.y * f * p.motionFactor * dt),
                          float(p.velocity.z + w.z * f * p.motionFactor * dt)};
            break;
        case MODE_CYLINDRICAL:
        {
            // Away from the vertical line through the owner, lifted by W.y.
            const Vector3 n = normalised({away.x, 0.0f, away.z});
            p.velocity += Vector3{n.x, w.y, n.z} * k0;
            break;
        }
        case MODE_LOCAL:
            if (p.position.y < 0.0f)
                p.velocity += localWind * k0;
            break;
        default:
            break;
        }
    }
}
