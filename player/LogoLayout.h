#pragma once

#include <cstdint>

// A screen rectangle in whole pixels, from (x0, y0) to (x1, y1).
struct ScreenRect
{
    int32_t x0, y0, x1, y1;
    bool operator==(const ScreenRect&) const = default;
};

// Where the two logo images go on a back buffer of width × height:
// the logo in the top-right corner, an eighth of the width and a twelfth
// of the height, 5 pixels in from the edges; the address image in the
// bottom-right corner, a quarter of the width and a 24th of the height.
ScreenRect logoRect(int32_t width, int32_t height);
ScreenRect addressRect(int32_t width, int32_t height);
