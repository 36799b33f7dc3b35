// Lays out and measures any bytes as text: the first bytes choose the
// rectangle and the format, the rest is the text (UTF-8 or Windows-1252).
#include "platform/text/Font.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::unique_ptr<text::FontFace> face = text::FontFace::createDejaVuSans(16);
    static text::GlyphAtlas atlas(*face);
    static text::TextLayout layout(atlas);
    static std::vector<text::TextVertex> vertices;
    gfx::Rect rect{0, 0, 0, 0};
    uint32_t format = 0;
    if (size < sizeof rect + sizeof format)
        return 0;
    std::memcpy(&rect, data, sizeof rect);
    std::memcpy(&format, data + sizeof rect, sizeof format);
    const std::string_view text(reinterpret_cast<const char*>(data) + sizeof rect + sizeof format,
                                size - sizeof rect - sizeof format);
    layout.layout(text, rect, format, 0xFFFFFFFF, vertices);
    layout.measure(text);
    return 0;
}
