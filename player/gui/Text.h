#pragma once

#include "player/gui/Gui.h"
#include "render/EngineResource.h"

#include <cstdint>

class Engine;
class File;
class Image;

namespace gfx
{
class Texture;
}

// Short lines of 2D text over the frame: strings are stamped glyph by glyph
// from the bitmap font "small.bmp" (one row of 7 × 11 cells, the cell of
// character c at column (c − 32) × 7) into an overlay texture as wide as the
// back buffer and half as high, which `render` draws as one quad over the
// upper half of the frame. Text stays until `clear`.
//
// Texts are UTF-8, bytes that are not UTF-8 read as Windows-1252 (the font's
// code page). Printing is clipped to the overlay pixel by pixel; a
// character without a cell in the font is skipped, though the pen still
// moves on by one cell.
class Text : public EngineResource
{
public:
    static constexpr int32_t CELL_WIDTH = 7;
    static constexpr int32_t CELL_HEIGHT = 11;

    // Makes the overlay on the first head's device, reads "small.bmp" from
    // `resources` and clears the overlay. Without a device, a font or a
    // resource file the text draws nothing; nothing is reported.
    Text(Engine* engine, File* resources);
    ~Text() override;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    // Stamps `text` with its top-left corner at texel (x, y): every cell is
    // an opaque 7 × 11 box, its background included.
    void print(int32_t x, int32_t y, const char* text);
    // Draws the overlay over the current frame on the first head's device.
    void render();
    // Makes the overlay transparent black.
    void clear();
    // The packed ARGB colour of the quad's vertices, as a number: truncated,
    // NaN and values below 0 as 0, values above 0xFFFFFFFF as 0xFFFFFFFF.
    // The overlay's texels alone reach the screen.
    void setColor(float value);

    uint32_t color() const { return m_quad[0].colour; }
    // Null when it could not be made.
    gfx::Texture* overlay() const { return m_overlay; }
    int32_t overlayWidth() const { return m_width; }
    int32_t overlayHeight() const { return m_height; }
    // Null when "small.bmp" could not be read.
    const Image* font() const { return m_font; }

private:
    void stampCell(uint32_t* texels, int32_t pitch, int32_t cell, int64_t x, int64_t y) const;

    Engine* m_engine;
    Image* m_font = nullptr;  // one reference held
    gfx::Texture* m_overlay = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    GuiQuadVertex m_quad[4];
};
