#pragma once

#include "foundation/Vector.h"

#include <cstdint>

// One record of an emitter's particle pool. A record is zero until the
// emitter gives it birth.
struct Particle
{
    // World space.
    Vector3 position{0.0f, 0.0f, 0.0f};
    // Units per second between steps; during a step (from the emitter's own
    // apply to its step) the displacement of this step.
    Vector3 velocity{0.0f, 0.0f, 0.0f};
    // Seconds of life left.
    float lifeLeft = 0.0f;
    // Scales every velocity change the effects make and the birth velocity.
    float motionFactor = 0.0f;
    // Scales the vortex push of the wind.
    float vortexFactor = 0.0f;
    // Drawn at birth and kept with the particle; nothing reads it yet.
    float thirdFactor = 0.0f;
    // Non-zero while the particle exists.
    uint8_t alive = 0;
};
