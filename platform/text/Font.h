#pragma once

#include "platform/gfx/Device.h"
#include "platform/text/FontFace.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/text/TextFormat.h"
#include "platform/text/TextLayout.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The text font of the GUI, in place of the D3DX font: DejaVu Sans at a
// Windows cell height, drawn on any device with the DrawText flags of
// TextFormat.h. Texts are UTF-8; bytes that are not UTF-8 read as
// Windows-1252. Glyphs are rasterised once for all devices; each device
// gets its own atlas texture (and drawing program) on its first draw.
//
// `drawText` sets the states it needs and gives back every state it set:
// blending (source alpha over inverse source alpha), no depth test or
// depth writes, no stencil, no culling, solid fill, all colour channels,
// its own program, vertex declaration and texture 0; stream 0 and the
// index buffer, which a draw from memory unbinds, are bound again. The
// viewport and the scissor rectangle are the caller's and limit the text.
//
// Device objects follow the release and restore pair around a device
// reset: `releaseDeviceObjects` frees every device's atlas, program and
// declaration and lets go of the devices; until `restoreDeviceObjects`,
// `drawText` draws nothing.
namespace text
{
class Font
{
public:
    // DejaVu Sans whose ascender and descender fill `cellHeight` pixels (the
    // GUI's 16 gives lines of 16 rows with the baseline 13 rows down); null
    // when the face cannot be made.
    static std::unique_ptr<Font> create(int cellHeight = 16);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Draws `text` into `rect` with the DT_* flags of `format` in `colour`
    // (ARGB, alpha scaling the glyphs' coverage), with one draw call. False
    // when nothing could be drawn: released, or the device could not make
    // its objects. Empty text and text wholly clipped away are true.
    bool drawText(gfx::Device& device, std::string_view text, const gfx::Rect& rect, uint32_t format,
                  uint32_t colour);
    // The widest line's width and the height of all lines, in pixels.
    TextSize measure(std::string_view text) { return m_layout.measure(text); }

    int lineHeight() const { return m_face->lineHeight(); }
    int ascent() const { return m_face->ascent(); }

    void releaseDeviceObjects();
    void restoreDeviceObjects() { m_released = false; }
    // Whether `device` has its atlas texture now (for tests).
    bool hasDeviceObjects(const gfx::Device& device) const;

private:
    struct DeviceObjects
    {
        gfx::Device* device = nullptr;  // a reference held
        gfx::Texture* atlas = nullptr;
        uint32_t atlasHeight = 0;
        uint32_t atlasVersion = 0;
        gfx::Program* program = nullptr;
        gfx::VertexDeclaration* declaration = nullptr;
        int viewportUniform = -1;
        bool broken = false;  // the program or the atlas could not be made
    };

    explicit Font(std::unique_ptr<FontFace> face);
    DeviceObjects* objectsFor(gfx::Device& device);
    bool makeObjects(DeviceObjects& objects);
    bool updateAtlas(DeviceObjects& objects);
    void draw(DeviceObjects& objects);
    static void freeObjects(DeviceObjects& objects);

    std::unique_ptr<FontFace> m_face;
    GlyphAtlas m_atlas;
    TextLayout m_layout;
    std::vector<DeviceObjects> m_devices;
    std::vector<TextVertex> m_vertices;
    std::vector<uint16_t> m_indices;  // two triangles per glyph, for up to GLYPHS_PER_DRAW glyphs
    bool m_released = false;
};
}
