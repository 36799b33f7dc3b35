#pragma once

#include <cstdint>

// A small built-in pixel font: glyphs of 5 x 8 pixels for the printable
// ASCII characters and the few Windows-1252 characters the player's 3D
// letters need (the euro sign, the umlauts and the sharp s). Rows 0 to 6
// stand on the baseline; row 7 holds the descenders of g, j, p, q, y and ß.
class PixelFont
{
public:
    static constexpr int WIDTH = 5;
    static constexpr int HEIGHT = 8;
    static constexpr int BASELINE_ROWS = 7;

    // The glyph of a Windows-1252 character code: eight rows, bit 4 the
    // leftmost pixel. Null for a character the font does not draw.
    static const uint8_t* glyph(unsigned char c);
    // Whether pixel (x, y) of the glyph is set; false outside it.
    static bool pixel(unsigned char c, int x, int y);
};
