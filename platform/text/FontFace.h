#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One font face at one size, rasterised by FreeType: the metrics of a line
// and the coverage images of glyphs. The size is a Windows cell height: the
// face's ascender plus descender fill `cellHeight` pixels.
namespace text
{
struct GlyphImage
{
    int32_t left = 0;     // columns from the pen position to the image
    int32_t top = 0;      // rows from the image's top row down to the baseline
    int32_t width = 0;
    int32_t height = 0;
    int32_t advance = 0;  // whole pixels the pen moves on
    std::vector<uint8_t> coverage;  // width × height, 0..255, top row first
};

class FontFace
{
public:
    enum class Rendering
    {
        Grey,  // light hinting, 256 levels of coverage
        Mono,  // full hinting, coverage 0 or 255 (for tiny sizes)
    };

    // DejaVu Sans, compiled into the program; null when it cannot be read
    // (only with a broken build).
    static std::unique_ptr<FontFace> createDejaVuSans(int cellHeight);
    // A face from the bytes of a font file; null when FreeType cannot read
    // them or the cell height is outside 1..1024.
    static std::unique_ptr<FontFace> create(std::vector<uint8_t> fontFile, int cellHeight,
                                            Rendering rendering = Rendering::Grey);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    int lineHeight() const { return m_lineHeight; }
    // Rows from the top of a line down to its baseline.
    int ascent() const { return m_ascent; }
    // The face's glyph of a character, 0 (the missing-glyph box) when it has none.
    uint32_t glyphIndex(uint32_t codePoint) const;
    // Rasterises a glyph; false (and `out` emptied) when FreeType fails.
    bool renderGlyph(uint32_t glyphIndex, GlyphImage* out) const;

private:
    struct Library;
    FontFace() = default;
    static std::unique_ptr<FontFace> open(const uint8_t* data, size_t size, std::vector<uint8_t> owned,
                                          int cellHeight, Rendering rendering);

    std::unique_ptr<Library> m_library;
    std::vector<uint8_t> m_owned;  // the font file when it is not compiled in
    Rendering m_rendering = Rendering::Grey;
    int m_lineHeight = 0;
    int m_ascent = 0;
};
}
