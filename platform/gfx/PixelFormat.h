#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What the layer knows of each surface format it supports: its memory
// layout, and conversion of its pixels to and from 8-bit ARGB words
// (0xAARRGGBB). Block formats (DXT1 to DXT5) are stored in 4×4 blocks.
namespace gfx
{
struct PixelFormatInfo
{
    uint32_t format;
    const char* name;
    uint32_t bytesPerPixel;  // 0 for block formats
    uint32_t bytesPerBlock;  // 0 for plain formats
    bool depth;
    bool stencil;
    bool floating;           // float colour or depth channels
};

// The description of a format, or null when the layer does not support it.
const PixelFormatInfo* pixelFormatInfo(uint32_t format);
bool isBlockFormat(uint32_t format);
bool isDepthFormat(uint32_t format);

// Bytes from one row to the next (for block formats: one row of blocks),
// and the number of such rows, of an image of the given size.
uint32_t rowPitch(uint32_t format, uint32_t width);
uint32_t rowCount(uint32_t format, uint32_t height);
size_t imageSize(uint32_t format, uint32_t width, uint32_t height);

// Converts an image of ARGB words to the format and back. Depth and float
// formats are not convertible; both return false for them.
bool encodeImage(uint32_t format, const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* dst,
                 uint32_t dstPitch);
bool decodeImage(uint32_t format, const uint8_t* src, uint32_t srcPitch, uint32_t width, uint32_t height,
                 uint32_t* argb);

// Converts between two formats of equal size.
bool convertImage(uint32_t srcFormat, const uint8_t* src, uint32_t srcPitch, uint32_t dstFormat, uint8_t* dst,
                  uint32_t dstPitch, uint32_t width, uint32_t height);

// The next smaller mip level of an ARGB image by a 2×2 box filter (a side
// of 1 stays 1 and averages the pair along the other side).
std::vector<uint32_t> boxFilterHalf(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height);

// Resizes an ARGB image with point sampling or bilinear filtering.
std::vector<uint32_t> resampleImage(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height,
                                    uint32_t newWidth, uint32_t newHeight, bool linear);
}
