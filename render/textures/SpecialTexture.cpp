/*
 * Computes small fixed images from formulas and stores them as textures. Each drawing operation
 * passes a per-pixel function to one shared routine, which creates the device-0 texture, evaluates
 * the function for every pixel, writes level 0 and then finishes the mip levels and the other
 * devices' copies. The drawing flags replace the constructor's and leave out staging, so the
 * pixels go straight into the storage format.
 */
#include "render/textures/SpecialTexture.h"

#include "foundation/Color4f.h"

#include <algorithm>
#include <cmath>

namespace
{
// Expects 0 to 255, since a larger value would carry into the next channel. The result is opaque:
// 128 gives 0xFF808080.
uint32_t grey(int32_t v)
{
    return 0xFF000000u | uint32_t(v) * 0x010101u;
}

// Truncates toward zero after clamping, so that no value is out of range.
int32_t clampedByte(double v)
{
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : int32_t(v);
}

// Hashes an integer to a repeatable value above -1 and up to 1. The unsigned arithmetic wraps by
// design, and the mask keeps 31 bits, which are divided by 2^30. For k = 0 the result is about
// -0.28.
double hashNoise(int32_t k)
{
    const uint32_t u = uint32_t(k);
    const uint32_t m = u ^ (u << 13);
    const uint32_t v = (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
    return 1.0 - double(v) / 1073741824.0;
}

const char* const FLARE_NAMES[] = {"(flare)", "(flare BRIGHTCTR)", "(flare EVENCTR)", "(flare DIMCTR)",
                                   "(flare RING)"};
}

SpecialTexture::SpecialTexture(Engine* engine, int32_t kind) : Texture(engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED)
{
    if (kind == KIND_TEXCOORD_RAMP)
        createTexcoordRamp();
    else if (kind == KIND_PARTICLE)
        createParticle();
}

Texture* SpecialTexture::clone() const
{
    return new SpecialTexture(*this);
}

template <typename Texel>
void SpecialTexture::draw(const char* textureName, uint32_t textureFlags, int32_t size, int32_t rows, Texel texel)
{
    if (!create(textureName, textureFlags, size, rows))
        return;
    std::vector<uint32_t> texels(size_t(size) * size_t(rows));
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < size; ++x)
            texels[size_t(y) * size_t(size) + size_t(x)] = texel(x, y);
    if (writeLevel0(texels))
        generateMips();
}

// Blends linearly between hashes at whole numbers, whose keys lie 71 apart: x = 2.25 mixes keys
// 142 and 213 with weight 0.25 on the second.
double SpecialTexture::noise(double x)
{
    const double n = std::floor(x);
    const int32_t k = int32_t(int64_t(n) * 71);
    const double h0 = hashNoise(k);
    return h0 + (hashNoise(int32_t(uint32_t(k) + 71u)) - h0) * (x - n);
}

void SpecialTexture::createSpot(float intensity, float edgeAngle, float coneAngle)
{
    const double k = 8.0 * intensity, e = edgeAngle, a = coneAngle;
    const double tanA = std::tan(a);
    draw("(Spot)", TEXTURE_MIPMAPPED | TEXTURE_COLOR, 512, 512, [&](int32_t x, int32_t y) {
        const double u = (x - 255.5) / 255.5, v = (y - 255.5) / 255.5;
        // The pixel's angle from the cone's axis; a distance of 1, at the middle of an image edge,
        // gives exactly the cone angle.
        const double w = std::atan(std::sqrt(u * u + v * v) * tanA);
        const double d = a - w;
        // Dark outside the cone, rising over the edge angle to the full value. Testing `d >= e`
        // first avoids dividing by a zero edge angle.
        const double s = d <= 0.0 ? 0.0 : d >= e ? k : k * d / e;
        const uint32_t c = Color4f{float(s), float(s), float(s), 1.0f}.toARGB();
        return (c & 0xFFFFFF) ? c : 0u;
    });
}

void SpecialTexture::createParticle()
{
    draw("(particle)", TEXTURE_MIPMAPPED | TEXTURE_COLOR, 128, 128, [](int32_t x, int32_t y) {
        const double dx = x - 64, dy = y - 64;
        // Fades linearly from 0.675 at pixel (64, 64) to 0 at 64 pixels away; 32 pixels away it is
        // 0.3375.
        const float s = float((1.0 - std::sqrt(dx * dx + dy * dy) * 0.015625) * 0.675);
        return Color4f{s, s, s, s}.toARGB();
    });
}

void SpecialTexture::createTexcoordRamp()
{
    draw("(texcoord 1D map)", TEXTURE_COLOR, 256, 1, [](int32_t x, int32_t) { return uint32_t(x) * 0x01010101u; });
}

void SpecialTexture::createFlare(int32_t shape)
{
    if (shape < 0 || shape > 4)
        return;
    const auto texel = [shape](int32_t x, int32_t y) -> uint32_t {
        // The half-pixel shift keeps both distances away from zero, so r is at least about 0.707.
        const double dx = (x - 256) - 0.5, dy = (y - 256) - 0.5;
        const double r = std::hypot(dx, dy);
        switch (shape)
        {
        case 0:
        {
            const double a = std::atan2(dx, dy) + 3.9269908169872414;
            // The factor is 16/π, which makes 32 sawtooth periods per turn, shifted by the noise.
            // Adding 1 keeps the `fmod` argument positive and so g within 0 to 1.
            const double g = std::fmod(noise(10.0 * a) + a * 5.092958178940651 + 1.0, 1.0);
            // The rays weaken with distance; at the centre the final grey is at most 43.
            const double v = (1.0 - std::fabs((g - 0.5) * 3.3) * 0.1 / (2.0 * std::trunc(r) * 0.1 + 1.0)) * 255.0;
            return grey(255 - clampedByte(v));
        }
        case 1:
        {
            const double q = (dx * dx + dy * dy) * 0.6931471805599453;
            // Saturated up to a radius of about 2.3 and black from about 4.
            return grey(q <= 0.0 ? 255 : clampedByte((5.86 / q - 0.53) * 255.0));
        }
        // The factor is 2^-40: r = 128 gives 255 - 4 = 251, and black is reached near 256.
        case 2: return grey(clampedByte(255.0 - std::pow(r, 6.0) * 9.094947017729282e-13));
        case 3: return grey(clampedByte(255.0 - 16.0 * std::sqrt(r)));
        default:
        {
            const double r0 = 512 * 0.084375;
            // A ring of radius 43.2 that falls linearly to black about 3 pixels to either side.
            const double q = (r - r0) / (r0 * 0.07);
            return std::fabs(q) < 1.0 ? grey(clampedByte((1.0 - std::fabs(q)) * 255.0)) : 0xFF000000u;
        }
        }
    };
    draw("", TEXTURE_MIPMAPPED | TEXTURE_COLOR, 512, 512, texel);
    // Set after drawing, because `create` would keep a name that is already there.
    name = FLARE_NAMES[shape];
}
