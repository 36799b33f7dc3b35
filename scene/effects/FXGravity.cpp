#include "scene/effects/FXGravity.h"

#include "scene/effects/ParticleMath.h"

// Floating-point rules as in FXEmitter.cpp: k0 = f × motionFactor ×
// strength × dt is rounded to float once.

void FXGravity::apply(std::span<Particle> particles, int32_t first, int32_t last, double t, double dt,
                      Node* /*camera*/)
{
    if (mode != MODE_DIRECTIONAL && mode != MODE_POINT)
        return;
    const Vector3 origin = ownerPosition(t);
    const float r = float(radius.get(t));
    const float s = float(strength.get(t));
    // Gravity has no distance ramp: that code is outside its table too.
    const int32_t table = falloff == FALLOFF_DISTANCE ? -1 : falloff;

    for (Particle& p : range(particles, first, last))
    {
        if (!p.alive)
            continue;
        const Vector3 away = p.position - origin;
        const float d = lengthOf(away);
        const float k0 = float(falloffFactor(table, d, r) * p.motionFactor * s * dt);
        if (mode == MODE_DIRECTIONAL)
            p.velocity += direction * k0 * 10.0f;
        else if (d != 0.0f)
            // With falloff 1 the push falls off as 1 ÷ d². At the owner's
            // own position there is no direction: nothing changes.
            p.velocity += Vector3{away.x / d, away.y / d, away.z / d} * (k0 / d);
    }
}
