#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reading ".dds" files: the header, and the top image's mip levels in a
// format the layer supports. Block-compressed and the plain formats of the
// layer keep their bytes; any other uncompressed layout (24-bit RGB, other
// channel masks) is converted to A8R8G8B8. Of a cube map or volume only the
// first face or slice is read.
namespace gfx
{
struct DdsImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = FMT_UNKNOWN;             // of `levels`
    uint32_t fileLevels = 0;                    // mip levels the file holds
    bool hasAlpha = false;
    std::vector<std::vector<uint8_t>> levels;  // top-down rows at the format's pitch
};

// Reads the header only (`levels` stays empty) or the whole image. False
// with `error` set for anything that is not a complete, supported file.
bool readDdsHeader(const uint8_t* data, size_t size, DdsImage* out, std::string* error);
bool readDds(const uint8_t* data, size_t size, DdsImage* out, std::string* error);
}
