#pragma once

#include "platform/text/FontFace.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// The glyphs of one face that text has used so far, rasterised once and
// packed into one coverage picture (one byte per texel) in rows of glyphs.
// Devices copy the picture into a texture of their own whenever its
// version changes. The picture starts small and grows in height; a glyph
// that no longer fits the largest picture keeps its advance and shows
// nothing.
namespace text
{
struct Glyph
{
    int16_t left = 0;     // columns from the pen to the image
    int16_t top = 0;      // rows from the image's top down to the baseline
    uint16_t width = 0;   // 0: nothing to draw (a space, a control character)
    uint16_t height = 0;
    uint16_t u = 0;       // the image's top-left texel in the picture
    uint16_t v = 0;
    int32_t advance = 0;
};

class GlyphAtlas
{
public:
    static constexpr uint32_t WIDTH = 1024;
    static constexpr uint32_t FIRST_HEIGHT = 64;
    static constexpr uint32_t MAX_HEIGHT = 2048;

    explicit GlyphAtlas(const FontFace& face);

    // The glyph of a character, rasterised and packed on first use. Control
    // characters have neither an image nor an advance.
    Glyph glyph(uint32_t codePoint)
    {
        if (codePoint < DIRECT_COUNT)
        {
            const int32_t slot = m_direct[codePoint];
            if (slot >= 0)
                return m_glyphs[size_t(slot)];
        }
        return load(codePoint);
    }

    uint32_t width() const { return WIDTH; }
    uint32_t height() const { return m_height; }
    const uint8_t* pixels() const { return m_pixels.data(); }
    // Changes whenever the picture does.
    uint32_t version() const { return m_version; }
    const FontFace& face() const { return m_face; }

private:
    static constexpr uint32_t DIRECT_COUNT = 0x800;  // characters looked up without hashing
    static constexpr uint32_t PADDING = 1;           // empty texels around every image

    Glyph load(uint32_t codePoint);
    Glyph make(uint32_t codePoint);
    bool place(uint32_t width, uint32_t height, uint32_t* u, uint32_t* v);

    const FontFace& m_face;
    std::vector<Glyph> m_glyphs;
    std::vector<int32_t> m_direct;                     // character → index in m_glyphs, -1 while unknown
    std::unordered_map<uint32_t, int32_t> m_others;    // characters from U+0800 on
    std::unordered_map<uint32_t, int32_t> m_byIndex;   // face glyph index → index in m_glyphs (shared images)
    std::vector<uint8_t> m_pixels;
    uint32_t m_height = FIRST_HEIGHT;
    uint32_t m_version = 1;
    uint32_t m_shelfX = PADDING;   // where the next image goes in the open row
    uint32_t m_shelfY = PADDING;
    uint32_t m_shelfHeight = 0;
};
}
