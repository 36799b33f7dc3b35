/*
 * Builds text as solid geometry, one font pixel at a time. The line routine asks cellLeft for each
 * character's place and calls glyph, which hands quads to LayerBuilder::face. Since face turns
 * each quad to match the given outward direction, the corner order here only has to go round the
 * quad.
 */
#include "BlockLetters.h"

#include "PixelFont.h"

void BlockLetters::glyph(LayerBuilder& b, unsigned char c, const Vec3& origin, float pixel, float depth,
                         uint16_t surface)
{
    // Neither depth nor pixel may be zero: the quads would collapse and face throws on them.
    const float z0 = origin.z, z1 = origin.z + depth;
    for (int row = 0; row < PixelFont::HEIGHT; ++row)
        for (int col = 0; col < PixelFont::WIDTH; ++col)
        {
            if (!PixelFont::pixel(c, col, row))
                continue;
            const float x0 = origin.x + col * pixel, x1 = x0 + pixel;
            // Rows count downwards while y grows upwards, so row BASELINE_ROWS - 1 rests on the
            // baseline and later rows hang below it.
            const float y1 = origin.y + (PixelFont::BASELINE_ROWS - row) * pixel, y0 = y1 - pixel;
            b.face({{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}, {0, 0, -1}, surface);
            b.face({{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, {0, 0, 1}, surface);
            // At the cell's rim these neighbour tests ask for column -1 or WIDTH and row -1 or
            // HEIGHT, which must read as unset for the rim to get its side faces.
            if (!PixelFont::pixel(c, col - 1, row))
                b.face({{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}}, {-1, 0, 0}, surface);
            if (!PixelFont::pixel(c, col + 1, row))
                b.face({{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, {1, 0, 0}, surface);
            if (!PixelFont::pixel(c, col, row - 1))
                b.face({{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}, {0, 1, 0}, surface);
            if (!PixelFont::pixel(c, col, row + 1))
                b.face({{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, {0, -1, 0}, surface);
        }
}

float BlockLetters::cellLeft(int i, int count, float pixel)
{
    // The gap after the last character is not counted: two characters of five pixels plus gap span
    // 11 pixels, so their left edges fall at -5.5 and 0.5 pixels.
    const float width = (count * (PixelFont::WIDTH + 1) - 1) * pixel;
    return -width / 2 + i * (PixelFont::WIDTH + 1) * pixel;
}

void BlockLetters::line(LayerBuilder& b, const std::string& text, const Vec3& origin, float pixel, float depth,
                        uint16_t surface)
{
    const int count = static_cast<int>(text.size());
    for (int i = 0; i < count; ++i)
        glyph(b, static_cast<unsigned char>(text[i]), {origin.x + cellLeft(i, count, pixel), origin.y, origin.z},
              pixel, depth, surface);
}
