#pragma once

#include <cstdint>

// Deterministic pseudo-random numbers for the generated content.
class Lcg
{
public:
    explicit Lcg(uint32_t seed) : state(seed) {}
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // A number from 0 up to (not including) 1.
    float unit() { return static_cast<float>(next() & 0xFFFFFF) / 16777216.0f; }

private:
    uint32_t state;
};
