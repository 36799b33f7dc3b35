#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>

class Texture;
namespace gfx
{
class Device;
}

// Pretransformed, coloured, one texture coordinate pair (XYZRHW | DIFFUSE | TEX1).
struct ScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);
constexpr uint32_t SCREEN_VERTEX_FVF = gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE | (1u << gfx::FVF_TEXCOUNT_SHIFT);

// Draws the four corners as one fan in a scene of its own, with `texture`
// filtered on stage 0, or with no texture when it is null. The caller has
// set the other states.
void drawScreenFan(gfx::Device& device, const ScreenVertex (&vertices)[4], Texture* texture);
