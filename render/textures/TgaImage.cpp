#include "render/textures/TgaImage.h"

#include "render/textures/Image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

int tgaError = TGA_OK;

namespace
{
constexpr uint32_t HEADER_SIZE = 18;
constexpr int MAX_SIDE = 4096;

uint16_t u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint8_t expand5(unsigned v)
{
    return static_cast<uint8_t>(v << 3 | v >> 2);
}

// Copies one stored pixel of `inBytes` to `out` of `outBytes`.
void convert(const uint8_t* in, int inBytes, uint8_t* out, int outBytes)
{
    if (inBytes != 2)
    {
        for (int i = 0; i < inBytes; ++i)
            out[i] = in[i];
        return;
    }
    const unsigned v = u16(in);
    out[0] = expand5(v & 31);
    out[1] = expand5(v >> 5 & 31);
    out[2] = expand5(v >> 10 & 31);
    if (outBytes == 4)
        out[3] = v & 0x8000 ? 255 : 0;
}

struct Closer
{
    File& file;
    ~Closer() { file.close(); }
};

std::unique_ptr<TgaImage> fail(int code)
{
    tgaError = code;
    return nullptr;
}

bool readRows(File& file, TgaImage& image, int inBytes)
{
    const size_t rowBytes = static_cast<size_t>(image.width) * image.bytesPerPixel;
    // Stored pixels that need no conversion are read straight into place.
    if (inBytes == image.bytesPerPixel)
    {
        const auto total = static_cast<uint32_t>(rowBytes * image.height);
        return file.read(image.pixels.data(), total) == total;
    }
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * inBytes);
    uint8_t* out = image.pixels.data();
    for (int y = 0; y < image.height; ++y)
    {
        if (file.read(row.data(), static_cast<uint32_t>(row.size())) != row.size())
            return false;
        for (int x = 0; x < image.width; ++x, out += image.bytesPerPixel)
            convert(row.data() + x * inBytes, inBytes, out, image.bytesPerPixel);
    }
    return true;
}

// Decodes run-length packets over the data in memory. A packet may run on
// from one row into the next; one that runs past the last pixel is cut.
bool decodeRle(const std::vector<uint8_t>& data, TgaImage& image, int inBytes)
{
    const int outBytes = image.bytesPerPixel;
    const size_t count = static_cast<size_t>(image.width) * image.height;
    const uint8_t* in = data.data();
    const uint8_t* end = in + data.size();
    uint8_t* out = image.pixels.data();
    for (size_t done = 0; done < count;)
    {
        if (in == end)
            return false;
        const uint8_t header = *in++;
        const size_t n = std::min<size_t>((header & 127) + 1, count - done);
        if (header & 128)
        {
            if (end - in < inBytes)
                return false;
            uint8_t pixel[4];
            convert(in, inBytes, pixel, outBytes);
            in += inBytes;
            if (outBytes == 4)
                for (size_t i = 0; i < n; ++i, out += 4)
                    std::memcpy(out, pixel, 4);
            else
                for (size_t i = 0; i < n; ++i, out += 3)
                    std::memcpy(out, pixel, 3);
        }
        else
        {
            const size_t stored = ((header & 127) + 1) * static_cast<size_t>(inBytes);
            if (static_cast<size_t>(end - in) < n * inBytes)
                return false;
            if (inBytes == outBytes)
                std::memcpy(out, in, n * inBytes);
            else
                for (size_t i = 0; i < n; ++i)
                    convert(in + i * inBytes, inBytes, out + i * outBytes, outBytes);
            out += n * outBytes;
            // A cut packet's remaining pixels lie past the picture and are not read.
            in += std::min(stored, static_cast<size_t>(end - in));
        }
        done += n;
    }
    return true;
}
}

bool validateTGA(const uint8_t* header, uint32_t length, const char* name)
{
    if (length < HEADER_SIZE || !name || !hasExtension(name, ".tga"))
        return false;
    const uint8_t mapType = header[1], type = header[2];
    return header[17] < 64 && (type == 2 || type == 10) && mapType <= 1;
}

std::unique_ptr<TgaImage> loadTGA(File& file, const char* name)
{
    tgaError = TGA_OK;
    if (!file.open(name))
        return fail(TGA_ERROR_OPEN);
    Closer closer{file};
    uint8_t header[HEADER_SIZE];
    if (file.read(header, HEADER_SIZE) != HEADER_SIZE)
        return fail(TGA_ERROR_READ);

    const int type = header[2];
    const int width = u16(header + 12), height = u16(header + 14);
    const int inBytes = header[16] / 8;
    if ((type != 2 && type != 10) || width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE ||
        inBytes < 2 || inBytes > 4)
        return fail(TGA_ERROR_UNSUPPORTED);

    // Identification field, then the colour map of whole-byte entries.
    uint32_t skip = header[0];
    if (header[1] == 1)
        skip += (header[7] + 7u) / 8 * u16(header + 5);
    if (skip && !file.skip(static_cast<int32_t>(skip)))
        return fail(TGA_ERROR_READ);

    auto image = std::make_unique<TgaImage>();
    image->width = width;
    image->height = height;
    image->bytesPerPixel = inBytes != 2 ? inBytes : (header[17] & 1) ? 4 : 3;
    const size_t pixelCount = static_cast<size_t>(width) * height;
    const uint32_t position = file.tell();
    const size_t remaining = file.size > position ? file.size - position : 0;
    // A run packet of 1 + pixel bytes gives at most 128 pixels: data that
    // cannot fill the picture is refused before the buffer is allocated.
    const size_t fillable = type == 2 ? remaining / inBytes : remaining / (1 + inBytes) * 128 + 128;
    if (pixelCount > fillable)
        return fail(TGA_ERROR_READ);
    try
    {
        image->pixels.resize(pixelCount * image->bytesPerPixel);
        if (type == 2)
        {
            if (!readRows(file, *image, inBytes))
                return fail(TGA_ERROR_READ);
        }
        else
        {
            std::vector<uint8_t> data(remaining);
            if (file.read(data.data(), static_cast<uint32_t>(remaining)) != remaining)
                return fail(TGA_ERROR_READ);
            if (!decodeRle(data, *image, inBytes))
                return fail(TGA_ERROR_READ);
        }
    }
    catch (const std::bad_alloc&)
    {
        return fail(TGA_ERROR_MEMORY);
    }
    return image;
}

void printTGAError()
{
    switch (tgaError)
    {
    case TGA_ERROR_OPEN:
        std::puts("TGA loader: Error opening file");
        break;
    case TGA_ERROR_READ:
        std::puts("TGA loader: Error reading file");
        break;
    case TGA_ERROR_MEMORY:
        std::puts("TGA loader: Out of memory error");
        break;
    default:
        break;
    }
}
