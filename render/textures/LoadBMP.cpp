#include "render/textures/Image.h"

#include "foundation/Report.h"
#include "foundation/String.h"

#include <cstdlib>
#include <string>
#include <vector>

// Reads 8-bit palette BMP files without compression: the 14-byte file
// header, the 40-byte information header, the palette right after them and
// rows padded to whole words. A negative height marks rows stored top row
// first; otherwise the bottom row comes first.

namespace
{
constexpr uint32_t HEADER_SIZE = 54;

uint16_t u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t u32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Reports `message` (which ends its line) with the picture's name after it.
Image* fail(const char* name, const char* message)
{
    reportError(REPORT_LOAD, (std::string(message) + '"' + (name ? name : "") + "\"\n").c_str());
    return nullptr;
}

struct Closer
{
    File& file;
    ~Closer() { file.close(); }
};
}

Image* loadBMP(const char* name, File& file, bool bottomUp)
{
    if (!file.open(name))
        return nullptr;
    Closer closer{file};

    uint8_t header[HEADER_SIZE];
    if (file.read(header, HEADER_SIZE) != HEADER_SIZE)
        return fail(name, "loadBMP: Truncated BMP header\n");
    const uint16_t type = u16(header);
    if (type != ('B' | 'M' << 8))
        return fail(name, formatStatic("loadBMP: Unknown file type: %x\n", type));
    const uint16_t bitsPerPixel = u16(header + 28);
    if (bitsPerPixel != 8)
        return fail(name, formatStatic("loadBMP: Wrong BMP color depth: %d bit\n", bitsPerPixel));

    uint32_t colorsUsed = u32(header + 46);
    if (colorsUsed == 0)
        colorsUsed = 256;
    // More than 256 entries cannot be indexed by 8 bits; the offset check
    // then also stays free of overflow.
    if (colorsUsed > 256 || u32(header + 10) != colorsUsed * 4 + HEADER_SIZE || u16(header + 26) != 1 ||
        u32(header + 30) != 0)
        return fail(name, "loadBMP: Unsupported, unusual BMP format\n");

    const int32_t width = static_cast<int32_t>(u32(header + 18));
    const int32_t storedHeight = static_cast<int32_t>(u32(header + 22));
    const bool topDown = storedHeight < 0;
    const int64_t height = std::llabs(static_cast<int64_t>(storedHeight));
    if (width <= 0 || height == 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE)
        return fail(name, formatStatic("loadBMP: Unsupported BMP size: %d x %d\n", width, storedHeight));

    const uint32_t rowBytes = (static_cast<uint32_t>(width) + 3) & ~3u;
    const uint64_t pixelBytes = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height);
    if (static_cast<uint64_t>(file.size) < HEADER_SIZE + colorsUsed * 4 + pixelBytes)
        return fail(name, "loadBMP: Truncated BMP file\n");

    // Indices beyond the colours stored read as opaque black.
    uint32_t palette[256];
    uint8_t stored[256 * 4];
    if (file.read(stored, colorsUsed * 4) != colorsUsed * 4)
        return fail(name, "loadBMP: Truncated BMP file\n");
    for (uint32_t i = 0; i < 256; ++i)
    {
        const uint8_t* bgr = stored + i * 4;
        palette[i] = i < colorsUsed ? 0xFF000000u | bgr[2] << 16 | bgr[1] << 8 | bgr[0] : 0xFF000000u;
    }

    auto image = std::make_unique<Image>(name, width, static_cast<int32_t>(height));
    std::vector<uint8_t> row(rowBytes);
    for (int64_t i = 0; i < height; ++i)
    {
        if (file.read(row.data(), rowBytes) != rowBytes)
            return fail(name, "loadBMP: Truncated BMP file\n");
        // Row i of the file counted from the picture's bottom row.
        const int64_t fromBottom = topDown ? height - 1 - i : i;
        const int64_t y = bottomUp ? fromBottom : height - 1 - fromBottom;
        uint32_t* out = image->row(static_cast<int32_t>(y));
        for (int32_t x = 0; x < width; ++x)
            out[x] = palette[row[x]];
    }
    return image.release();
}
