#include "scene/effects/FXCollision.h"

#include "foundation/Random.h"
#include "scene/effects/ParticleMath.h"

// Floating-point rules as in FXEmitter.cpp.

namespace
{
// v ÷ |v| by division; a zero vector stays zero.
Vector3 unitByDivision(const Vector3& v, float length)
{
    if (length == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length};
}

// An offset in [−jitter, jitter): one call of the runtime generator.
float jitterOffset(float jitter)
{
    return float(runtimeRand()) * jitter / 16384.0f - jitter;
}
}

void FXCollision::apply(std::span<Particle> particles, int32_t first, int32_t last, double t, double /*dt*/,
                        Node* /*camera*/)
{
    if (collisionType != 0 || (shape != SHAPE_SPHERE && shape != SHAPE_FLOOR))
        return;
    const Vector3 origin = ownerPosition(t);
    const float a = float(radius.get(t));
    const float b = float(bounce.get(t));

    if (shape == SHAPE_SPHERE)
    {
        // Strictly inside pushes out along the radius; the position stays.
        for (Particle& p : range(particles, first, last))
        {
            if (!p.alive)
                continue;
            const Vector3 away = p.position - origin;
            const float d = lengthOf(away);
            if (d < a)
                p.velocity += unitByDivision(away, d) * lengthOf(p.velocity) * b;
        }
        return;
    }

    const float height = origin.y + a;
    for (Particle& p : range(particles, first, last))
    {
        if (!p.alive)
            continue;
        // Every live particle draws its tilted normal, whether it hits or not.
        const float nz = jitterOffset(jitter);
        const float nx = jitterOffset(jitter);
        const Vector3 normal = normalised({nx, 1.0f, nz});
        if (p.position.y - height < 0.0f)
        {
            // Reflected about the tilted normal, scaled by the bounce, and
            // put back on the floor.
            const float speed = lengthOf(p.velocity);
            const Vector3 v = unitByDivision(p.velocity, speed);
            const float twice = 2.0f * v.dot(normal);
            p.velocity = (v - normal * twice) * speed * b;
            p.position.y = height;
        }
    }
}
