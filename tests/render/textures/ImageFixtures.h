#pragma once

#include "TestSupport.h"

#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// Fixtures made by an independent decoder (tests/data/images/make_fixtures.py)
// and their expected pixels as PAM files.

inline std::string imagePath(const std::string& name)
{
    return std::string(GLIM_TEST_DATA_DIR) + "/images/" + name;
}

inline std::string imageFixture(const std::string& name)
{
    return readWholeFile(imagePath(name));
}

// Test names from the fixture's file name.
inline std::string fixtureTestName(const char* file)
{
    std::string name = file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Expected pixels: `depth` bytes per pixel (1 grey, 3 RGB, 4 RGBA), top row
// first. Empty `pixels` when the file is missing or malformed.
struct Pam
{
    int width = 0, height = 0, depth = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* at(int x, int y) const { return pixels.data() + (static_cast<size_t>(y) * width + x) * depth; }

    // The pixel as alpha, red, green, blue packed from the high byte down;
    // alpha is 255 unless the PAM carries it.
    uint32_t argb(int x, int y) const
    {
        const uint8_t* p = at(x, y);
        if (depth == 1)
            return 0xFF000000u | p[0] * 0x010101u;
        const uint32_t alpha = depth == 4 ? p[3] : 255;
        return alpha << 24 | p[0] << 16 | p[1] << 8 | p[2];
    }
};

inline Pam readPam(const std::string& name)
{
    Pam pam;
    const std::string text = imageFixture(name);
    const size_t end = text.find("ENDHDR\n");
    if (text.compare(0, 3, "P7\n") != 0 || end == std::string::npos)
        return pam;
    std::istringstream header(text.substr(3, end - 3));
    std::string key;
    while (header >> key)
    {
        if (key == "WIDTH")
            header >> pam.width;
        else if (key == "HEIGHT")
            header >> pam.height;
        else if (key == "DEPTH")
            header >> pam.depth;
        else
            header >> key;
    }
    const size_t start = end + 7;
    if (text.size() - start != static_cast<size_t>(pam.width) * pam.height * pam.depth)
        return pam;
    pam.pixels.assign(text.begin() + static_cast<ptrdiff_t>(start), text.end());
    return pam;
}

// Little-endian fields for files built by the tests.
inline void putU16(std::string& s, size_t at, unsigned v)
{
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}

inline void putU32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

// Damaged copies of a file: cut at several lengths, and with bytes
// overwritten by a fixed pseudo-random sequence.
inline std::vector<std::string> damagedCopies(const std::string& file)
{
    std::vector<std::string> copies;
    for (size_t cut : {size_t(0), size_t(1), size_t(17), size_t(18), size_t(54), size_t(100), size_t(128),
                       size_t(300), file.size() / 2, file.size() - 1})
        if (cut < file.size())
            copies.push_back(file.substr(0, cut));
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int copy = 0; copy < 60; ++copy)
    {
        std::string damaged = file;
        const int changes = 1 + copy % 8;
        for (int i = 0; i < changes; ++i)
        {
            // Headers matter most: half of the changes hit the first 128 bytes.
            const size_t range = i % 2 ? damaged.size() : std::min<size_t>(damaged.size(), 128);
            damaged[next() % range] = static_cast<char>(next() >> 24);
        }
        copies.push_back(damaged);
    }
    return copies;
}
