#include "render/textures/Image.h"
#include "render/textures/PcxImage.h"

#include "foundation/Report.h"
#include "foundation/String.h"

#include <memory>

// Reads 8-bit PCX pictures of one plane through `PcxImage`: each palette
// index becomes its opaque colour. The file stores the top row first.

Image* loadPCX(const char* name, File& file, bool bottomUp)
{
    PcxImage pcx;
    if (!pcx.read(file, name))
        return nullptr;
    const int width = pcx.width(), height = pcx.height(), lineBytes = pcx.bytesPerLine();
    if (pcx.header[3] != 8 || pcx.header[65] != 1)
    {
        reportError(REPORT_LOAD, formatStatic("PCX: Only 8-bit pictures of one plane are read, not \"%s\"\n", name));
        return nullptr;
    }
    if (width < 1 || height < 1 || width > lineBytes || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE ||
        int64_t(width) * height > MAX_IMAGE_PIXELS ||
        pcx.pixels.size() < static_cast<size_t>(lineBytes) * static_cast<size_t>(height))
    {
        reportError(REPORT_LOAD, formatStatic("PCX: Invalid size in \"%s\"\n", name));
        return nullptr;
    }
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
    {
        const uint8_t* c = pcx.palette + 3 * i;
        colours[i] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
    auto image = std::make_unique<Image>(name, width, height);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* in = pcx.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(lineBytes);
        uint32_t* out = image->row(bottomUp ? height - 1 - y : y);
        for (int x = 0; x < width; ++x)
            out[x] = colours[in[x]];
    }
    return image.release();
}
