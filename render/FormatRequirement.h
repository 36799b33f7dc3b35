#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Surface formats described once, and chosen by scoring against a
// requirement. A channel descriptor packs `bits` (bits 0-7), `shift` (bits
// 8-15: the channel's size is bits << shift) and `kind` (bits 16-31:
// 0 unsigned, 1 signed, 2 floating point).
constexpr uint32_t channel(uint32_t bits, uint32_t shift = 0, uint32_t kind = 0)
{
    return bits | shift << 8 | kind << 16;
}
constexpr uint32_t channelBits(uint32_t c) { return c & 0xFF; }
constexpr uint32_t channelShift(uint32_t c) { return (c >> 8) & 0xFF; }
constexpr uint32_t channelKind(uint32_t c) { return c >> 16; }

// Format property flags.
enum : uint32_t
{
    FORMAT_DISPLAY = 0x1,          // usable as a display and back-buffer format
    FORMAT_DEPTH = 0x2,
    FORMAT_DEPTH_UNLOCKABLE = 0x4,
    FORMAT_MULTI_ELEMENT = 0x8,
    FORMAT_NEWER_SET = 0x10,       // ABGR orders, 16-bit integer and float formats
    FORMAT_NOT_PLAIN = 0x20,       // palette, YUV, block-compressed
    FORMAT_INTERPOLATED_ALPHA = 0x40,
    FORMAT_PALETTE = 0x80,
    FORMAT_CXV8U8 = 0x100,
    FORMAT_YUV = 0x200,
    FORMAT_RGB_PAIRS = 0x400,
    FORMAT_PREMULTIPLIED = 0x800,
};

struct FormatDescription
{
    uint32_t format;        // the device's format code
    const char* name;       // without a prefix: "A8R8G8B8"
    uint32_t channels[4];   // alpha, red, green, blue; for depth formats stencil, depth, -, -
    int32_t bitsPerPixel;
    uint32_t flags;
};

// The table of every format the program knows, in its fixed order.
const FormatDescription* formatTable();
size_t formatTableSize();
// The row of a format code, or null.
const FormatDescription* findFormatDescription(uint32_t format);

class FormatRequirement
{
public:
    uint32_t minimum[4] = {};
    uint32_t preferred[4] = {};
    uint32_t maximum[4] = {};
    uint32_t requiredFlags = 0;
    uint32_t allowedFlags = 0;
    std::vector<uint32_t> m_preferredFlags;  // most important first; a complemented flag asks for its absence

    // The candidate's score, or -1 when it is unusable.
    int32_t score(const FormatDescription& candidate) const;
    // The best candidate (the first of equal scores), or null.
    const FormatDescription* chooseBest(const std::vector<const FormatDescription*>& list) const;
    // Allows the flag but prefers formats without it.
    void allowButAvoid(uint32_t flag);
};
