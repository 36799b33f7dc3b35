#include "render/FormatRequirement.h"

#include "foundation/Report.h"

#include <algorithm>

namespace
{
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t S8 = channel(8, 0, 1);    // signed 8 bits
constexpr uint32_t S5 = channel(5, 0, 1);
constexpr uint32_t S10 = channel(10, 0, 1);
constexpr uint32_t S16 = channel(16, 0, 1);
constexpr uint32_t F16 = channel(16, 0, 2);  // float
constexpr uint32_t F24 = channel(24, 0, 2);
constexpr uint32_t F32 = channel(32, 0, 2);
constexpr uint32_t M4 = channel(8, 2, 0);    // the digits of the multi-element names
constexpr uint32_t M2 = channel(16, 1, 2);
constexpr uint32_t M1 = channel(32, 0, 2);

// The vendor multi-element formats carry their element layout in the
// name; their codes are the digits of the name.
#define MET(a, b, c, d, A, B, C, D) \
    {fourCC(#a[0], #b[0], #c[0], #d[0]), "MET_" #a "_" #b "_" #c "_" #d "_NV", {A, B, C, D}, 128, 0xC}

const FormatDescription TABLE[] = {
    {20, "R8G8B8", {0, 8, 8, 8}, 24, 0},
    {21, "A8R8G8B8", {8, 8, 8, 8}, 32, 0x1},
    {22, "X8R8G8B8", {0, 8, 8, 8}, 32, 0x1},
    {23, "R5G6B5", {0, 5, 6, 5}, 16, 0x1},
    {24, "X1R5G5B5", {0, 5, 5, 5}, 16, 0x1},
    {25, "A1R5G5B5", {1, 5, 5, 5}, 16, 0x1},
    {26, "A4R4G4B4", {4, 4, 4, 4}, 16, 0},
    {27, "R3G3B2", {0, 3, 3, 2}, 8, 0},
    {28, "A8", {8, 0, 0, 0}, 8, 0},
    {29, "A8R3G3B2", {8, 3, 3, 2}, 16, 0},
    {30, "X4R4G4B4", {0, 4, 4, 4}, 16, 0},
    {31, "A2B10G10R10", {2, 10, 10, 10}, 32, 0x10},
    {32, "A8B8G8R8", {8, 8, 8, 8}, 32, 0x10},
    {33, "X8B8G8R8", {0, 8, 8, 8}, 32, 0x10},
    {34, "G16R16", {0, 16, 16, 0}, 32, 0x10},
    {35, "A2R10G10B10", {2, 10, 10, 10}, 32, 0x1},
    {36, "A16B16G16R16", {16, 16, 16, 16}, 64, 0x10},
    {40, "A8P8", {8, 8, 8, 8}, 16, 0xA0},
    {41, "P8", {0, 8, 8, 8}, 8, 0xA0},
    {50, "L8", {0, 8, 0, 0}, 8, 0},
    {51, "A8L8", {8, 8, 0, 0}, 16, 0},
    {52, "A4L4", {4, 4, 0, 0}, 8, 0},
    {60, "V8U8", {0, 0, S8, S8}, 16, 0},
    {61, "L6V5U5", {0, 6, S5, S5}, 16, 0},
    {62, "X8L8V8U8", {0, 8, S8, S8}, 32, 0},
    {63, "Q8W8V8U8", {S8, S8, S8, S8}, 32, 0},
    {64, "V16U16", {0, 0, S16, S16}, 32, 0},
    {67, "A2W10V10U10", {2, S10, S10, S10}, 32, 0},
    {fourCC('U', 'Y', 'V', 'Y'), "UYVY", {0, 8, 8, 8}, 16, 0x220},
    {fourCC('R', 'G', 'B', 'G'), "R8G8_B8G8", {0, 8, 8, 8}, 16, 0x420},
    {fourCC('Y', 'U', 'Y', '2'), "YUY2", {0, 8, 8, 8}, 16, 0x220},
    {fourCC('G', 'R', 'G', 'B'), "G8R8_G8B8", {0, 8, 8, 8}, 16, 0x420},
    {fourCC('D', 'X', 'T', '1'), "DXT1", {1, 5, 6, 5}, 4, 0x20},
    {fourCC('D', 'X', 'T', '2'), "DXT2", {4, 5, 6, 5}, 8, 0x820},
    {fourCC('D', 'X', 'T', '3'), "DXT3", {4, 5, 6, 5}, 8, 0x20},
    {fourCC('D', 'X', 'T', '4'), "DXT4", {8, 5, 6, 5}, 8, 0x860},
    {fourCC('D', 'X', 'T', '5'), "DXT5", {8, 5, 6, 5}, 8, 0x60},
    {70, "D16_LOCKABLE", {0, 16, 0, 0}, 16, 0x2},
    {71, "D32", {0, 32, 0, 0}, 32, 0x6},
    {73, "D15S1", {1, 15, 0, 0}, 16, 0x6},
    {75, "D24S8", {8, 24, 0, 0}, 32, 0x6},
    {77, "D24X8", {0, 24, 0, 0}, 32, 0x6},
    {79, "D24X4S4", {4, 24, 0, 0}, 32, 0x6},
    {80, "D16", {0, 16, 0, 0}, 16, 0x6},
    {82, "D32F_LOCKABLE", {0, F32, 0, 0}, 32, 0x2},
    {83, "D24FS8", {8, F24, 0, 0}, 32, 0x6},
    {81, "L16", {0, 16, 0, 0}, 16, 0},
    {110, "Q16W16V16U16", {S16, S16, S16, S16}, 64, 0},
    {fourCC('M', 'E', 'T', '1'), "MULTI2_ARGB8", {channel(8, 2, 0), channel(8, 2, 0), 0, 0}, 64, 0xC},
    MET(4, 4, 4, 4, M4, M4, M4, M4),
    MET(4, 4, 4, 2, M4, M4, M4, M2),
    MET(4, 4, 4, 1, M4, M4, M4, M1),
    MET(4, 4, 2, 2, M4, M4, M2, M2),
    MET(4, 4, 2, 1, M4, M4, M2, M1),
    MET(4, 4, 1, 1, M4, M4, M1, M1),
    MET(4, 2, 2, 2, M4, M2, M2, M2),
    MET(4, 2, 2, 1, M4, M2, M2, M1),
    MET(4, 2, 1, 1, M4, M2, M1, M1),
    MET(4, 1, 1, 1, M4, M1, M1, M1),
    MET(2, 2, 2, 2, M2, M2, M2, M2),
    MET(2, 2, 2, 1, M2, M2, M2, M1),
    MET(2, 2, 1, 1, M2, M2, M1, M1),
    MET(2, 1, 1, 1, M2, M1, M1, M1),
    MET(1, 1, 1, 1, M1, M1, M1, M1),
    {111, "R16F", {0, F16, 0, 0}, 16, 0x10},
    {112, "G16R16F", {0, F16, F16, 0}, 32, 0x10},
    {113, "A16B16G16R16F", {F16, F16, F16, F16}, 64, 0x10},
    {114, "R32F", {0, F32, 0, 0}, 32, 0x10},
    {115, "G32R32F", {0, F32, F32, 0}, 64, 0x10},
    {116, "A32B32G32R32F", {F32, F32, F32, F32}, 128, 0x10},
    {117, "CxV8U8", {0, S8, S8, S8}, 16, 0x120},
};
#undef MET
}

const FormatDescription* formatTable()
{
    return TABLE;
}

size_t formatTableSize()
{
    return sizeof TABLE / sizeof TABLE[0];
}

const FormatDescription* findFormatDescription(uint32_t format)
{
    for (const FormatDescription& d : TABLE)
        if (d.format == format)
            return &d;
    return nullptr;
}

int32_t FormatRequirement::score(const FormatDescription& candidate) const
{
    if ((candidate.flags & requiredFlags) != requiredFlags || (candidate.flags & ~allowedFlags) != 0)
        return -1;
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t c = candidate.channels[i];
        const uint32_t lo = minimum[i], hi = maximum[i];
        if (channelKind(c) < channelKind(lo) || channelShift(c) < channelShift(lo) || channelBits(c) < channelBits(lo))
            return -1;
        if (channelKind(c) > channelKind(hi) || channelShift(c) > channelShift(hi) || channelBits(c) > channelBits(hi))
            return -1;
    }
    int32_t s = 0;
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t c = candidate.channels[i], p = preferred[i];
        const uint32_t bits = std::min(channelBits(c), channelBits(p));
        const uint32_t shift = std::min(channelShift(c), channelShift(p));
        s += int32_t(bits << shift);
    }
    s *= 8;
    for (int i = 0; i < 4; ++i)
        s += (channelKind(candidate.channels[i]) == 2) == (channelKind(preferred[i]) == 2) ? 1 : 0;
    s *= 8;
    for (int i = 0; i < 4; ++i)
        s += (channelKind(candidate.channels[i]) == 1) == (channelKind(preferred[i]) == 1) ? 1 : 0;
    int32_t result = (s + 1) * 32 - candidate.bitsPerPixel / 4;
    reportAssert(m_preferredFlags.size() <= 12 && "duplicated preference flags?");
    for (size_t i = 0; i < m_preferredFlags.size() && i < 12; ++i)
    {
        const uint32_t want = m_preferredFlags[i];
        bool met;
        if (want & 0x80000000u)
            met = (candidate.flags & ~want) != ~want;  // lacks a bit of the complemented flag
        else
            met = (candidate.flags & want) == want;
        result = result * 2 + (met ? 1 : 0);
    }
    return result;
}

const FormatDescription* FormatRequirement::chooseBest(const std::vector<const FormatDescription*>& list) const
{
    const FormatDescription* best = nullptr;
    int32_t bestScore = -1;
    for (const FormatDescription* candidate : list)
    {
        if (!candidate)
            continue;
        const int32_t s = score(*candidate);
        if (s > bestScore)
            best = candidate, bestScore = s;
    }
    return best;
}

void FormatRequirement::allowButAvoid(uint32_t flag)
{
    allowedFlags |= flag;
    m_preferredFlags.push_back(~flag);
}
