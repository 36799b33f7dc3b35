#pragma once

#include <cstdint>
#include <memory>

class File;
class Meta;
class Scene;

// 3D text: a scene of its own with a camera 54 units in front of the
// origin, a light, and one object per character of up to three lines, each
// character's mesh a layer of the object file "font.lwo". Lines are laid
// right-aligned from their last character to their first.
//
// Texts are UTF-8, bytes that are not UTF-8 read as Windows-1252.
class Text2
{
public:
    static constexpr const char* FONT_FILE = "font.lwo";
    // Where each line's last character ends, and each line's height.
    static constexpr float RIGHT_EDGE = 21.7f;
    static constexpr float LINE_Y[3] = {-14.0f, -15.0f, -16.0f};
    // How far a space moves the pen, and the gap between two characters.
    static constexpr float SPACE_WIDTH = 0.7f;
    static constexpr float GAP = 0.05f;
    static constexpr float CAMERA_Z = -54.0f;
    static constexpr float GLYPH_Z = 1.0f;

    // Builds the scene for `meta` (whose cache keeps "font.lwo") with the
    // letters of the three lines, any of which may be null. Without
    // "font.lwo" in `archive` the failure is reported once and the scene has
    // its camera and light but no letters.
    Text2(const char* line1, const char* line2, const char* line3, File* archive, Meta* meta);
    virtual ~Text2();
    Text2(const Text2&) = delete;
    Text2& operator=(const Text2&) = delete;

    Scene& scene() const { return *m_scene; }

    // The zero-based layer of "font.lwo" that shows a character (Unicode;
    // the euro sign is U+20AC), or −1 when the font has none (the space
    // among them).
    static int32_t glyphLayerIndex(uint32_t character);

private:
    void layLine(const char* line, float y, File* archive);

    std::unique_ptr<Scene> m_scene;
};
