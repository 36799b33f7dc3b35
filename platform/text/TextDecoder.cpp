/*
 * Decodes characters beyond ASCII: the lead byte gives the length, the first bits and the lowest
 * value allowed, and the continuation bytes supply the rest. If a check fails, only the lead byte
 * is consumed, as Windows-1252, and decoding resumes at the byte after it.
 */
#include "platform/text/TextDecoder.h"

namespace text
{
namespace
{
// Windows-1252 0x80..0x9F; the rest of the code page is Latin-1.
constexpr uint16_t HIGH_CONTROLS[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool continuation(const char* p, const char* end)
{
    return p < end && (uint8_t(*p) & 0xC0) == 0x80;
}
}

uint32_t windows1252ToUnicode(uint8_t byte)
{
    return byte >= 0x80 && byte < 0xA0 ? HIGH_CONTROLS[byte - 0x80] : byte;
}

uint32_t nextCodePointBeyondAscii(const char*& p, const char* end)
{
    const uint8_t lead = uint8_t(*p);
    int length = 0;
    uint32_t c = 0, lowest = 0;
    if ((lead & 0xE0) == 0xC0)
        length = 2, c = lead & 0x1F, lowest = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, c = lead & 0x0F, lowest = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, c = lead & 0x07, lowest = 0x10000;
    // Checked before the loop, which reads p[i] even when it is no continuation byte.
    if (length > 0 && end - p >= length)
    {
        bool wellFormed = true;
        for (int i = 1; i < length && wellFormed; ++i)
        {
            wellFormed = continuation(p + i, end);
            // Each byte adds six bits: C3 BC gives 0x03 << 6 | 0x3C = 0xFC.
            c = c << 6 | (uint8_t(p[i]) & 0x3F);
        }
        // `lowest` rejects overlong forms, such as C0 80 for 0.
        if (wellFormed && c >= lowest && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF))
        {
            p += length;
            return c;
        }
    }
    ++p;
    return windows1252ToUnicode(lead);
}
}
