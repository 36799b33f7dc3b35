#pragma once

#include "foundation/Color4f.h"
#include "player/gui/GuiWindow.h"

#include <cstdint>

class Texture;

// A caption, drawn with DrawText flags (unclipped by default, so a caption
// wider or taller than the control shows in full), over an optional picture.
class GuiControlStatic : public GuiControl
{
public:
    // At (0, 0), 50 × 15, DT_NOCLIP, white text, no picture.
    GuiControlStatic(Gui* gui, GuiWindow* parent);

    void draw(double t) override;

    void setFormat(uint32_t format) { m_format = format; }
    uint32_t format() const { return m_format; }
    void setTextColour(float r, float g, float b, float a) { m_textColour = {r, g, b, a}; }
    const Color4f& textColour() const { return m_textColour; }
    // A picture (not owned) and the texels of it that are drawn.
    void setPicture(Texture* picture, const GuiRect& texels);

private:
    uint32_t m_format = 0x100;
    Color4f m_textColour{1, 1, 1, 1};
    Texture* m_picture = nullptr;
    GuiRect m_pictureRect;
};
