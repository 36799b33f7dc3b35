#pragma once

// The generated object of the LWO2 benchmarks: 1000 × 1000 quads
// (1 002 001 points, every index a 4-byte VX, one TXUV map, surface tags, a surface showing an image through the map;
// about 47 MB), written once to a temporary folder, and the process's peak
// resident memory.
#include "../LwoBytes.h"
#include "TestSupport.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace lwobench
{
constexpr uint32_t GRID = 1000;

inline std::string gridObject()
{
    using namespace lwo;
    constexpr uint32_t side = GRID + 1;
    std::string points, uvs, polygons = "FACE", tags = "SURF";
    points.reserve(size_t(side) * side * 12);
    uvs.reserve(size_t(side) * side * 12 + 16);
    polygons.reserve(size_t(GRID) * GRID * 18 + 4);
    tags.reserve(size_t(GRID) * GRID * 6 + 4);
    uvs = "TXUV" + u2(2) + s0("uv");
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
        {
            points += vec(float(x), float(y), 0.0f);
            uvs += vx(y * side + x, true) + f4(float(x) / GRID) + f4(float(y) / GRID);
        }
    for (uint32_t y = 0; y < GRID; ++y)
        for (uint32_t x = 0; x < GRID; ++x)
        {
            const uint32_t p = y * side + x;
            polygons += u2(4) + vx(p, true) + vx(p + 1, true) + vx(p + side + 1, true) + vx(p + side, true);
            tags += vx(y * GRID + x, true) + u2(0);
        }
    const std::string block = sub("BLOK", sub("IMAP", s0("\x80") + sub("CHAN", "COLR")) + sub("PROJ", u2(5)) +
                                              sub("IMAG", vx(1)) + sub("VMAP", s0("uv")));
    return form(chunk("TAGS", s0("Grid")) + chunk("LAYR", u2(0) + u2(0) + vec(0, 0, 0) + s0("grid")) +
                chunk("PNTS", points) + chunk("VMAP", uvs) + chunk("POLS", polygons) + chunk("PTAG", tags) +
                chunk("CLIP", u4(1) + sub("STIL", s0("grid.png"))) + chunk("SURF", s0("Grid") + s0("") + block));
}

inline const TempDir& directory()
{
    static TempDir dir;
    return dir;
}

// The object's file, written once.
inline const std::string& gridFile()
{
    static const std::string path = [] {
        const std::string p = directory() / "grid.lwo";
        const std::string bytes = gridObject();
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    }();
    return path;
}

// The peak resident memory of the process in MB since the last reset.
inline double peakResidentMB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    std::fclose(status);
    return double(kb) / 1024.0;
}

inline void resetPeakResident()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w"))
    {
        std::fputs("5", f);
        std::fclose(f);
    }
}
}
