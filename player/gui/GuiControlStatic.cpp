/*
 * Draws a caption over an optional picture, both placed by the control's scaled rectangle.
 */
#include "player/gui/GuiControlStatic.h"

#include "player/gui/Gui.h"

GuiControlStatic::GuiControlStatic(Gui* gui, GuiWindow* parent) : GuiControl(gui, parent)
{
    setPosition(0.0f, 0.0f);
    setSize(50.0f, 15.0f);
}

void GuiControlStatic::setPicture(Texture* picture, const GuiRect& texels)
{
    // Only the pointer is kept, so the texture must live as long as it is drawn here; null removes
    // the picture.
    m_picture = picture;
    m_pictureRect = texels;
}

void GuiControlStatic::draw(double)
{
    if (!m_gui)
        return;
    const GuiPoint p = getAbsolutePosition();
    const GuiPoint s = getScaledSize();
    // Drawn before the text, so that the caption lies on top.
    if (m_picture)
        m_gui->drawRect(m_colours, m_picture, p.x, p.y, s.x, s.y, float(m_pictureRect.left), float(m_pictureRect.top),
                        float(m_pictureRect.width()), float(m_pictureRect.height()));
    m_gui->drawText(getCaption(), m_textColour, GuiRect::fromFloats(p.x, p.y, s.x, s.y), m_format);
}
