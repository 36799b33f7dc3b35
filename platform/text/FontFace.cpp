/*
 * Opens a font from memory with FreeType at a Windows cell height and turns characters into glyph
 * indices, and glyph indices into 8-bit coverage images. Both factories end in `open`, which hands
 * out a face only when every FreeType step succeeded, so the later methods use it unchecked.
 * Rendering goes through the face's one glyph slot, which the next glyph overwrites; the image is
 * therefore copied out before returning. Although const, `renderGlyph` changes FreeType's state,
 * so one face must not render on two threads at once.
 */
#include "platform/text/FontFace.h"

#include "platform/resources/Resources.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>

namespace text
{
namespace
{
// The resource id under which the build compiles DejaVu Sans in.
constexpr const char* FONT_RESOURCE_TYPE = "FONT";
constexpr uint16_t DEJAVU_SANS_ID = 1;
}

// A FreeType library of the face's own: FreeType objects are not shared
// between faces, so faces need no lock between them.
struct FontFace::Library
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    ~Library()
    {
        // The face goes before its library: FT_Done_FreeType also frees the faces made from it, so
        // the other order would free the face twice. Either may be null when `open` gave up
        // halfway.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

// Defined here because destroying the unique_ptr needs the complete Library, which the header only
// declares.
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::createDejaVuSans(int cellHeight)
{
    resources::Blob blob;
    if (!resources::find(FONT_RESOURCE_TYPE, DEJAVU_SANS_ID, &blob))
        return nullptr;
    return open(blob.data, blob.size, {}, cellHeight, Rendering::Grey);
}

std::unique_ptr<FontFace> FontFace::create(std::vector<uint8_t> fontFile, int cellHeight, Rendering rendering)
{
    // Pointer and size are read before the move, which leaves the vector empty; within one call
    // the order of the arguments would not be certain.
    const uint8_t* data = fontFile.data();
    const size_t size = fontFile.size();
    return open(data, size, std::move(fontFile), cellHeight, rendering);
}

std::unique_ptr<FontFace> FontFace::open(const uint8_t* data, size_t size, std::vector<uint8_t> owned, int cellHeight,
                                         Rendering rendering)
{
    // The upper limit makes the size fit FT_Long, which has 32 bits on some platforms.
    if (cellHeight < 1 || cellHeight > 1024 || size == 0 || size > size_t(0x7FFFFFFF))
        return nullptr;
    std::unique_ptr<FontFace> font(new FontFace);
    font->m_owned = std::move(owned);  // the vector's buffer, and so `data`, stays where it is
    font->m_rendering = rendering;
    font->m_library = std::make_unique<Library>();
    Library& l = *font->m_library;
    if (FT_Init_FreeType(&l.library) != 0 || FT_New_Memory_Face(l.library, data, FT_Long(size), 0, &l.face) != 0 ||
        !FT_IS_SCALABLE(l.face) || l.face->ascender <= l.face->descender)
        return nullptr;
    // The Windows cell height: ascender and descender together fill it.
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    // FreeType takes 26.6 fixed point, 64 units to a pixel: a cell of 16 becomes 1024.
    request.height = FT_Long(cellHeight) * 64;
    if (FT_Request_Size(l.face, &request) != 0)
        return nullptr;
    if (FT_Select_Charmap(l.face, FT_ENCODING_UNICODE) != 0)
        return nullptr;
    font->m_lineHeight = cellHeight;
    const double ascender = l.face->ascender, descender = -double(l.face->descender);
    // The ascender's share of the cell, rounded: ascender 1900 and descender -500 in a cell of 16
    // give 16 * 1900 / 2400 = 12.67, so 13 rows. The check above keeps the divisor positive.
    font->m_ascent = int(std::lround(cellHeight * ascender / (ascender + descender)));
    return font;
}

uint32_t FontFace::glyphIndex(uint32_t codePoint) const
{
    return FT_Get_Char_Index(m_library->face, FT_ULong(codePoint));
}

bool FontFace::renderGlyph(uint32_t glyphIndex, GlyphImage* out) const
{
    *out = GlyphImage{};
    FT_Face face = m_library->face;
    const bool mono = m_rendering == Rendering::Mono;
    // No kerning is ever applied: pens move by whole advances.
    const FT_Int32 load = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
    if (FT_Load_Glyph(face, glyphIndex, load) != 0 ||
        FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Rounds the 26.6 advance to whole pixels: 610 (9.53 pixels) gives 642 >> 6 = 10.
    out->advance = int32_t((slot->advance.x + 32) >> 6);
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    out->width = int32_t(bitmap.width);
    out->height = int32_t(bitmap.rows);
    out->coverage.resize(size_t(out->width) * size_t(out->height));
    for (int32_t y = 0; y < out->height; ++y)
    {
        // Rows lie `pitch` bytes apart, which can differ from the width; the signed offset also
        // allows a negative pitch.
        const uint8_t* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
        uint8_t* target = out->coverage.data() + size_t(y) * size_t(out->width);
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        {
            // Eight pixels to a byte, leftmost in the highest bit: x = 10 reads byte 1 with mask
            // 0x20.
            for (int32_t x = 0; x < out->width; ++x)
                target[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        }
        else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256)
            std::memcpy(target, row, size_t(out->width));
        else
        {
            *out = GlyphImage{};
            return false;
        }
    }
    return true;
}
}
