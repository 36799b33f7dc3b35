#pragma once

#include "render/textures/Texture.h"

// Fixed shapes drawn pixel by pixel: the spot-light cone, the particle
// sprite, the lens-flare shapes and a 1D ramp. Complete after construction
// or after one of the drawing operations.
class SpecialTexture : public Texture
{
public:
    enum : int32_t
    {
        KIND_TEXCOORD_RAMP = 5,
        KIND_PARTICLE = 7,
    };

    // Kind 5 draws the 1D ramp, kind 7 the particle sprite; any other kind
    // leaves the texture empty for one of the drawing operations.
    SpecialTexture(Engine* engine, int32_t kind);

    Texture* clone() const override;
    void load() override {}

    // The spot-light cone of a light: angles in radians.
    void createSpot(float intensity, float edgeAngle, float coneAngle);
    void createParticle();
    // Lens-flare shape 0 to 4.
    void createFlare(int32_t shape);
    void createTexcoordRamp();

    // The 1D value noise the flare's rays are drawn with.
    static double noise(double x);

private:
    SpecialTexture(const SpecialTexture& other) = default;
    // Creates the texture, fills level 0 with `texel(x, y)` and finishes it.
    template <typename Texel>
    void draw(const char* textureName, uint32_t textureFlags, int32_t size, int32_t rows, Texel texel);
};
