#include "platform/gfx/DdsFile.h"

#include "platform/gfx/PixelFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gfx
{
namespace
{
constexpr size_t HEADER_SIZE = 4 + 124;      // magic and header
constexpr uint32_t MAX_SIDE = 16384;

// Header flags and pixel-format flags.
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;

uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Masks
{
    uint32_t bits, r, g, b, a;
};

// The layer's format with exactly these masks, or FMT_UNKNOWN.
uint32_t formatOfMasks(const Masks& m, bool alpha, bool luminance)
{
    struct Known
    {
        uint32_t bits, r, g, b, a, format;
    } const KNOWN[] = {
        {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, FMT_A8R8G8B8},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, FMT_X8R8G8B8},
        {16, 0xF800, 0x7E0, 0x1F, 0, FMT_R5G6B5},
        {16, 0x7C00, 0x3E0, 0x1F, 0x8000, FMT_A1R5G5B5},
        {16, 0x7C00, 0x3E0, 0x1F, 0, FMT_X1R5G5B5},
        {16, 0xF00, 0xF0, 0xF, 0xF000, FMT_A4R4G4B4},
    };
    if (luminance)
    {
        if (m.bits == 8 && m.r == 0xFF && !alpha)
            return FMT_L8;
        if (m.bits == 16 && m.r == 0xFF && alpha && m.a == 0xFF00)
            return FMT_A8L8;
        return FMT_UNKNOWN;
    }
    const uint32_t a = alpha ? m.a : 0;
    for (const Known& k : KNOWN)
        if (k.bits == m.bits && k.r == m.r && k.g == m.g && k.b == m.b && k.a == a)
            return k.format;
    return FMT_UNKNOWN;
}

// One channel of a pixel value scaled to 8 bits; `fallback` when the mask is empty.
uint32_t extract(uint32_t value, uint32_t mask, uint32_t fallback)
{
    if (!mask)
        return fallback;
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    return uint32_t((uint64_t((value & mask) >> shift) * 255 + max / 2) / max);
}

// Converts rows of any mask layout to A8R8G8B8.
std::vector<uint8_t> convertMasked(const uint8_t* src, uint32_t width, uint32_t height, const Masks& m, bool alpha,
                                   bool luminance)
{
    const uint32_t bytes = m.bits / 8;
    std::vector<uint8_t> out(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; ++i)
    {
        uint32_t v = 0;
        for (uint32_t k = 0; k < bytes; ++k)
            v |= uint32_t(src[i * bytes + k]) << (8 * k);
        const uint32_t a = alpha ? extract(v, m.a, 255) : 255;
        uint32_t r = extract(v, m.r, 0), g = extract(v, m.g, 0), b = extract(v, m.b, 0);
        if (luminance)
            g = b = r;
        out[i * 4 + 0] = uint8_t(b);
        out[i * 4 + 1] = uint8_t(g);
        out[i * 4 + 2] = uint8_t(r);
        out[i * 4 + 3] = uint8_t(a);
    }
    return out;
}

struct Header
{
    uint32_t flags, height, width, depth, mipCount;
    uint32_t pfFlags, fourCC;
    Masks masks;
};

bool parseHeader(const uint8_t* data, size_t size, Header* h, std::string* error)
{
    if (!data || size < HEADER_SIZE || std::memcmp(data, "DDS ", 4) != 0)
    {
        *error = "not a DDS file";
        return false;
    }
    const uint8_t* p = data + 4;
    if (load32(p) != 124 || load32(p + 72) != 32)
    {
        *error = "damaged DDS header";
        return false;
    }
    h->flags = load32(p + 4);
    h->height = load32(p + 8);
    h->width = load32(p + 12);
    h->depth = load32(p + 20);
    h->mipCount = load32(p + 24);
    h->pfFlags = load32(p + 76);
    h->fourCC = load32(p + 80);
    h->masks = {load32(p + 84), load32(p + 88), load32(p + 92), load32(p + 96), load32(p + 100)};
    if (h->width == 0 || h->height == 0 || h->width > MAX_SIDE || h->height > MAX_SIDE)
    {
        *error = "DDS image size out of range";
        return false;
    }
    return true;
}
}

