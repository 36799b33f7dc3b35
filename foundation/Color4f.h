#pragma once

#include <cstdint>

// A colour of four floats, 1.0 full intensity; packed as ARGB bytes from
// the high byte down.
struct Color4f
{
    float r, g, b, a;

    uint32_t toARGB() const;
    static Color4f fromARGB(uint32_t argb);
    // Alpha 1.0; the packed alpha byte is ignored.
    static Color4f fromXRGB(uint32_t xrgb);
};
