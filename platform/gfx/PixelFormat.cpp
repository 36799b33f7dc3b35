#include "platform/gfx/PixelFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gfx
{
namespace
{
const PixelFormatInfo FORMATS[] = {
    {FMT_A8R8G8B8, "A8R8G8B8", 4, 0, false, false, false},
    {FMT_X8R8G8B8, "X8R8G8B8", 4, 0, false, false, false},
    {FMT_R5G6B5, "R5G6B5", 2, 0, false, false, false},
    {FMT_X1R5G5B5, "X1R5G5B5", 2, 0, false, false, false},
    {FMT_A1R5G5B5, "A1R5G5B5", 2, 0, false, false, false},
    {FMT_A4R4G4B4, "A4R4G4B4", 2, 0, false, false, false},
    {FMT_A8, "A8", 1, 0, false, false, false},
    {FMT_L8, "L8", 1, 0, false, false, false},
    {FMT_A8L8, "A8L8", 2, 0, false, false, false},
    {FMT_DXT1, "DXT1", 0, 8, false, false, false},
    {FMT_DXT2, "DXT2", 0, 16, false, false, false},
    {FMT_DXT3, "DXT3", 0, 16, false, false, false},
    {FMT_DXT4, "DXT4", 0, 16, false, false, false},
    {FMT_DXT5, "DXT5", 0, 16, false, false, false},
    {FMT_D24S8, "D24S8", 4, 0, true, true, false},
    {FMT_D24X8, "D24X8", 4, 0, true, false, false},
    {FMT_D16, "D16", 2, 0, true, false, false},
    {FMT_D32F_LOCKABLE, "D32F_LOCKABLE", 4, 0, true, false, true},
    {FMT_R32F, "R32F", 4, 0, false, false, true},
    {FMT_G16R16F, "G16R16F", 4, 0, false, false, true},
    {FMT_A16B16G16R16F, "A16B16G16R16F", 8, 0, false, false, true},
    {FMT_A32B32G32R32F, "A32B32G32R32F", 16, 0, false, false, true},
};

uint32_t expand(uint32_t v, int bits)
{
    switch (bits)
    {
    case 1: return v ? 255 : 0;
    case 4: return v * 17;
    case 5: return (v << 3) | (v >> 2);
    case 6: return (v << 2) | (v >> 4);
    default: return v;
    }
}

uint32_t pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// Rounds an 8-bit channel to `bits` bits.
uint32_t reduce(uint32_t v, int bits)
{
    const uint32_t max = (1u << bits) - 1;
    return (v * max + 127) / 255;
}

uint16_t load16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

void store16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint32_t decodePixel(uint32_t format, const uint8_t* p)
{
    switch (format)
    {
    case FMT_A8R8G8B8: return pack(p[3], p[2], p[1], p[0]);
    case FMT_X8R8G8B8: return pack(255, p[2], p[1], p[0]);
    case FMT_R5G6B5:
    {
        const uint32_t v = load16(p);
        return pack(255, expand(v >> 11, 5), expand((v >> 5) & 63, 6), expand(v & 31, 5));
    }
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    {
        const uint32_t v = load16(p);
        const uint32_t a = format == FMT_X1R5G5B5 ? 255 : expand(v >> 15, 1);
        return pack(a, expand((v >> 10) & 31, 5), expand((v >> 5) & 31, 5), expand(v & 31, 5));
    }
    case FMT_A4R4G4B4:
    {
        const uint32_t v = load16(p);
        return pack(expand(v >> 12, 4), expand((v >> 8) & 15, 4), expand((v >> 4) & 15, 4), expand(v & 15, 4));
    }
    case FMT_A8: return pack(p[0], 0, 0, 0);
    case FMT_L8: return pack(255, p[0], p[0], p[0]);
    case FMT_A8L8: return pack(p[1], p[0], p[0], p[0]);
    default: return 0;
    }
}

// Luminance by the usual weights, for conversion into the L formats.
uint32_t luminance(uint32_t argb)
{
    const uint32_t r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    return (r * 77 + g * 150 + b * 29 + 128) >> 8;
}

void encodePixel(uint32_t format, uint32_t argb, uint8_t* p)
{
    const uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    switch (format)
    {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
        p[3] = uint8_t(format == FMT_X8R8G8B8 ? 255 : a);
        break;
    case FMT_R5G6B5: store16(p, reduce(r, 5) << 11 | reduce(g, 6) << 5 | reduce(b, 5)); break;
    case FMT_X1R5G5B5: store16(p, 1u << 15 | reduce(r, 5) << 10 | reduce(g, 5) << 5 | reduce(b, 5)); break;
    case FMT_A1R5G5B5: store16(p, (a >= 128 ? 1u : 0u) << 15 | reduce(r, 5) << 10 | reduce(g, 5) << 5 | reduce(b, 5)); break;
    case FMT_A4R4G4B4: store16(p, reduce(a, 4) << 12 | reduce(r, 4) << 8 | reduce(g, 4) << 4 | reduce(b, 4)); break;
    case FMT_A8: p[0] = uint8_t(a); break;
    case FMT_L8: p[0] = uint8_t(luminance(argb)); break;
    case FMT_A8L8:
        p[0] = uint8_t(luminance(argb));
        p[1] = uint8_t(a);
        break;
    default: break;
    }
}

// --- block compression ---------------------------------------------------

void decodeColourBlock(const uint8_t* block, bool dxt1, uint32_t out[16])
{
    const uint32_t c0 = load16(block), c1 = load16(block + 2);
    uint32_t r[4], g[4], b[4], a[4] = {255, 255, 255, 255};
    r[0] = expand(c0 >> 11, 5), g[0] = expand((c0 >> 5) & 63, 6), b[0] = expand(c0 & 31, 5);
    r[1] = expand(c1 >> 11, 5), g[1] = expand((c1 >> 5) & 63, 6), b[1] = expand(c1 & 31, 5);
    if (c0 > c1 || !dxt1)
    {
        r[2] = (2 * r[0] + r[1] + 1) / 3, g[2] = (2 * g[0] + g[1] + 1) / 3, b[2] = (2 * b[0] + b[1] + 1) / 3;
        r[3] = (r[0] + 2 * r[1] + 1) / 3, g[3] = (g[0] + 2 * g[1] + 1) / 3, b[3] = (b[0] + 2 * b[1] + 1) / 3;
    }
    else
    {
        r[2] = (r[0] + r[1] + 1) / 2, g[2] = (g[0] + g[1] + 1) / 2, b[2] = (b[0] + b[1] + 1) / 2;
        r[3] = g[3] = b[3] = 0;
        a[3] = 0;
    }
    const uint32_t bits = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                          uint32_t(block[7]) << 24;
    for (int i = 0; i < 16; ++i)
    {
        const uint32_t k = (bits >> (2 * i)) & 3;
        out[i] = pack(a[k], r[k], g[k], b[k]);
    }
}

void decodeAlphaBlock(const uint8_t* block, bool interpolated, uint32_t out[16])
{
    uint32_t alpha[16];
    if (!interpolated)
    {
        for (int i = 0; i < 16; ++i)
            alpha[i] = expand((block[i / 2] >> ((i & 1) * 4)) & 15, 4);
    }
    else
    {
        uint32_t v[8];
        v[0] = block[0];
        v[1] = block[1];
        if (v[0] > v[1])
            for (int i = 1; i < 7; ++i)
                v[i + 1] = ((7 - i) * v[0] + i * v[1] + 3) / 7;
        else
        {
            for (int i = 1; i < 5; ++i)
                v[i + 1] = ((5 - i) * v[0] + i * v[1] + 2) / 5;
            v[6] = 0;
            v[7] = 255;
        }
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i)
            bits |= uint64_t(block[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i)
            alpha[i] = v[(bits >> (3 * i)) & 7];
    }
    for (int i = 0; i < 16; ++i)
        out[i] = (out[i] & 0x00FFFFFF) | alpha[i] << 24;
}

uint32_t to565(uint32_t argb)
{
    return reduce((argb >> 16) & 255, 5) << 11 | reduce((argb >> 8) & 255, 6) << 5 | reduce(argb & 255, 5);
}

int distance2(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int s = 0; s < 24; s += 8)
    {
        const int x = int((a >> s) & 255) - int((b >> s) & 255);
        d += x * x;
    }
    return d;
}

// Encodes the colours of a block between the extremes of its bounding box.
// With `punchThrough` (DXT1) pixels of alpha below 128 become transparent.
void encodeColourBlock(const uint32_t px[16], bool punchThrough, uint8_t* block)
{
    bool transparent = false;
    uint32_t minR = 255, minG = 255, minB = 255, maxR = 0, maxG = 0, maxB = 0;
    for (int i = 0; i < 16; ++i)
    {
        if (punchThrough && (px[i] >> 24) < 128)
        {
            transparent = true;
            continue;
        }
        const uint32_t r = (px[i] >> 16) & 255, g = (px[i] >> 8) & 255, b = px[i] & 255;
        minR = std::min(minR, r), minG = std::min(minG, g), minB = std::min(minB, b);
        maxR = std::max(maxR, r), maxG = std::max(maxG, g), maxB = std::max(maxB, b);
    }
    if (minR > maxR)
        minR = maxR = minG = maxG = minB = maxB = 0;
    const uint32_t hi = pack(255, maxR, maxG, maxB);
    const uint32_t lo = pack(255, minR, minG, minB);
    uint32_t c0 = to565(hi), c1 = to565(lo);
    // Four-colour mode needs c0 > c1; transparent pixels need the three-colour mode.
    if (transparent ? c0 > c1 : c0 < c1)
        std::swap(c0, c1);
    const bool threeColour = c0 <= c1;
    uint8_t probe[8];
    store16(probe, c0);
    store16(probe + 2, c1);
    uint32_t palette[4];
    for (uint32_t k = 0; k < 4; ++k)
    {
        const uint32_t indices = k * 0x55555555u;
        for (int i = 0; i < 4; ++i)
            probe[4 + i] = uint8_t(indices >> (8 * i));
        uint32_t decoded[16];
        decodeColourBlock(probe, true, decoded);
        palette[k] = decoded[0];
    }
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i)
    {
        uint32_t best = 0;
        if (transparent && (px[i] >> 24) < 128)
            best = 3;
        else
        {
            int bestD = 1 << 30;
            for (uint32_t k = 0; k < (threeColour ? 3u : 4u); ++k)
            {
                const int d = distance2(px[i], palette[k]);
                if (d < bestD)
                    bestD = d, best = k;
            }
        }
        bits |= best << (2 * i);
    }
    store16(block, c0);
    store16(block + 2, c1);
    block[4] = uint8_t(bits), block[5] = uint8_t(bits >> 8), block[6] = uint8_t(bits >> 16),
    block[7] = uint8_t(bits >> 24);
}

