// fontpicture: draws the bitmap font picture of the text overlay, "small.bmp".
//
//   fontpicture OUTPUT.bmp FONTFILE
//
// One row of 7 × 11 cells, the cell of character c at column (c − 32) × 7,
// for the characters 32 to 255 of Windows-1252 (bytes that Windows-1252
// leaves undefined, the controls and the no-break space get empty cells).
// Each glyph is drawn white on black from DejaVu Sans Mono at a cell height
// of 11 pixels (baseline 9 rows down), in black and white with full
// hinting, which reads better than grey at this size, and centred in the
// cell's width. The picture is an 8-bit BMP with a grey palette, which the
// program's BMP reader takes. Exit status 0
// on success, 1 when the font cannot be read or the file cannot be written,
// 2 on wrong usage.
#include "platform/text/FontFace.h"
#include "platform/text/TextDecoder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int CELL_WIDTH = 7;
constexpr int CELL_HEIGHT = 11;
constexpr int FIRST = 32;
constexpr int LAST = 255;
constexpr int WIDTH = (LAST - FIRST + 1) * CELL_WIDTH;

bool hasGlyph(uint32_t c)
{
    return c > 0x20 && !(c >= 0x7F && c <= 0xA0);
}

void drawCell(const text::FontFace& face, int cell, std::vector<uint8_t>& picture)
{
    const uint32_t c = text::windows1252ToUnicode(uint8_t(FIRST + cell));
    text::GlyphImage g;
    if (!hasGlyph(c) || !face.renderGlyph(face.glyphIndex(c), &g))
        return;
    const int pen = (CELL_WIDTH - g.advance) / 2;
    for (int y = 0; y < g.height; ++y)
    {
        const int row = face.ascent() - g.top + y;
        for (int x = 0; x < g.width; ++x)
        {
            const int column = pen + g.left + x;
            if (row >= 0 && row < CELL_HEIGHT && column >= 0 && column < CELL_WIDTH)
                picture[size_t(row) * WIDTH + size_t(cell * CELL_WIDTH + column)] = g.coverage[size_t(y * g.width + x)];
        }
    }
}

void put16(std::string& out, uint32_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8 & 0xFF);
}

void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// An 8-bit BMP with 256 greys, bottom row first.
std::string bmp(const std::vector<uint8_t>& picture)
{
    const uint32_t rowBytes = (WIDTH + 3) & ~3u;
    const uint32_t offset = 14 + 40 + 256 * 4;
    std::string out;
    out += "BM";
    put32(out, offset + rowBytes * CELL_HEIGHT);
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, WIDTH);
    put32(out, CELL_HEIGHT);
    put16(out, 1);
    put16(out, 8);
    put32(out, 0);  // no compression
    put32(out, rowBytes * CELL_HEIGHT);
    put32(out, 2835);  // 72 dots per inch
    put32(out, 2835);
    put32(out, 256);
    put32(out, 0);
    for (uint32_t i = 0; i < 256; ++i)
        put32(out, i << 16 | i << 8 | i);
    for (int y = CELL_HEIGHT - 1; y >= 0; --y)
    {
        out.append(reinterpret_cast<const char*>(&picture[size_t(y) * WIDTH]), WIDTH);
        out.append(rowBytes - WIDTH, '\0');
    }
    return out;
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fputs("usage: fontpicture OUTPUT.bmp FONTFILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<uint8_t> fontFile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto face = text::FontFace::create(std::move(fontFile), CELL_HEIGHT, text::FontFace::Rendering::Mono);
    if (!face)
    {
        std::fprintf(stderr, "fontpicture: cannot read the font \"%s\"\n", argv[2]);
        return 1;
    }
    std::vector<uint8_t> picture(size_t(WIDTH) * CELL_HEIGHT, 0);
    for (int cell = 0; cell <= LAST - FIRST; ++cell)
        drawCell(*face, cell, picture);
    const std::string file = bmp(picture);
    const std::string temporary = std::string(argv[1]) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(file.data(), std::streamsize(file.size())) || !out.flush())
        {
            std::fprintf(stderr, "fontpicture: cannot write \"%s\"\n", temporary.c_str());
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[1]) != 0)
    {
        std::fprintf(stderr, "fontpicture: cannot write \"%s\"\n", argv[1]);
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
