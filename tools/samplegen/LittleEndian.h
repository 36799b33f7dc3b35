#pragma once

#include <cstdint>
#include <string>

// Appends little-endian numbers, as the RIFF and BMP headers store them.
namespace LittleEndian
{
inline void put16(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
}
