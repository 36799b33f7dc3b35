#pragma once

#include "platform/gfx/GfxTypes.h"

// Image copies done on the CPU with format conversion and scaling, as the
// program's texture code fills and converts its levels: from memory into a
// surface, and from surface to surface. A point filter (TEXF_POINT or
// TEXF_NONE) picks texels; any other filter blends them linearly.
namespace gfx
{
class Surface;

// `source` holds rows of `sourceFormat`, `sourcePitch` bytes apart; `sourceRect` is the part to copy.
Result loadSurfaceFromMemory(Surface* destination, const Rect* destinationRect, const void* source,
                             uint32_t sourceFormat, uint32_t sourcePitch, const Rect& sourceRect, uint32_t filter);
Result loadSurfaceFromSurface(Surface* destination, const Rect* destinationRect, Surface* source,
                              const Rect* sourceRect, uint32_t filter);
}
