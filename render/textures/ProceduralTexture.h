#pragma once

#include "render/TextureLayer.h"
#include "render/textures/Texture.h"

// A texture for a procedural layer, drawn by the layer's procedural name.
class ProceduralTexture : public Texture
{
public:
    // Keeps its own copy of the layer's settings (null: a default layer).
    ProceduralTexture(Engine* engine, const TextureLayer* source);

    Texture* clone() const override;
    // "Turbulence", "Crumple" and "Value" (exact names) make a texture;
    // any other name makes none.
    void load() override;

    // The copy of the procedural layer. Its envelopes and vertex maps stay
    // with the original: the pattern depends on the plain settings only.
    TextureLayer layer;

private:
    ProceduralTexture(const ProceduralTexture& other);
};
