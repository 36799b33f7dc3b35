#pragma once

#include <cstdint>

// Two floats: a position, a size, a pair of scale factors or a mouse delta,
// in screen pixels unless said otherwise.
struct GuiPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

// A rectangle of screen pixels: left and top inside, right and bottom
// outside. Conversions from floats truncate toward zero; values beyond the
// 32-bit range (or NaN) are clamped rather than left undefined.
struct GuiRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // left = x and top = y truncated; right = left + width and bottom =
    // top + height, truncated.
    static GuiRect fromFloats(float x, float y, float width, float height);
    // Keeps the width and height and puts the top-left corner at `point`.
    void moveTo(const GuiPoint& point);

    // In 64 bits: a rectangle may span the whole 32-bit range.
    int64_t width() const { return int64_t(right) - int64_t(left); }
    int64_t height() const { return int64_t(bottom) - int64_t(top); }
};

// `value` truncated toward zero, clamped to the 32-bit range, NaN as 0.
int32_t truncateToInt(double value);
