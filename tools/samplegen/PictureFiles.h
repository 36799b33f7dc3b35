#pragma once

#include "Picture.h"

#include <string>

// Encodes pictures in the two image formats the program reads.
namespace PictureFiles
{
// A baseline JPEG through the IJG library's encoder (colour, 3 components).
std::string jpeg(const Picture& picture, int quality = 90);
// An uncompressed 8-bit palette BMP: 14-byte file header, 40-byte
// information header, 256 palette entries, rows bottom-up padded to 4 bytes.
std::string bmp(const IndexedPicture& picture);
}
