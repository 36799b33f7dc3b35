#pragma once

#include "foundation/Matrix.h"

class Texture;

namespace gfx
{
class Texture;
}

// The spot light whose shadow map and projected image fall on a surface,
// as the surface drawing sees it: the shadow pass assigns it to the
// surface (`Surface::spotLight`), the shader pairs read its images and
// where they lie. The scene's lights implement it.
class SpotLightSource
{
public:
    virtual ~SpotLightSource() = default;

    // The image the light projects onto what it lights, or null.
    virtual Texture* projectedImage() = 0;
    // The spot pattern of a shadow-mapped light, or null.
    virtual Texture* spotPattern() = 0;
    // The depth texture of the light's shadow map, or null.
    virtual gfx::Texture* shadowDepth() = 0;
    // World space to the texture space of the light's images at t: the
    // light's inverse world matrix (with its axis) × its projection × the
    // bias from clip space to texture space. Row vectors; the texture
    // coordinates are x and y divided by w.
    virtual Matrix worldToImage(double t) = 0;
};
