#pragma once

// A generated LWO2 object that exercises every stage of the mesh build: a
// bumpy height field of side × side cells over many surfaces laid out in
// patches, with different smoothing angles (creases inside and between the
// patches), double-sided surfaces, a surface with a back surface, a UV map
// shown by image blocks, a colour map shown as vertex colours, and cells cut
// into triangles here and there. Cells are quads, or two triangles on the
// diagonal where (x + 2y) % 7 == 0.
#include "LwoBytes.h"

#include <cmath>
#include <string>

namespace lwo
{
constexpr uint32_t BUMPY_SURFACES = 12;

inline std::string bumpyObject(uint32_t side)
{
    const uint32_t pointsPerRow = side + 1;
    std::string points, uvs, colours, polygons = "FACE", tags = "SURF";
    points.reserve(size_t(pointsPerRow) * pointsPerRow * 12);
    uvs = "TXUV" + u2(2) + s0("uv");
    colours = "RGB " + u2(3) + s0("paint");
    for (uint32_t y = 0; y < pointsPerRow; ++y)
        for (uint32_t x = 0; x < pointsPerRow; ++x)
        {
            // Smooth hills with sharp ridges every 16 cells.
            const float h = 0.35f * std::sin(0.37f * float(x)) * std::cos(0.23f * float(y)) +
                            (x % 16 == 0 ? 0.5f : 0.0f) + (y % 16 == 0 ? 0.3f : 0.0f);
            points += vec(float(x) * 0.1f, h, float(y) * 0.1f);
            const uint32_t p = y * pointsPerRow + x;
            uvs += vx(p, true) + f4(float(x) / float(side)) + f4(float(y) / float(side));
            if ((x + y) % 3 == 0)
                colours += vx(p, true) + f4(float(x % 5) / 4.0f) + f4(float(y % 7) / 6.0f) + f4(0.5f);
        }
    uint32_t polygon = 0;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
        {
            const uint32_t p = y * pointsPerRow + x;
            const uint32_t a = p, b = p + 1, c = p + pointsPerRow + 1, d = p + pointsPerRow;
            const uint16_t surface = uint16_t((x / 6 + (y / 5) * 5) % BUMPY_SURFACES);
            if ((x + 2 * y) % 7 == 0)
            {
                polygons += u2(3) + vx(a, true) + vx(c, true) + vx(b, true);
                polygons += u2(3) + vx(a, true) + vx(d, true) + vx(c, true);
                tags += vx(polygon++, true) + u2(surface);
                tags += vx(polygon++, true) + u2(surface);
            }
            else
            {
                polygons += u2(4) + vx(a, true) + vx(d, true) + vx(c, true) + vx(b, true);
                tags += vx(polygon++, true) + u2(surface);
            }
        }

    std::string names, surfaces;
    for (uint32_t s = 0; s < BUMPY_SURFACES; ++s)
    {
        const std::string name = "Patch" + std::to_string(s);
        names += s0(name);
        std::string body = s0(name) + s0("") + sub("COLR", vec(0.2f + 0.05f * float(s), 0.5f, 0.8f) + vx(0));
        // Smoothing angles from none to almost 90 degrees.
        body += sub("SMAN", f4(float(s % 4) * 0.5f));
        if (s % 5 == 1)
            body += sub("SIDE", u2(3));
        if (s == 2)
            body += sub("back", s0("Patch3"));
        if (s % 3 == 0)
            body += sub("BLOK", sub("IMAP", s0("\x80") + sub("CHAN", "COLR")) + sub("PROJ", u2(5)) +
                                    sub("IMAG", vx(1)) + sub("VMAP", s0("uv")));
        if (s % 4 == 1)
            body += sub("VCOL", f4(1.0f) + vx(0) + "RGB " + s0("paint"));
        surfaces += chunk("SURF", body);
    }
    return form(chunk("TAGS", names) + chunk("LAYR", u2(0) + u2(0) + vec(0, 0, 0) + s0("bumps")) +
                chunk("PNTS", points) + chunk("VMAP", uvs) + chunk("VMAP", colours) + chunk("POLS", polygons) +
                chunk("PTAG", tags) + chunk("CLIP", u4(1) + sub("STIL", s0("bumps.png"))) + surfaces);
}
}
