#pragma once

#include "animation/Envelope.h"
#include "render/Surface.h"

#include <memory>

namespace surfacetest
{
// Layers only keep the texture pointer and never look through it, so any
// address stands in for a texture here.
inline Texture* textureStandIn()
{
    static int object;
    return reinterpret_cast<Texture*>(&object);
}

inline std::unique_ptr<TextureLayer> imageLayer(int32_t channel, bool enabled = true, bool textured = true)
{
    auto layer = std::make_unique<TextureLayer>();
    layer->blockType = TextureLayer::BLOCK_IMAP;
    layer->channel = channel;
    layer->enabled = enabled;
    layer->texture = textured ? textureStandIn() : nullptr;
    return layer;
}

// An envelope through (0, a) and (1, b), linear.
inline std::unique_ptr<Envelope> ramp(float a, float b)
{
    auto e = std::make_unique<Envelope>();
    e->addKeyLinear(0, a);
    e->addKeyLinear(1, b);
    return e;
}
}
