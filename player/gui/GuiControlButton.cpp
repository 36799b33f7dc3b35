/*
 * Draws a push button and turns mouse events into clicks. A press sets the pressed flag, and a
 * release clicks only while that flag is still set, so a press that began elsewhere or was
 * cancelled when the pointer left ends without a click. Drawing takes one picture and tint from
 * currentLook, which tests disabled first, then pressed, then mouse-over.
 */
#include "player/gui/GuiControlButton.h"

#include "player/gui/Gui.h"
#include "platform/text/TextFormat.h"

namespace
{
constexpr Color4f WHITE{1, 1, 1, 1};
}

GuiControlButton::GuiControlButton(Gui* gui, GuiWindow* parent) : GuiControl(gui, parent)
{
    setPosition(10.0f, 10.0f);
    setSize(135.0f, 50.0f);
    Texture* skin = gui ? gui->skin() : nullptr;
    m_looks[LOOK_PRESSED] = {skin, {0, 0, 135, 50}};
    m_looks[LOOK_NORMAL] = {skin, {135, 0, 270, 50}};
    m_looks[LOOK_MOUSE_OVER] = m_looks[LOOK_NORMAL];
    // The null texture makes currentLook use whatever normal picture is set at that moment,
    // including one set later with setNormalLook.
    m_looks[LOOK_DISABLED] = {nullptr, m_looks[LOOK_NORMAL].rect};
    m_lookColour[LOOK_PRESSED] = m_lookColour[LOOK_NORMAL] = m_lookColour[LOOK_MOUSE_OVER] = WHITE;
    m_lookColour[LOOK_DISABLED] = {0.3f, 0.3f, 0.3f, 1.0f};
}

GuiLook GuiControlButton::currentLook(Color4f* tint) const
{
    int look = LOOK_NORMAL;
    if (!isEnabled())
    {
        // Without a picture of its own the disabled button is the normal
        // picture, tinted.
        *tint = m_lookColour[LOOK_DISABLED];
        return m_looks[LOOK_DISABLED].texture ? m_looks[LOOK_DISABLED] : m_looks[LOOK_NORMAL];
    }
    if (isPressed())
        look = LOOK_PRESSED;
    else if (isMouseOver())
        look = LOOK_MOUSE_OVER;
    *tint = m_lookColour[look];
    return m_looks[look];
}

void GuiControlButton::draw(double)
{
    if (!m_gui)
        return;
    const GuiPoint p = getAbsolutePosition();
    const GuiPoint s = getScaledSize();
    Color4f tint;
    const GuiLook look = currentLook(&tint);
    PanelColours colours;
    colours.setAll(tint);
    m_gui->drawLook(colours, look, p, s);
    // The caption stays white in every state; the tint dims only the picture.
    m_gui->drawText(getCaption(), WHITE, GuiRect::fromFloats(p.x, p.y, s.x, s.y), text::DT_CENTER | text::DT_VCENTER);
}

bool GuiControlButton::onMouseDown(const GuiPoint&, bool)
{
    setPressed(true);
    return true;
}

bool GuiControlButton::onMouseUp(const GuiPoint&, bool)
{
    if (isPressed())
    {
        // Cleared before onClick, so a handler already finds the button released.
        setPressed(false);
        onClick();
    }
    return true;
}

void GuiControlButton::onCaptureLost()
{
    setPressed(false);
}
