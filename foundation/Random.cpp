#include "foundation/Random.h"

#include <cstdint>

namespace
{
uint32_t state = 1;
}

int runtimeRand()
{
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

void runtimeSrand(unsigned seed)
{
    state = seed;
}
