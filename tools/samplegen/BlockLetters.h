#pragma once

#include "LayerBuilder.h"

#include <string>

// Block letters: the pixels of the pixel font extruded into blocks, with
// only the outside faces kept (a face between two set pixels is dropped).
class BlockLetters
{
public:
    // Adds the glyph of `c` with the left edge of its cell at origin.x, its
    // baseline at origin.y and its front face (facing -z) at origin.z;
    // `pixel` is the edge of one font pixel and `depth` the extrusion.
    static void glyph(LayerBuilder& b, unsigned char c, const Vec3& origin, float pixel, float depth, uint16_t surface);
    // A line of text, one cell of six pixels per character, centred on x = 0.
    static void line(LayerBuilder& b, const std::string& text, const Vec3& origin, float pixel, float depth,
                     uint16_t surface);
    // The x of the left edge of character `i` of a centred line of `count`.
    static float cellLeft(int i, int count, float pixel);
};
