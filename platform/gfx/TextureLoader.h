#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstddef>

// Textures made from ".dds" files in memory, as the program loads the
// ready-made companions of its images.
namespace gfx
{
class Device;
class Texture;

// Asks for the file's own value (size, level count, format).
constexpr uint32_t DEFAULT_VALUE = 0xFFFFFFFF;

struct ImageInfo
{
    uint32_t width = 0, height = 0, depth = 1, mipLevels = 1;
    uint32_t format = FMT_UNKNOWN;
    uint32_t resourceType = RTYPE_TEXTURE;
};

Result getImageInfoFromFileInMemory(const void* data, size_t size, ImageInfo* out);

// Creates a 2D texture from a file. `width` and `height` (or DEFAULT_VALUE
// or 0 for the file's) scale the top level; `mipLevels` 0 asks for the full
// chain, levels the file lacks come from the box filter; `format`
// FMT_UNKNOWN or DEFAULT_VALUE keeps the file's, any other converts.
Result createTextureFromFileInMemoryEx(Device* device, const void* data, size_t size, uint32_t width, uint32_t height,
                                       uint32_t mipLevels, uint32_t usage, uint32_t format, uint32_t pool,
                                       uint32_t filter, Texture** out);
}
