/*
 * Converts dialog texts between the encodings and mnemonic notations in use: bytes to UTF-8, and
 * '&' marks to GTK's '_' marks and back. The functions keep no state and build a new string.
 * toUtf8 decides sequence by sequence, so one text may mix UTF-8 and Windows-1252. The mnemonic
 * functions work on single bytes, which is sound for UTF-8 because '&' and '_' do not occur inside
 * a longer sequence.
 */
#include "platform/dialogs/DialogText.h"

#include <cstdint>

namespace dialogs
{
namespace
{
// Windows-1252 from 0x80 to 0x9F; the five unassigned bytes keep their C1 code points, as Windows maps them.
constexpr uint16_t CP1252_HIGH[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes one to three bytes, enough for code points up to 0xFFFF, which covers the table and the
// single bytes passed in. 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80)
        out += char(c);
    else if (c < 0x800)
    {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    }
    else
    {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at `s`, or 0 when there is none.
size_t sequenceLength(const unsigned char* s)
{
    const unsigned char b = s[0];
    auto tail = [&](size_t i) { return (s[i] & 0xC0) == 0x80; };
    if (b < 0x80)
        return 1;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (b >= 0xC2 && b <= 0xDF)
        return tail(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF)
    {
        // No overlong forms (E0 80..9F) and no surrogates (ED A0..BF).
        if (!tail(1) || !tail(2) || (b == 0xE0 && s[1] < 0xA0) || (b == 0xED && s[1] > 0x9F))
            return 0;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4)
    {
        // F0 needs at least 90 next, or the form would be overlong, and F4 at most 8F, as Unicode
        // ends at U+10FFFF.
        if (!tail(1) || !tail(2) || !tail(3) || (b == 0xF0 && s[1] < 0x90) || (b == 0xF4 && s[1] > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}
}

std::string toUtf8(const char* text)
{
    std::string out;
    if (!text)
        return out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s)
    {
        // A zero byte ends the text, so a sequence cut short by it fails its tail test.
        if (const size_t n = sequenceLength(s))
        {
            out.append(reinterpret_cast<const char*>(s), n);
            s += n;
        }
        else
        {
            // Bytes from 0xA0 up have the same number in Windows-1252 and Unicode. A lone E4
            // becomes C3 A4, while 80 goes through the table to the euro sign.
            appendUtf8(out, *s >= 0x80 && *s < 0xA0 ? CP1252_HIGH[*s - 0x80] : *s);
            ++s;
        }
    }
    return out;
}

// "&Save_as && exit" becomes "_Save__as & exit". A single '&' at the very end marks no character
// and is dropped.
std::string mnemonicToGtk(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '&')
        {
            if (i + 1 < text.size() && text[i + 1] == '&')
            {
                out += '&';
                ++i;
            }
            else if (i + 1 < text.size())
                out += '_';
        }
        else if (text[i] == '_')
            out += "__";
        else
            out += text[i];
    }
    return out;
}

// The mirror image: "__" becomes '_', a single '_' becomes '&', and a literal '&' is doubled so
// that it does not turn into a mark. A single '_' at the end is dropped.
std::string mnemonicFromGtk(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '_')
        {
            if (i + 1 < text.size() && text[i + 1] == '_')
            {
                out += '_';
                ++i;
            }
            else if (i + 1 < text.size())
                out += '&';
        }
        else if (text[i] == '&')
            out += "&&";
        else
            out += text[i];
    }
    return out;
}

std::string plainToMnemonic(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

// Drops the marks and keeps the characters they stand before: "&Cut && paste" becomes "Cut &
// paste".
std::string mnemonicToPlain(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '&')
            out += text[i];
        else if (i + 1 < text.size() && text[i + 1] == '&')
        {
            out += '&';
            ++i;
        }
    }
    return out;
}
}
