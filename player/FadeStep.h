#pragma once

#include <cstdint>

// One pass of the fader: the mode it is in after the fade's end checks,
// whether it draws and with which opacity.
struct FadeStep
{
    int32_t mode = 0;  // a `Demo::FadeMode`
    bool draw = false;
    float opacity = 0.0f;  // 0 to 1
    // The cross-fade ran out in this pass: its picture is drawn whole once
    // more, then the faded-to scene alone stays.
    bool crossFadeEnded = false;
};

// The fader at presentation time `time` for a fade of `mode` (a
// `Demo::FadeMode`) begun at `start` and lasting `duration` seconds. Each
// end check runs before the opacity is taken, so a pass past the first half
// of a flash already draws the second half, and a pass past a flash's end
// draws nothing. A duration of 0 or less counts as over at once (no
// division by zero).
FadeStep fadeStep(int32_t mode, double time, double start, double duration, float blurMinAlpha);

// A colour component 0 to 1 as a byte: 255 at or above 1, 0 at or below 0
// (NaN too), else rounded to the nearest.
uint32_t packColourComponent(float value);
// Four components as a 32-bit ARGB colour.
uint32_t packColour(float r, float g, float b, float a);