void encodeAlphaBlock(const uint32_t px[16], bool interpolated, uint8_t* block)
{
    if (!interpolated)
    {
        for (int i = 0; i < 8; ++i)
            block[i] = uint8_t(reduce(px[2 * i] >> 24, 4) | reduce(px[2 * i + 1] >> 24, 4) << 4);
        return;
    }
    uint32_t lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i)
        lo = std::min(lo, px[i] >> 24), hi = std::max(hi, px[i] >> 24);
    uint32_t v[8];
    v[0] = hi, v[1] = lo;
    if (hi == lo)
    {
        for (int i = 2; i < 8; ++i)
            v[i] = hi;
    }
    else
        for (int i = 1; i < 7; ++i)
            v[i + 1] = ((7 - i) * v[0] + i * v[1] + 3) / 7;
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
    {
        uint32_t best = 0;
        int bestD = 1 << 30;
        for (uint32_t k = 0; k < 8; ++k)
        {
            const int d = std::abs(int(px[i] >> 24) - int(v[k]));
            if (d < bestD)
                bestD = d, best = k;
        }
        bits |= uint64_t(best) << (3 * i);
    }
    block[0] = uint8_t(hi);
    block[1] = uint8_t(lo);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(bits >> (8 * i));
}

bool isInterpolatedAlpha(uint32_t format)
{
    return format == FMT_DXT4 || format == FMT_DXT5;
}
}

