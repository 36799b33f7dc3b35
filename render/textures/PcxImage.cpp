#include "render/textures/PcxImage.h"

#include "foundation/Report.h"
#include "foundation/String.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>

namespace
{
constexpr uint8_t PALETTE_MARK = 12;
constexpr int MAX_RUN = 63;

bool failRead(const char* name, const char* what)
{
    reportError(REPORT_LOAD, formatStatic("PCX: %s in \"%s\"\n", what, name));
    return false;
}

struct Closer
{
    File& file;
    ~Closer() { file.close(); }
};
}

void PcxImage::setI16(int offset, int value)
{
    header[offset] = static_cast<uint8_t>(value);
    header[offset + 1] = static_cast<uint8_t>(value >> 8);
}

bool PcxImage::setSize(int w, int h)
{
    if (w < 1 || h < 1 || w > 32767 || h > 32767)
        return false;
    setI16(4, 0);
    setI16(6, 0);
    setI16(8, w - 1);
    setI16(10, h - 1);
    setI16(66, (w + 1) & ~1);
    pixels.assign(static_cast<size_t>(bytesPerLine()) * h, 0);
    return true;
}

bool PcxImage::write(File& file, const char* name, unsigned flags)
{
    const int w = width();
    const int rows = height();
    const int lineBytes = (w + 1) & ~1;
    if (w < 1 || rows < 1 || pixels.size() != static_cast<size_t>(lineBytes) * rows)
        return false;
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    setI16(12, 72);
    setI16(14, 72);
    header[64] = 0;
    header[65] = 1;
    setI16(66, lineBytes);
    setI16(68, 1);
    setI16(70, 640);
    setI16(72, 480);

    // Pixel value → value written, and the palette written.
    std::array<uint8_t, 256> remap;
    std::iota(remap.begin(), remap.end(), 0);
    uint8_t outPalette[768];
    std::copy(std::begin(palette), std::end(palette), outPalette);
    if (flags & REORDER_PALETTE)
    {
        std::array<uint32_t, 256> counts{};
        for (uint8_t p : pixels)
            ++counts[p];
        std::array<uint8_t, 256> order;
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](uint8_t a, uint8_t b) { return counts[a] > counts[b]; });
        for (int i = 0; i < 256; ++i)
        {
            remap[order[i]] = static_cast<uint8_t>(i);
            std::copy_n(palette + order[i] * 3, 3, outPalette + i * 3);
        }
    }

    std::vector<uint8_t> out;
    out.reserve(pixels.size() + 769);
    for (int y = 0; y < rows; ++y)
    {
        const uint8_t* line = pixels.data() + static_cast<size_t>(y) * lineBytes;
        for (int x = 0; x < lineBytes;)
        {
            const uint8_t value = remap[line[x]];
            int run = 1;
            while (x + run < lineBytes && run < MAX_RUN && remap[line[x + run]] == value)
                ++run;
            if (run > 1 || value >= 0xC0)
                out.push_back(static_cast<uint8_t>(0xC0 | run));
            out.push_back(value);
            x += run;
        }
    }
    out.push_back(PALETTE_MARK);
    out.insert(out.end(), outPalette, outPalette + 768);

    if (!file.create(name))
        return false;
    Closer closer{file};
    return file.write(header, sizeof header) == sizeof header &&
           file.write(out.data(), static_cast<uint32_t>(out.size())) == out.size();
}

bool PcxImage::read(File& file, const char* name)
{
    if (!file.open(name))
        return false;
    Closer closer{file};
    uint8_t stored[128];
    if (file.read(stored, sizeof stored) != sizeof stored)
        return failRead(name, "Truncated header");
    const uint32_t dataSize = file.size - static_cast<uint32_t>(sizeof stored);
    std::vector<uint8_t> data(dataSize);
    if (file.read(data.data(), dataSize) != dataSize)
        return failRead(name, "Error reading");
    const auto field = [&](int offset) { return static_cast<int16_t>(stored[offset] | stored[offset + 1] << 8); };
    const int64_t rows = int64_t(field(10)) - field(6) + 1;
    const int64_t lineBytes = field(66);
    if (rows < 1 || lineBytes < 1)
        return failRead(name, "Invalid size");
    // A pair of bytes gives at most 63 pixels: a header asking for more than
    // the data can fill is damaged, and is refused before allocating.
    const int64_t count = rows * lineBytes;
    if (count > static_cast<int64_t>(dataSize) * (MAX_RUN + 1) / 2 + 1)
        return failRead(name, "Truncated pixel data");

    std::vector<uint8_t> decoded(static_cast<size_t>(count));
    size_t in = 0, out = 0;
    while (out < decoded.size())
    {
        if (in >= data.size())
            return failRead(name, "Truncated pixel data");
        uint8_t byte = data[in++];
        size_t run = 1;
        if ((byte & 0xC0) == 0xC0)
        {
            if (in >= data.size())
                return failRead(name, "Truncated pixel data");
            run = byte & 0x3F;
            byte = data[in++];
        }
        run = std::min(run, decoded.size() - out);
        std::fill_n(decoded.begin() + static_cast<ptrdiff_t>(out), run, byte);
        out += run;
    }
    std::copy(std::begin(stored), std::end(stored), header);
    pixels = std::move(decoded);
    if (in < data.size() && data[in] == PALETTE_MARK && data.size() - in - 1 >= sizeof palette)
        std::copy_n(data.begin() + static_cast<ptrdiff_t>(in) + 1, sizeof palette, palette);
    return true;
}
