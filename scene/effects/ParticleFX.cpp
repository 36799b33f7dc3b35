/*
 * Places an effect in the world through its owner node, and gives the effects the index clamping
 * and distance falloff they share.
 */
#include "scene/effects/ParticleFX.h"

#include "scene/Node.h"

#include <algorithm>

Matrix ParticleFX::ownerMatrix(double t) const
{
    return owner ? owner->getMatrix(t) : Matrix::identity();
}

Vector3 ParticleFX::ownerPosition(double t) const
{
    const Matrix m = ownerMatrix(t);
    return {m.m[12], m.m[13], m.m[14]};
}

std::span<Particle> ParticleFX::range(std::span<Particle> particles, int32_t first, int32_t last)
{
    // Negative indices become 0 before the cast to size_t, where they would turn huge. With 100
    // records, -5 to 200 gives all 100, and 50 to 20 gives an empty span at 50.
    const size_t size = particles.size();
    const size_t begin = std::min(size, size_t(std::max(first, 0)));
    const size_t end = std::max(begin, std::min(size, size_t(std::max(last, 0))));
    return particles.subspan(begin, end - begin);
}

float ParticleFX::falloffFactor(int32_t falloff, float d, float r)
{
    switch (falloff)
    {
    case FALLOFF_RADIUS:
        return d <= r ? 1.0f : 0.0f;
    case FALLOFF_INVERSE:
    {
        // At d = 0 the inverse is infinite and so beyond any finite radius.
        const float inverse = 1.0f / d;
        return inverse <= r ? inverse : 0.0f;
    }
    case FALLOFF_DISTANCE:
        return d <= r ? d : 0.0f;
    default:
        return 1.0f;
    }
}
