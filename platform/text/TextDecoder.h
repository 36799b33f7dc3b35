#pragma once

#include <cstdint>

// Reading the program's 8-bit texts: UTF-8 where the bytes form UTF-8, and
// Windows-1252 (the code page texts written on Windows use) for every byte
// that does not, so "M\xFCnchen" and "München" read the same.
namespace text
{
// The Unicode character of a Windows-1252 byte; the five bytes the code
// page leaves undefined map to the C1 control of the same number.
uint32_t windows1252ToUnicode(uint8_t byte);

// The character of a byte from 0x80 on at `p`, and `p` moved past it.
uint32_t nextCodePointBeyondAscii(const char*& p, const char* end);

// The character at `p` (which must be before `end`), and `p` moved past it:
// a well-formed UTF-8 sequence (shortest form, no surrogates, at most
// U+10FFFF) gives its character, any other byte its Windows-1252 one.
inline uint32_t nextCodePoint(const char*& p, const char* end)
{
    const uint8_t byte = uint8_t(*p);
    if (byte < 0x80)
    {
        ++p;
        return byte;
    }
    return nextCodePointBeyondAscii(p, end);
}
}
