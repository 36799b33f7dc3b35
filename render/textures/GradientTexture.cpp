#include "render/textures/GradientTexture.h"

#include "foundation/Color4f.h"
#include "render/TextureLayer.h"

GradientTexture::GradientTexture(Engine* engine, TextureLayer* layer)
    : Texture(engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED), layer(layer)
{
}

Texture* GradientTexture::clone() const
{
    return new GradientTexture(*this);
}

void GradientTexture::load()
{
    constexpr int SIZE = 1024;
    if (!layer || !create("(gradient texture)", 0, SIZE, 1))
        return;
    std::vector<uint32_t> texels(SIZE);
    const double start = layer->gradientStart, end = layer->gradientEnd;
    for (int i = 0; i < SIZE; ++i)
    {
        const double input = start + i * (end - start) * (1.0 / SIZE);
        Color4f c;
        c.r = float(layer->gradientColor[0].get(input));
        c.g = float(layer->gradientColor[1].get(input));
        c.b = float(layer->gradientColor[2].get(input));
        c.a = float(layer->gradientColor[3].get(input));
        // On the transparency channel the ramp's red value is its alpha.
        if (layer->channel == TextureLayer::CHANNEL_TRAN)
            c.a = c.r;
        // The ramp runs from the end of the row to its start.
        texels[SIZE - 1 - i] = c.toARGB();
    }
    if (writeLevel0(texels))
        generateMips();
}