bool readDdsHeader(const uint8_t* data, size_t size, DdsImage* out, std::string* error)
{
    Header h{};
    if (!parseHeader(data, size, &h, error))
        return false;
    DdsImage image;
    image.width = h.width;
    image.height = h.height;
    uint32_t chain = 1;
    for (uint32_t m = std::max(h.width, h.height); m > 1; m /= 2)
        ++chain;
    image.fileLevels = (h.flags & DDSD_MIPMAPCOUNT) && h.mipCount > 0 ? std::min(h.mipCount, chain) : 1;
    const bool alpha = (h.pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0;
    if (h.pfFlags & DDPF_FOURCC)
    {
        switch (h.fourCC)
        {
        case FMT_DXT1:
        case FMT_DXT2:
        case FMT_DXT3:
        case FMT_DXT4:
        case FMT_DXT5: image.format = h.fourCC; break;
        default: *error = "unsupported DDS pixel format"; return false;
        }
        image.hasAlpha = h.fourCC != FMT_DXT1 || alpha;
    }
    else if (h.pfFlags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA))
    {
        const Masks& m = h.masks;
        if (m.bits != 8 && m.bits != 16 && m.bits != 24 && m.bits != 32)
        {
            *error = "unsupported DDS pixel format";
            return false;
        }
        if ((h.pfFlags & DDPF_ALPHA) && !(h.pfFlags & (DDPF_RGB | DDPF_LUMINANCE)))
            image.format = m.bits == 8 && m.a == 0xFF ? uint32_t(FMT_A8) : uint32_t(FMT_UNKNOWN);
        else
            image.format = formatOfMasks(m, alpha, (h.pfFlags & DDPF_LUMINANCE) != 0);
        // Layouts the layer has no format for are converted to A8R8G8B8.
        if (image.format == FMT_UNKNOWN)
            image.format = FMT_A8R8G8B8;
        image.hasAlpha = alpha;
    }
    else
    {
        *error = "unsupported DDS pixel format";
        return false;
    }
    *out = std::move(image);
    return true;
}

bool readDds(const uint8_t* data, size_t size, DdsImage* out, std::string* error)
{
    DdsImage image;
    if (!readDdsHeader(data, size, &image, error))
        return false;
    Header h{};
    parseHeader(data, size, &h, error);
    const bool compressed = (h.pfFlags & DDPF_FOURCC) != 0;
    const bool converted = !compressed && formatOfMasks(h.masks, (h.pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0,
                                                        (h.pfFlags & DDPF_LUMINANCE) != 0) == FMT_UNKNOWN &&
                           !(image.format == FMT_A8 && !(h.pfFlags & (DDPF_RGB | DDPF_LUMINANCE)));
    size_t offset = HEADER_SIZE;
    for (uint32_t level = 0; level < image.fileLevels; ++level)
    {
        const uint32_t w = std::max(1u, image.width >> level), hgt = std::max(1u, image.height >> level);
        const uint64_t bytes = compressed ? uint64_t(imageSize(image.format, w, hgt))
                                          : uint64_t(w) * hgt * (h.masks.bits / 8);
        if (bytes > size - offset)
        {
            // A file cut short keeps the levels it holds whole; without the top one it is unusable.
            if (level == 0)
            {
                *error = "DDS file is truncated";
                return false;
            }
            break;
        }
        const uint8_t* src = data + offset;
        if (converted)
            image.levels.push_back(convertMasked(src, w, hgt, h.masks, (h.pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0,
                                                 (h.pfFlags & DDPF_LUMINANCE) != 0));
        else
            image.levels.emplace_back(src, src + bytes);
        offset += size_t(bytes);
    }
    *out = std::move(image);
    return true;
}
}
