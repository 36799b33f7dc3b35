#include "render/textures/Image.h"

#include "MemoryFile.h"

#include <cstddef>
#include <cstdint>

// Decodes arbitrary bytes as a JPEG file through the shared image list, so
// that sharing and the list's clean-up run too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryFile file(data, size);
    if (Image* image = loadImage("fuzz.jpg", file, size % 2 == 0))
    {
        if (image->width <= 0 || image->height <= 0 || findImage("FUZZ.JPG") != image)
            __builtin_trap();
        image->release();
    }
    if (sharedImageCount() != 0)
        __builtin_trap();
    // Every input is read afresh under the same name.
    forgetFailedImages();
    return 0;
}
