#include "render/textures/TgaImage.h"

#include "MemoryFile.h"

#include <cstddef>
#include <cstdint>

// Validates and reads arbitrary bytes as a TGA file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 18)
        validateTGA(data, static_cast<uint32_t>(size), "fuzz.tga");
    MemoryFile file(data, size);
    const auto image = loadTGA(file, "fuzz.tga");
    if (image && image->pixels.size() != static_cast<size_t>(image->width) * image->height * image->bytesPerPixel)
        __builtin_trap();
    return 0;
}
