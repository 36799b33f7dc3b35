/*
 * Turns float geometry into whole pixels, with truncateToInt as the one place where a value is
 * narrowed.
 */
#include "player/gui/GuiRect.h"

#include <cmath>
#include <limits>

int32_t truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // Tested before the cast, since converting an out-of-range double to an integer is undefined.
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

GuiRect GuiRect::fromFloats(float x, float y, float width, float height)
{
    GuiRect r;
    r.left = truncateToInt(x);
    r.top = truncateToInt(y);
    // The width is added to the truncated left: x 10.7 and width 5.5 give 10 and 15, not 16.
    r.right = truncateToInt(double(r.left) + double(width));
    r.bottom = truncateToInt(double(r.top) + double(height));
    return r;
}

void GuiRect::moveTo(const GuiPoint& point)
{
    const double w = double(right) - double(left);
    const double h = double(bottom) - double(top);
    left = truncateToInt(point.x);
    top = truncateToInt(point.y);
    right = truncateToInt(double(left) + w);
    bottom = truncateToInt(double(top) + h);
}
