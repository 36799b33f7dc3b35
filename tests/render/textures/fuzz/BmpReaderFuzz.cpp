#include "render/textures/Image.h"

#include "MemoryFile.h"

#include <cstddef>
#include <cstdint>

// Decodes arbitrary bytes as a BMP file in both row orders.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryFile file(data, size);
    for (bool bottomUp : {false, true})
        if (Image* image = loadBMP("fuzz.bmp", file, bottomUp))
            image->release();
    return 0;
}
