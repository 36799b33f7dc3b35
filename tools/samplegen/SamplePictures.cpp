#include "SamplePictures.h"

#include "Lcg.h"
#include "PixelFont.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float PI = 3.14159265358979f;
const Colour GOLD{1.0f, 0.8f, 0.35f};
const Colour WHITE{1, 1, 1};
const Colour BLACK{0, 0, 0};

void stars(Picture& p, uint32_t seed, int count, float maxV)
{
    Lcg rng(seed);
    for (int i = 0; i < count; ++i)
    {
        const int x = static_cast<int>(rng.unit() * p.width());
        const int y = static_cast<int>(rng.unit() * p.height() * maxV);
        const float b = 0.3f + 0.7f * rng.unit();
        p.add(x, y, WHITE * b);
    }
}

// Smooth value noise from 0 to 1, summed over a few octaves.
float cloud(float u, float v, uint32_t seed)
{
    auto lattice = [seed](int x, int y) {
        Lcg rng(seed ^ static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u);
        rng.next();
        return rng.unit();
    };
    float sum = 0, weight = 0, amp = 1;
    for (int octave = 0; octave < 4; ++octave)
    {
        const float scale = static_cast<float>(4 << octave);
        const float x = u * scale, y = v * scale;
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        float fx = x - x0, fy = y - y0;
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        const float a = lattice(x0, y0) + (lattice(x0 + 1, y0) - lattice(x0, y0)) * fx;
        const float b = lattice(x0, y0 + 1) + (lattice(x0 + 1, y0 + 1) - lattice(x0, y0 + 1)) * fx;
        sum += amp * (a + (b - a) * fy);
        weight += amp;
        amp *= 0.5f;
    }
    return sum / weight;
}

void gem(Picture& p, float cx, float cy, float rx, float ry, bool mask);

// The logo's gem and name; `mask` paints everything that shows in white.
void drawLogo(Picture& p, bool mask)
{
    gem(p, 20, 32, 16, 26, mask);
    p.text(42, 12, 2, "GLIMMER", mask ? WHITE : GOLD);
    p.text(42, 36, 2, "HOLD", mask ? WHITE : Colour{0.8f, 0.85f, 1.0f});
}

void centredText(Picture& p, int y, int scale, const std::string& s, const Colour& c, float alpha = 1)
{
    p.text((p.width() - Picture::textWidth(s, scale)) / 2, y, scale, s, c, alpha);
}

// The gem of the logo: a diamond from its centre (cx, cy) with half-width
// and half-height rx and ry, shaded by facet; `mask` paints it white.
void gem(Picture& p, float cx, float cy, float rx, float ry, bool mask)
{
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
        {
            const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            const float d = std::fabs(dx) + std::fabs(dy);
            if (d > 1)
                continue;
            const float edge = std::clamp((1 - d) * rx, 0.0f, 1.0f); // one pixel of soft edge
            if (mask)
            {
                p.blend(x, y, WHITE, edge);
                continue;
            }
            const float facet = (dx < 0 ? 0.85f : 1.0f) * (dy < 0 ? 1.0f : 0.7f);
            p.blend(x, y, Colour{0.45f, 0.85f, 1.0f} * facet + WHITE * (0.4f * (1 - d)), edge);
        }
}
}

Picture SamplePictures::title()
{
    Picture p(512, 256);
    p.shade([](float, float v) { return Colour::mix({0.02f, 0.03f, 0.14f}, {0.28f, 0.08f, 0.32f}, v); });
    stars(p, 7, 160, 1);
    p.glow(256, 110, 230, {0.22f, 0.14f, 0.3f});
    p.fillRect(60, 66, 452, 68, GOLD, 0.8f);
    p.fillRect(60, 184, 452, 186, GOLD, 0.8f);
    const int x = (512 - Picture::textWidth("GLIMMERHOLD", 6)) / 2;
    p.text(x + 4, 86, 6, "GLIMMERHOLD", BLACK, 0.6f);
    p.text(x, 82, 6, "GLIMMERHOLD", GOLD);
    centredText(p, 150, 2, "A SAMPLE PRESENTATION", {0.8f, 0.85f, 1.0f});
    return p;
}

Picture SamplePictures::burst()
{
    Picture p(256, 256);
    p.shade([](float u, float v) {
        const float dx = u - 0.5f, dy = v - 0.5f;
        const float d = std::sqrt(dx * dx + dy * dy) * 2;
        const float rays = 0.5f + 0.5f * std::cos(12 * std::atan2(dy, dx));
        const float light = std::exp(-2.5f * d) * (0.45f + 0.55f * rays) + 0.6f * std::exp(-12 * d);
        return Colour{1.0f, 0.8f, 0.45f} * light + Colour{0.25f, 0.05f, 0.1f} * (1 - std::min(d, 1.0f));
    });
    return p;
}

