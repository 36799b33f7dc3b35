#pragma once

#include "foundation/Random.h"

// The particle effects draw from the runtime generator; the order of the
// calls is part of each effect's result.

// An offset in [−0.5, 0.5): one call.
inline float randomOffset()
{
    return float(runtimeRand()) / 32768.0f - 0.5f;
}