const PixelFormatInfo* pixelFormatInfo(uint32_t format)
{
    for (const PixelFormatInfo& f : FORMATS)
        if (f.format == format)
            return &f;
    return nullptr;
}

bool isBlockFormat(uint32_t format)
{
    const PixelFormatInfo* f = pixelFormatInfo(format);
    return f && f->bytesPerBlock != 0;
}

bool isDepthFormat(uint32_t format)
{
    const PixelFormatInfo* f = pixelFormatInfo(format);
    return f && f->depth;
}

uint32_t rowPitch(uint32_t format, uint32_t width)
{
    const PixelFormatInfo* f = pixelFormatInfo(format);
    if (!f)
        return 0;
    if (f->bytesPerBlock)
        return std::max(1u, (width + 3) / 4) * f->bytesPerBlock;
    return width * f->bytesPerPixel;
}

uint32_t rowCount(uint32_t format, uint32_t height)
{
    return isBlockFormat(format) ? std::max(1u, (height + 3) / 4) : height;
}

size_t imageSize(uint32_t format, uint32_t width, uint32_t height)
{
    return size_t(rowPitch(format, width)) * rowCount(format, height);
}

bool decodeImage(uint32_t format, const uint8_t* src, uint32_t srcPitch, uint32_t width, uint32_t height,
                 uint32_t* argb)
{
    const PixelFormatInfo* f = pixelFormatInfo(format);
    if (!f || f->depth || f->floating)
        return false;
    if (f->bytesPerBlock)
    {
        const bool dxt1 = format == FMT_DXT1;
        for (uint32_t by = 0; by < (height + 3) / 4; ++by)
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx)
            {
                const uint8_t* block = src + by * srcPitch + bx * f->bytesPerBlock;
                uint32_t px[16];
                if (dxt1)
                    decodeColourBlock(block, true, px);
                else
                {
                    decodeColourBlock(block + 8, false, px);
                    decodeAlphaBlock(block, isInterpolatedAlpha(format), px);
                }
                for (uint32_t i = 0; i < 16; ++i)
                {
                    const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    if (x < width && y < height)
                        argb[y * width + x] = px[i];
                }
            }
        return true;
    }
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            argb[y * width + x] = decodePixel(format, src + y * srcPitch + x * f->bytesPerPixel);
    return true;
}

