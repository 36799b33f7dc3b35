/*
 * Turns a text into clipped glyph quads, or only measures it. `layout` places the block of lines
 * vertically, then takes each line in two passes: `readLine` collects its glyphs in m_line and
 * sums the width, which alignment needs before `emitLine` can write vertices. m_line is scratch
 * space that both `layout` and `measure` overwrite line by line. Reading can add glyphs to the
 * atlas, so its picture is complete for a text only after `layout` returns.
 */
#include "platform/text/TextLayout.h"

#include "platform/text/TextDecoder.h"
#include "platform/text/TextFormat.h"

#include <algorithm>
#include <cstring>

// Positions are 64-bit so that no rectangle or length of text overflows them.
namespace text
{
namespace
{
// "a\nb" has two lines, "a\n" and "\n" have one each. The loops over lines rely on this count
// matching what `readLine` consumes.
int64_t lineCount(std::string_view text)
{
    if (text.empty())
        return 0;
    const int64_t breaks = std::count(text.begin(), text.end(), '\n');
    return breaks + (text.back() == '\n' ? 0 : 1);
}

// Where a run of `size` starts in a room from `low` to `high`, aligned to
// the start, the middle (rounding down) or the end.
int64_t align(int64_t low, int64_t high, int64_t size, bool middle, bool end)
{
    if (middle)
    {
        const int64_t spare = high - low - size;
        // Division truncates towards zero, so a negative spare is lowered first to round down as
        // well: -3 gives -4 / 2 = -2, not -1.
        return low + (spare >= 0 ? spare / 2 : (spare - 1) / 2);
    }
    return end ? high - size : low;
}

// Stops just past the line break, exactly where `readLine` would, so skipped and read lines can be
// mixed.
const char* skipLine(const char* p, const char* end)
{
    const void* found = std::memchr(p, '\n', size_t(end - p));
    return found ? static_cast<const char*>(found) + 1 : end;
}
}

int64_t TextLayout::readLine(const char*& p, const char* end)
{
    m_line.clear();
    int64_t width = 0;
    while (p < end)
    {
        // The raw byte can be tested because no multi-byte UTF-8 sequence contains 0x0A, and the
        // decoder does not swallow one after a broken sequence.
        if (*p == '\n')
        {
            ++p;
            break;
        }
        const Glyph g = m_atlas.glyph(nextCodePoint(p, end));
        width += g.advance;
        m_line.push_back(g);
    }
    return width;
}

void TextLayout::emitLine(int64_t penX, int64_t baseline, const gfx::Rect* clip, uint32_t colour,
                          std::vector<TextVertex>& out) const
{
    // Room for every glyph of the line first, so that the loop only writes.
    size_t used = out.size();
    out.resize(used + m_line.size() * 4);
    // Taken after the resize, which may move the buffer.
    TextVertex* v = out.data() + used;
    for (const Glyph& g : m_line)
    {
        int64_t x0 = penX + g.left, y0 = baseline - g.top;
        int64_t x1 = x0 + g.width, y1 = y0 + g.height;
        int64_t u0 = g.u, v0 = g.v;
        // The pen moves before any glyph is skipped, so spaces and clipped glyphs still take their
        // room.
        penX += g.advance;
        if (g.width == 0)
            continue;
        if (clip)
        {
            const int64_t cx0 = std::max<int64_t>(x0, clip->left), cy0 = std::max<int64_t>(y0, clip->top);
            x1 = std::min<int64_t>(x1, clip->right);
            y1 = std::min<int64_t>(y1, clip->bottom);
            if (cx0 >= x1 || cy0 >= y1)
                continue;
            // The texels shift by as much as the left and top edges were cut: an image at x = -3
            // with u = 40, clipped at 0, starts at u = 43. This needs the uncut x0, hence the
            // separate cx0.
            u0 += cx0 - x0;
            v0 += cy0 - y0;
            x0 = cx0;
            y0 = cy0;
        }
        // Pixel centres lie on whole coordinates here, so an image 8 wide at x = 10 spans 9.5 to
        // 17.5 and covers pixels 10 to 17 with one texel each.
        const float left = float(x0) - 0.5f, top = float(y0) - 0.5f;
        const float right = float(x1) - 0.5f, bottom = float(y1) - 0.5f;
        const float uLeft = float(u0), vTop = float(v0);
        const float uRight = float(u0 + (x1 - x0)), vBottom = float(v0 + (y1 - y0));
        v[0] = {left, top, 0.5f, 1.0f, colour, uLeft, vTop};
        v[1] = {right, top, 0.5f, 1.0f, colour, uRight, vTop};
        v[2] = {right, bottom, 0.5f, 1.0f, colour, uRight, vBottom};
        v[3] = {left, bottom, 0.5f, 1.0f, colour, uLeft, vBottom};
        v += 4;
        used += 4;
    }
    // Gives back the room reserved for glyphs that were skipped.
    out.resize(used);
}

int64_t TextLayout::layout(std::string_view text, const gfx::Rect& rect, uint32_t format, uint32_t colour,
                           std::vector<TextVertex>& out)
{
    out.clear();
    const int64_t lineHeight = m_atlas.face().lineHeight();
    const int64_t lines = lineCount(text);
    const int64_t height = lines * lineHeight;
    const gfx::Rect* clip = (format & DT_NOCLIP) ? nullptr : &rect;
    const bool centre = (format & DT_CENTER) != 0, right = (format & DT_RIGHT) != 0;
    // A block taller than the rectangle starts above it when centred or bottom-aligned; the clip
    // then cuts the overhang.
    int64_t top = align(rect.top, rect.bottom, height, (format & DT_VCENTER) != 0, (format & DT_BOTTOM) != 0);
    const char* p = text.data();
    const char* const end = p + text.size();
    for (int64_t line = 0; line < lines; ++line, top += lineHeight)
    {
        // A line more than a line's height away from the clip rectangle
        // cannot reach into it, not even with accents or descenders: it is
        // not read glyph by glyph.
        if (clip && (top + 2 * lineHeight <= clip->top || top - lineHeight >= clip->bottom))
        {
            // The text pointer must still pass the line, or the next one would show this line's
            // text.
            p = skipLine(p, end);
            continue;
        }
        const int64_t width = readLine(p, end);
        emitLine(align(rect.left, rect.right, width, centre, right), top + m_atlas.face().ascent(), clip, colour,
                 out);
    }
    return height;
}

TextSize TextLayout::measure(std::string_view text)
{
    TextSize size;
    const int64_t lines = lineCount(text);
    size.height = lines * m_atlas.face().lineHeight();
    const char* p = text.data();
    const char* const end = p + text.size();
    // Goes through `readLine` like `layout`, so widths agree, and measuring also rasterises new
    // glyphs into the atlas.
    for (int64_t line = 0; line < lines; ++line)
        size.width = std::max(size.width, readLine(p, end));
    return size;
}
}
