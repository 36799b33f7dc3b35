#pragma once

#include "foundation/Color4f.h"

// The colours of the four corners of a window's background quad: top-left,
// top-right, bottom-right, bottom-left (the vertex order of `Gui::drawRect`).
struct PanelColours
{
    Color4f corners[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};

    // r, g, b, a of each corner in that order.
    void set(float r0, float g0, float b0, float a0, float r1, float g1, float b1, float a1, float r2, float g2,
             float b2, float a2, float r3, float g3, float b3, float a3)
    {
        corners[0] = {r0, g0, b0, a0};
        corners[1] = {r1, g1, b1, a1};
        corners[2] = {r2, g2, b2, a2};
        corners[3] = {r3, g3, b3, a3};
    }

    void setAll(const Color4f& colour)
    {
        for (Color4f& c : corners)
            c = colour;
    }
};
