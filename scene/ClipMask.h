#pragma once

#include "foundation/Vector.h"

#include <cstdint>

// Bits of a box's clip mask: set when some corner lies on the inner side of
// that plane. A box is outside when a bit stays clear, that is when all its
// corners lie outside one and the same plane.
enum : uint32_t
{
    CLIP_NEAR = 1,
    CLIP_FAR = 2,
    CLIP_LEFT = 4,
    CLIP_RIGHT = 8,
    CLIP_BOTTOM = 16,
    CLIP_TOP = 32,
    CLIP_ALL = 63,
};

inline uint32_t clipMask(const Vector4 corners[8], float minNear, float maxFar, bool withNear)
{
    uint32_t mask = 0;
    for (int i = 0; i < 8; ++i)
    {
        const Vector4& c = corners[i];
        if (withNear && c.w >= minNear)
            mask |= CLIP_NEAR;
        if (c.w <= maxFar)
            mask |= CLIP_FAR;
        if (c.x >= -c.w)
            mask |= CLIP_LEFT;
        if (c.x <= c.w)
            mask |= CLIP_RIGHT;
        if (c.y >= -c.w)
            mask |= CLIP_BOTTOM;
        if (c.y <= c.w)
            mask |= CLIP_TOP;
    }
    return mask;
}
