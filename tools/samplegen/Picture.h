#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A colour with components from 0 to 1 (values above 1 are clipped when a
// picture is written).
struct Colour
{
    float r = 0, g = 0, b = 0;

    Colour operator+(const Colour& o) const { return {r + o.r, g + o.g, b + o.b}; }
    Colour operator*(float s) const { return {r * s, g * s, b * s}; }
    static Colour mix(const Colour& a, const Colour& b, float t) { return a * (1 - t) + b * t; }
    float luminance() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
};

// A picture the generator paints before writing it as JPEG or BMP: rows
// from the top down, a floating-point colour per pixel.
class Picture
{
public:
    Picture(int width, int height, Colour fill = {});

    int width() const { return w; }
    int height() const { return h; }
    const Colour& at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
    Colour& at(int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; }

    // Paints every pixel with f(u, v), u and v the pixel centre's position
    // from 0 to 1 (v downwards).
    template <class F>
    void shade(F f)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = f((x + 0.5f) / w, (y + 0.5f) / h);
    }
    // Mixes `c` into a pixel with the weight `alpha`; outside pixels are ignored.
    void blend(int x, int y, const Colour& c, float alpha);
    void add(int x, int y, const Colour& c);
    void fillRect(int x0, int y0, int x1, int y1, const Colour& c, float alpha = 1);
    // A soft round light added around (cx, cy), fading out at `radius`.
    void glow(float cx, float cy, float radius, const Colour& c);
    // Text in the pixel font, each font pixel a `scale` x `scale` block, with
    // its top-left corner at (x, y); returns the width drawn.
    int text(int x, int y, int scale, const std::string& s, const Colour& c, float alpha = 1);
    static int textWidth(const std::string& s, int scale);

private:
    int w, h;
    std::vector<Colour> pixels;
};

// An 8-bit palette picture, the only kind of BMP the program reads.
struct IndexedPicture
{
    int width = 0, height = 0;
    std::vector<uint8_t> index;          // rows from the top down
    std::array<Colour, 256> palette{};

    // Entry i of the palette is the mix of `low` and `high` at i / 255; each
    // pixel takes the entry nearest its brightness.
    static IndexedPicture fromBrightness(const Picture& p, const Colour& low, const Colour& high);
};
