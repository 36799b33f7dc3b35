#include "render/textures/ProceduralTexture.h"

#include "foundation/Random.h"

namespace
{
// Copies the settings a layer holds by value; envelopes and vertex maps
// have single owners and stay with the source.
void copySettings(TextureLayer& to, const TextureLayer& from)
{
    to.blockType = from.blockType;
    to.channel = from.channel;
    to.opacityType = from.opacityType;
    to.opacity.value = from.opacity.value;
    to.enabled = from.enabled;
    to.proceduralName = from.proceduralName;
    to.negative = from.negative;
    to.texture = from.texture;
    for (int i = 0; i < 4; ++i)
        to.gradientColor[i].value = from.gradientColor[i].value;
    to.gradientKeys = from.gradientKeys;
    to.gradientStart = from.gradientStart;
    to.gradientEnd = from.gradientEnd;
    to.gradientInput = from.gradientInput;
    for (int i = 0; i < 3; ++i)
    {
        to.center[i].value = from.center[i].value;
        to.rotation[i].value = from.rotation[i].value;
        to.size[i].value = from.size[i].value;
    }
    to.wrapWidth = from.wrapWidth;
    to.wrapHeight = from.wrapHeight;
    to.axis = from.axis;
    to.projection = from.projection;
    to.addressU = from.addressU;
    to.addressV = from.addressV;
    to.antialiasStrength = from.antialiasStrength;
    to.antialias = from.antialias;
    to.pixelBlending = from.pixelBlending;
    to.amplitude.value = from.amplitude.value;
    to.matrixValid = from.matrixValid;
    to.matrix = from.matrix;
}
}

ProceduralTexture::ProceduralTexture(Engine* engine, const TextureLayer* source)
    : Texture(engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED)
{
    if (source)
        copySettings(layer, *source);
}

ProceduralTexture::ProceduralTexture(const ProceduralTexture& other) : Texture(other)
{
    copySettings(layer, other.layer);
}

Texture* ProceduralTexture::clone() const
{
    return new ProceduralTexture(*this);
}

void ProceduralTexture::load()
{
    const std::string& pattern = layer.proceduralName;
    if (pattern == "Turbulence")
    {
        // Made and given mip levels but not drawn: cleared to zeros.
        if (create("(Procedural Texture)", TEXTURE_STAGED, 256, 256) && writeLevel0(std::vector<uint32_t>(256 * 256)))
            generateMips();
    }
    else if (pattern == "Crumple")
    {
        if (!create("(Procedural Crumple)", TEXTURE_STAGED | TEXTURE_MIPMAPPED | TEXTURE_COLOR, 128, 128))
            return;
        std::vector<uint32_t> texels(128 * 128);
        for (uint32_t& texel : texels)
            texel = 0xFF000000u | uint32_t(runtimeRand() & 0xFF) * 0x010101u;
        if (writeLevel0(texels))
            generateMips();
    }
    else if (pattern == "Value")
    {
        if (create("(Procedural Value)", TEXTURE_STAGED, 128, 1) && writeLevel0(std::vector<uint32_t>(128)))
            generateMips();
    }
}