bool encodeImage(uint32_t format, const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* dst,
                 uint32_t dstPitch)
{
    const PixelFormatInfo* f = pixelFormatInfo(format);
    if (!f || f->depth || f->floating)
        return false;
    if (f->bytesPerBlock)
    {
        for (uint32_t by = 0; by < (height + 3) / 4; ++by)
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx)
            {
                uint32_t px[16];
                for (uint32_t i = 0; i < 16; ++i)
                {
                    // Pixels beyond the edge repeat the last row and column.
                    const uint32_t x = std::min(bx * 4 + i % 4, width - 1), y = std::min(by * 4 + i / 4, height - 1);
                    px[i] = argb[y * width + x];
                }
                uint8_t* block = dst + by * dstPitch + bx * f->bytesPerBlock;
                if (format == FMT_DXT1)
                    encodeColourBlock(px, true, block);
                else
                {
                    encodeAlphaBlock(px, isInterpolatedAlpha(format), block);
                    encodeColourBlock(px, false, block + 8);
                }
            }
        return true;
    }
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            encodePixel(format, argb[y * width + x], dst + y * dstPitch + x * f->bytesPerPixel);
    return true;
}

bool convertImage(uint32_t srcFormat, const uint8_t* src, uint32_t srcPitch, uint32_t dstFormat, uint8_t* dst,
                  uint32_t dstPitch, uint32_t width, uint32_t height)
{
    if (srcFormat == dstFormat)
    {
        const uint32_t bytes = rowPitch(srcFormat, width);
        for (uint32_t r = 0; r < rowCount(srcFormat, height); ++r)
            std::memcpy(dst + r * dstPitch, src + r * srcPitch, bytes);
        return bytes != 0;
    }
    std::vector<uint32_t> argb(size_t(width) * height);
    return decodeImage(srcFormat, src, srcPitch, width, height, argb.data()) &&
           encodeImage(dstFormat, argb.data(), width, height, dst, dstPitch);
}

std::vector<uint32_t> boxFilterHalf(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height)
{
    const uint32_t w = std::max(1u, width / 2), h = std::max(1u, height / 2);
    std::vector<uint32_t> out(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint32_t x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
            const uint32_t y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
            const uint32_t p[4] = {argb[y0 * width + x0], argb[y0 * width + x1], argb[y1 * width + x0],
                                   argb[y1 * width + x1]};
            uint32_t result = 0;
            for (int s = 0; s < 32; s += 8)
            {
                uint32_t sum = 2;
                for (uint32_t v : p)
                    sum += (v >> s) & 255;
                result |= (sum / 4) << s;
            }
            out[size_t(y) * w + x] = result;
        }
    return out;
}

std::vector<uint32_t> resampleImage(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height,
                                    uint32_t newWidth, uint32_t newHeight, bool linear)
{
    std::vector<uint32_t> out(size_t(newWidth) * newHeight);
    for (uint32_t y = 0; y < newHeight; ++y)
        for (uint32_t x = 0; x < newWidth; ++x)
        {
            const float fx = (x + 0.5f) * width / newWidth - 0.5f, fy = (y + 0.5f) * height / newHeight - 0.5f;
            if (!linear)
            {
                const uint32_t sx = std::min(width - 1, uint32_t(std::max(0.0f, fx + 0.5f)));
                const uint32_t sy = std::min(height - 1, uint32_t(std::max(0.0f, fy + 0.5f)));
                out[size_t(y) * newWidth + x] = argb[size_t(sy) * width + sx];
                continue;
            }
            const float cx = std::clamp(fx, 0.0f, float(width - 1)), cy = std::clamp(fy, 0.0f, float(height - 1));
            const uint32_t x0 = uint32_t(cx), y0 = uint32_t(cy);
            const uint32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
            const float tx = cx - x0, ty = cy - y0;
            uint32_t result = 0;
            for (int s = 0; s < 32; s += 8)
            {
                auto c = [&](uint32_t xx, uint32_t yy) { return float((argb[size_t(yy) * width + xx] >> s) & 255); };
                const float top = c(x0, y0) * (1 - tx) + c(x1, y0) * tx;
                const float bottom = c(x0, y1) * (1 - tx) + c(x1, y1) * tx;
                result |= uint32_t(top * (1 - ty) + bottom * ty + 0.5f) << s;
            }
            out[size_t(y) * newWidth + x] = result;
        }
    return out;
}
}
