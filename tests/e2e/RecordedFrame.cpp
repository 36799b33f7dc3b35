/*
 * Turns a 24-bit BMP file or a BGRA buffer into one tightly packed RGB array and measures
 * brightness on it. Both loaders set width, height and rgb together, and the measurements index
 * rgb by those sizes, so the three must stay in step.
 */
#include "RecordedFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
uint32_t le32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    // Starts at the highest byte: 01 02 00 00 gives 513. The uint8_t cast keeps bytes above 127
    // from sign-extending.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(b[at + size_t(i)]);
    return v;
}
}  // namespace

bool RecordedFrame::loadBmp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 54 bytes cover both BMP headers, so the fixed-offset reads below stay inside the data.
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0)
        return false;
    const uint32_t offset = le32(bytes, 10);
    const int32_t w = int32_t(le32(bytes, 18));
    const int32_t h = int32_t(le32(bytes, 22));
    const uint32_t bits = le32(bytes, 28) & 0xFFFF;
    if (bits != 24 || w <= 0 || h <= 0 || w > 8192 || h > 8192)
        return false;
    // BMP rows are padded to four bytes: 5 pixels take 15 bytes, stored as 16.
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    if (bytes.size() < offset + stride * size_t(h))
        return false;
    // Members change only after the checks pass, so a refused file leaves the previous frame
    // intact.
    width = w;
    height = h;
    rgb.assign(size_t(w) * size_t(h) * 3, 0);
    for (int y = 0; y < h; ++y)
    {
        // A positive height means the bottom row is stored first, so y = 0 reads the last one; 2 -
        // c turns BGR into RGB.
        const char* row = bytes.data() + offset + stride * size_t(h - 1 - y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] = uint8_t(row[x * 3 + 2 - c]);
    }
    return true;
}

void RecordedFrame::fromBgra(const uint8_t* bgra, int w, int h)
{
    width = w;
    height = h;
    rgb.assign(size_t(w) * size_t(h) * 3, 0);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        for (size_t c = 0; c < 3; ++c)
            rgb[i * 3 + c] = bgra[i * 4 + 2 - c];
}

double RecordedFrame::luminance(int x, int y) const
{
    const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

int RecordedFrame::centreMinimum() const
{
    // Half the side of the central square: a height of 48 gives 4, so 8 × 8 pixels are searched.
    const int r = std::max(height / 10, 1);
    int lowest = 255;
    for (int y = height / 2 - r; y < height / 2 + r; ++y)
        for (int x = width / 2 - r; x < width / 2 + r; ++x)
            for (int c = 0; c < 3; ++c)
                lowest = std::min<int>(lowest, rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)]);
    return lowest;
}

int RecordedFrame::maximum() const
{
    return rgb.empty() ? 0 : *std::max_element(rgb.begin(), rgb.end());
}

double RecordedFrame::meanLuminance() const
{
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            sum += luminance(x, y);
    // The divisor of at least 1 makes an empty frame give 0.
    return sum / std::max(width * height, 1);
}

double RecordedFrame::luminanceDeviation() const
{
    const double mean = meanLuminance();
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            sum += (luminance(x, y) - mean) * (luminance(x, y) - mean);
    return std::sqrt(sum / std::max(width * height, 1));
}

double RecordedFrame::shareBrighterThan(double level) const
{
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            count += luminance(x, y) >= level ? 1 : 0;
    return double(count) / std::max(width * height, 1);
}
