#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// Builders of LWO2 bytes for test fixtures: each returns the big-endian
// bytes of one field, so a fixture reads as the file's layout, e.g.
// chunk("PNTS", f4(0) + f4(1) + f4(2)).
namespace lwo
{
inline std::string u1(uint8_t v)
{
    return std::string(1, char(v));
}

inline std::string u2(uint16_t v)
{
    return {char(v >> 8), char(v)};
}

inline std::string u4(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

inline std::string f4(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return u4(bits);
}

// Two bytes below 0xFF00, four bytes (0xFF and 24 bits) from there on or
// when `wide` asks for them.
inline std::string vx(uint32_t v, bool wide = false)
{
    if (!wide && v < 0xFF00)
        return u2(uint16_t(v));
    return u4(0xFF000000u | v);
}

// NUL-terminated, padded to an even length.
inline std::string s0(const std::string& s)
{
    std::string out = s + '\0';
    if (out.size() & 1)
        out += '\0';
    return out;
}

inline std::string chunk(const std::string& id, const std::string& body)
{
    std::string out = id + u4(uint32_t(body.size())) + body;
    if (body.size() & 1)
        out += '\0';
    return out;
}

inline std::string sub(const std::string& id, const std::string& body)
{
    std::string out = id + u2(uint16_t(body.size())) + body;
    if (body.size() & 1)
        out += '\0';
    return out;
}

inline std::string form(const std::string& chunks)
{
    return "FORM" + u4(uint32_t(chunks.size() + 4)) + "LWO2" + chunks;
}

inline std::string vec(float x, float y, float z)
{
    return f4(x) + f4(y) + f4(z);
}

// A quad over points a, b, c and d.
inline std::string quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return u2(4) + vx(a) + vx(b) + vx(c) + vx(d);
}

// The corners of a unit square in the z = 0 plane.
inline std::string squarePoints()
{
    return chunk("PNTS", vec(0, 0, 0) + vec(1, 0, 0) + vec(1, 1, 0) + vec(0, 1, 0));
}
}
