#include "render/textures/PcxImage.h"

#include "MemoryFile.h"

#include <cstddef>
#include <cstdint>

// Reads arbitrary bytes as a PCX file; a picture read is written back and
// read again, which must give every pixel its colour.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryFile in(data, size);
    PcxImage image;
    if (!image.read(in, "fuzz.pcx") || image.bytesPerLine() != ((image.width() + 1) & ~1))
        return 0;
    MemoryFile out(nullptr, 0);
    if (!image.write(out, "out.pcx", size % 2))
        return 0;
    MemoryFile back(out.written.data(), out.written.size());
    PcxImage again;
    if (!again.read(back, "out.pcx") || again.pixels.size() != image.pixels.size())
        __builtin_trap();
    // Every pixel keeps its colour, also with the palette reordered.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c)
            if (again.palette[again.pixels[i] * 3 + c] != image.palette[image.pixels[i] * 3 + c])
                __builtin_trap();
    return 0;
}
