/*
 * Paints into a floating-point pixel buffer and turns the result into palette indices. Rectangles
 * and text go through blend(), light through add(); both drop pixels outside the picture, so
 * shapes may reach beyond its edges. Components may rise above 1 while painting, and
 * fromBrightness() limits the brightness when it converts.
 */
#include "Picture.h"

#include "PixelFont.h"

#include <algorithm>
#include <cmath>

Picture::Picture(int width, int height, Colour fill)
    : w(width), h(height), pixels(static_cast<size_t>(width) * height, fill)
{
}

void Picture::blend(int x, int y, const Colour& c, float alpha)
{
    if (x < 0 || y < 0 || x >= w || y >= h)
        return;
    Colour& p = at(x, y);
    p = Colour::mix(p, c, alpha);
}

void Picture::add(int x, int y, const Colour& c)
{
    if (x < 0 || y < 0 || x >= w || y >= h)
        return;
    Colour& p = at(x, y);
    p = p + c;
}

// x1 and y1 are excluded, so the blocks text() places side by side do not overlap and a partial
// alpha is applied once per pixel.
void Picture::fillRect(int x0, int y0, int x1, int y1, const Colour& c, float alpha)
{
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, w); ++x)
            blend(x, y, c, alpha);
}

void Picture::glow(float cx, float cy, float radius, const Colour& c)
{
    const int x0 = static_cast<int>(std::floor(cx - radius)), x1 = static_cast<int>(std::ceil(cx + radius));
    const int y0 = static_cast<int>(std::floor(cy - radius)), y1 = static_cast<int>(std::ceil(cy + radius));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            // Distance from the pixel's centre as a fraction of the radius; half way out the light
            // has 0.5 * 0.5 = 0.25 of its strength.
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
            if (d < 1)
            {
                const float f = (1 - d) * (1 - d);
                add(x, y, c * f);
            }
        }
}

int Picture::textWidth(const std::string& s, int scale)
{
    // Characters advance by their width plus one font pixel, and the gap after the last is taken
    // off: three at scale 2 give 3 * 6 * 2 - 2 = 34.
    return s.empty() ? 0 : static_cast<int>(s.size()) * (PixelFont::WIDTH + 1) * scale - scale;
}

int Picture::text(int x, int y, int scale, const std::string& s, const Colour& c, float alpha)
{
    for (size_t i = 0; i < s.size(); ++i)
    {
        const int left = x + static_cast<int>(i) * (PixelFont::WIDTH + 1) * scale;
        for (int gy = 0; gy < PixelFont::HEIGHT; ++gy)
            for (int gx = 0; gx < PixelFont::WIDTH; ++gx)
                if (PixelFont::pixel(static_cast<unsigned char>(s[i]), gx, gy))
                    fillRect(left + gx * scale, y + gy * scale, left + (gx + 1) * scale, y + (gy + 1) * scale, c,
                             alpha);
    }
    return textWidth(s, scale);
}

IndexedPicture IndexedPicture::fromBrightness(const Picture& p, const Colour& low, const Colour& high)
{
    IndexedPicture out;
    out.width = p.width();
    out.height = p.height();
    for (int i = 0; i < 256; ++i)
        out.palette[i] = Colour::mix(low, high, i / 255.0f);
    out.index.resize(static_cast<size_t>(p.width()) * p.height());
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
        {
            // Added light can push the brightness above 1; without the clamp the index would not
            // fit its 8 bits.
            const float v = std::clamp(p.at(x, y).luminance(), 0.0f, 1.0f);
            out.index[static_cast<size_t>(y) * p.width() + x] = static_cast<uint8_t>(std::lround(v * 255));
        }
    return out;
}
