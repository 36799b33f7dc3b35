#pragma once

#include "platform/gfx/GfxTypes.h"
#include "platform/text/GlyphAtlas.h"

#include <cstdint>
#include <string_view>
#include <vector>

// Places the glyphs of a text in a rectangle by the DrawText flags of
// TextFormat.h: lines end at "\n" (a "\r" before it, like every control
// character, shows nothing), a final line break starts no further line,
// glyphs sit on whole pixels and are clipped to the rectangle per pixel.
namespace text
{
// A pretransformed, coloured vertex with atlas coordinates in texels
// (flexible vertex format XYZRHW | DIFFUSE | TEX1).
struct TextVertex
{
    float x, y, z, rhw;
    uint32_t colour;  // ARGB
    float u, v;
};
static_assert(sizeof(TextVertex) == 28, "the vertex of flexible vertex format 0x144");
constexpr uint32_t TEXT_VERTEX_FVF = 0x144;

struct TextSize
{
    int64_t width = 0;   // the widest line's advances
    int64_t height = 0;  // lines × line height
};

class TextLayout
{
public:
    explicit TextLayout(GlyphAtlas& atlas) : m_atlas(atlas) {}

    // Replaces `out` with four vertices per visible glyph (top-left,
    // top-right, bottom-right, bottom-left, in pixels by the half-pixel rule
    // of pretransformed vertices) and returns the height of the text.
    int64_t layout(std::string_view text, const gfx::Rect& rect, uint32_t format, uint32_t colour,
                   std::vector<TextVertex>& out);
    TextSize measure(std::string_view text);

private:
    // Reads the line starting at `p` into m_line; returns its width and moves `p` past its line break.
    int64_t readLine(const char*& p, const char* end);
    void emitLine(int64_t penX, int64_t baseline, const gfx::Rect* clip, uint32_t colour,
                  std::vector<TextVertex>& out) const;

    GlyphAtlas& m_atlas;
    std::vector<Glyph> m_line;
};
}
