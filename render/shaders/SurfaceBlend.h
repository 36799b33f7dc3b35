#pragma once

#include <cstdint>

class Surface;

namespace gfx
{
class Device;
}

// How a surface is blended into the frame at a time, the same rule for
// every shader pair: a mirror's backdrop lets the reflection drawn behind
// it show through by its reflectivity, a transparent surface blends
// premultiplied (ONE, INVSRCALPHA), everything else is opaque.
struct SurfaceBlend
{
    enum Case : uint8_t
    {
        OPAQUE,
        MIRROR_BACKDROP,  // reflectivity not 0, reflection option 0
        BLENDED,          // `Surface::isTransparent`
    };

    Case blendCase = OPAQUE;
    // Blended with a TRAN layer and no transparency: the layer's alpha
    // decides, so the surface writes depth and drops what is clear.
    bool alphaTest = false;
    // What the surface colour is multiplied by (premultiplied alpha), and
    // its alpha.
    float factor = 1.0f;
    float alpha = 1.0f;

    static SurfaceBlend of(Surface& surface, double t);
    // ZWRITEENABLE and ALPHATESTENABLE, the alpha-test group when it
    // applies, then ALPHABLENDENABLE, SRCBLEND and DESTBLEND.
    void writeStates(gfx::Device& device) const;
};

// 2^(10 × glossiness + 2), at most `limit`: the specular exponent.
float specularPower(double glossiness, float limit);

// Specularity at or below this counts as none.
constexpr double NO_SPECULARITY = 0.000001;