Picture SamplePictures::environment()
{
    // A bright horizon between dark poles, symmetric top to bottom, so the
    // reflection looks the same whichever way the map's rows are taken.
    Picture p(256, 256);
    p.shade([](float u, float v) {
        const float m = std::fabs(v - 0.5f) * 2; // 0 at the horizon, 1 at the poles
        const float band = 0.9f + 0.1f * std::cos(2 * PI * 8 * u);
        return Colour::mix({0.9f, 0.95f, 1.0f}, {0.08f, 0.12f, 0.3f}, std::sqrt(m)) * band;
    });
    for (float x : {40.0f, 120.0f, 200.0f})
    {
        p.glow(x, 80, 24, {1.0f, 0.95f, 0.8f});
        p.glow(x, 176, 24, {1.0f, 0.95f, 0.8f});
    }
    return p;
}

Picture SamplePictures::sky()
{
    // A night sky with a glowing band across the middle, symmetric top to
    // bottom: a backdrop is copied onto the screen row by row, and the rows
    // of a picture loaded for a texture run from its bottom up.
    Picture p(512, 256);
    p.shade([](float u, float v) {
        const float m = std::fabs(v - 0.5f) * 2; // 0 in the middle, 1 at the edges
        const Colour c = Colour::mix({0.35f, 0.18f, 0.32f}, {0.02f, 0.02f, 0.09f}, std::sqrt(m));
        const float clouds = std::max(0.0f, cloud(u, m, 31) - 0.45f) * 2.2f * (1 - m);
        return c + Colour{0.5f, 0.35f, 0.45f} * clouds;
    });
    Lcg rng(11);
    for (int i = 0; i < 110; ++i)
    {
        const int x = static_cast<int>(rng.unit() * 512), y = static_cast<int>(rng.unit() * 128);
        const Colour star = WHITE * (0.3f + 0.7f * rng.unit());
        p.add(x, y, star);
        p.add(x, 255 - y, star);
    }
    return p;
}

Picture SamplePictures::screenOff()
{
    Picture p(256, 256);
    for (int y = 0; y < 256; ++y)
    {
        const int m = std::min(y, 255 - y); // the same for row y and row 255 - y
        for (int x = 0; x < 256; ++x)
        {
            Lcg rng(static_cast<uint32_t>(x + 256 * m) * 2654435761u);
            rng.next();
            const float dx = (x + 0.5f - 128) / 128, dy = (m + 0.5f - 128) / 128;
            const float vignette = std::max(0.0f, 1 - 0.6f * (dx * dx + dy * dy));
            float b = (0.08f + 0.1f * rng.unit()) * vignette * (m % 4 == 0 ? 0.6f : 1.0f);
            if (m >= 126)
                b += 0.7f; // the bright line across the middle of a tube switched off
            p.at(x, y) = Colour{0.7f, 0.85f, 1.0f} * b;
        }
    }
    return p;
}

Picture SamplePictures::checker()
{
    Picture p(256, 256);
    Lcg rng(3);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const bool light = ((x / 64) + (y / 64)) % 2 == 0;
            const bool grout = x % 64 < 2 || y % 64 < 2;
            const float b = grout ? 0.45f : (light ? 0.92f : 0.12f) + 0.05f * (rng.unit() - 0.5f);
            p.at(x, y) = WHITE * b;
        }
    return p;
}

Picture SamplePictures::tiles()
{
    Picture p(128, 128);
    Lcg rng(5);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const int tx = x % 32, ty = y % 32;
            float b = 0.72f + 0.06f * (rng.unit() - 0.5f);
            if (tx < 2 || ty < 2)
                b = 0.18f;
            else if (tx < 4 || ty < 4)
                b = 0.92f; // lit bevel
            else if (tx > 29 || ty > 29)
                b = 0.5f; // shaded bevel
            p.at(x, y) = WHITE * b;
        }
    return p;
}

Picture SamplePictures::loading()
{
    Picture p(640, 480);
    p.shade([](float, float v) { return Colour::mix({0.02f, 0.02f, 0.06f}, {0.09f, 0.05f, 0.13f}, v); });
    stars(p, 19, 120, 1);
    p.glow(320, 160, 300, {0.12f, 0.08f, 0.18f});
    const int x = (640 - Picture::textWidth("GLIMMERHOLD", 5)) / 2;
    p.text(x + 3, 133, 5, "GLIMMERHOLD", BLACK, 0.6f);
    p.text(x, 130, 5, "GLIMMERHOLD", GOLD);
    // The groove of the progress bar, which runs from 6.57 % to 93.43 % of
    // the width and from 45.5 % to 46.2 % of the height.
    p.fillRect(38, 213, 602, 227, {0.4f, 0.34f, 0.45f});
    p.fillRect(41, 216, 599, 224, {0.03f, 0.02f, 0.03f});
    centredText(p, 246, 2, "LOADING", {0.7f, 0.7f, 0.8f});
    return p;
}

Picture SamplePictures::logo()
{
    Picture p(128, 64);
    drawLogo(p, false);
    return p;
}

Picture SamplePictures::logoAlpha()
{
    Picture p(128, 64);
    drawLogo(p, true);
    return p;
}

Picture SamplePictures::address()
{
    Picture p(256, 32, WHITE);
    centredText(p, 8, 2, "glimmerhold.example", BLACK);
    return p;
}
