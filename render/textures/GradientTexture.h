#pragma once

#include "render/textures/Texture.h"

class TextureLayer;

// A 1024-texel ramp sampled from a gradient texture layer.
class GradientTexture : public Texture
{
public:
    GradientTexture(Engine* engine, TextureLayer* layer);

    Texture* clone() const override;
    // Draws the ramp: the colour at the gradient's start in the last texel.
    void load() override;

    // The gradient layer sampled; not owned.
    TextureLayer* layer;

private:
    GradientTexture(const GradientTexture& other) = default;
};
