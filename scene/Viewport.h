#pragma once

#include <cstdint>

// The part of a render target a view draws into, with its depth range.
struct Viewport
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 512;
    uint32_t height = 512;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};
