/*
 * Makes a glyph record for each character on first use and packs the images into one coverage
 * picture. `load` is the slow path behind the inline lookup: it finds the face glyph, reuses that
 * glyph's record or has `make` rasterise it and `place` find room, then remembers the character.
 * Records are only appended, so stored slots stay valid.
 */
#include "platform/text/GlyphAtlas.h"

#include <algorithm>
#include <cstring>

namespace text
{
namespace
{
bool isControl(uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}
}

GlyphAtlas::GlyphAtlas(const FontFace& face)
    : m_face(face), m_direct(DIRECT_COUNT, -1), m_pixels(size_t(WIDTH) * FIRST_HEIGHT, 0)
{
}

Glyph GlyphAtlas::load(uint32_t codePoint)
{
    if (codePoint >= DIRECT_COUNT)
    {
        const auto found = m_others.find(codePoint);
        if (found != m_others.end())
            return m_glyphs[size_t(found->second)];
    }
    // Characters that share a face glyph (all the missing ones share the
    // box) share one record.
    const uint32_t index = isControl(codePoint) ? UINT32_MAX : m_face.glyphIndex(codePoint);
    int32_t slot;
    const auto known = m_byIndex.find(index);
    if (known != m_byIndex.end())
        slot = known->second;
    else
    {
        slot = int32_t(m_glyphs.size());
        // UINT32_MAX is the key the control characters share; their record is empty and the face
        // is not asked. A glyph that fails to render is recorded too, so it is not tried again.
        m_glyphs.push_back(index == UINT32_MAX ? Glyph{} : make(index));
        m_byIndex.emplace(index, slot);
    }
    if (codePoint < DIRECT_COUNT)
        m_direct[codePoint] = slot;
    else
        m_others.emplace(codePoint, slot);
    return m_glyphs[size_t(slot)];
}

Glyph GlyphAtlas::make(uint32_t index)
{
    GlyphImage image;
    Glyph g;
    if (!m_face.renderGlyph(index, &image))
        return g;
    // Set before the image is looked at, so that a space or a glyph without room still moves the
    // pen.
    g.advance = image.advance;
    uint32_t u = 0, v = 0;
    if (image.width <= 0 || image.height <= 0 || !place(uint32_t(image.width), uint32_t(image.height), &u, &v))
        return g;
    g.left = int16_t(std::clamp(image.left, -32768, 32767));
    g.top = int16_t(std::clamp(image.top, -32768, 32767));
    g.width = uint16_t(image.width);
    g.height = uint16_t(image.height);
    g.u = uint16_t(u);
    g.v = uint16_t(v);
    // The address is taken only after `place`, which may have moved the pixels by growing the
    // picture.
    for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(&m_pixels[size_t(v + uint32_t(y)) * WIDTH + u], &image.coverage[size_t(y) * size_t(image.width)],
                    size_t(image.width));
    ++m_version;
    return g;
}

// Rows of images ("shelves"), each as high as its tallest image; the
// picture doubles in height when the next row does not fit.
bool GlyphAtlas::place(uint32_t width, uint32_t height, uint32_t* u, uint32_t* v)
{
    if (width + 2 * PADDING > WIDTH || height + 2 * PADDING > MAX_HEIGHT)
        return false;
    // Opens a new row below the tallest image: a row at 1 holding images up to 13 high is followed
    // by one at 1 + 13 + 1 = 15.
    if (m_shelfX + width + PADDING > WIDTH)
    {
        m_shelfY += m_shelfHeight + PADDING;
        m_shelfX = PADDING;
        m_shelfHeight = 0;
    }
    while (m_shelfY + height + PADDING > m_height)
    {
        if (m_height >= MAX_HEIGHT)
            return false;
        // The width is fixed, so growth adds rows at the end and the texel positions already
        // handed out stay right.
        m_height *= 2;
        m_pixels.resize(size_t(WIDTH) * m_height, 0);
        ++m_version;
    }
    *u = m_shelfX;
    *v = m_shelfY;
    m_shelfX += width + PADDING;
    m_shelfHeight = std::max(m_shelfHeight, height);
    return true;
}
}
