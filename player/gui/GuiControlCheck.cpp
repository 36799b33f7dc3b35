/*
 * Draws a check box and flips its state on the press, with no part played by the release. The new
 * state is stored before onChanged runs, so an override reads the new value.
 */
#include "player/gui/GuiControlCheck.h"

#include "platform/text/TextFormat.h"
#include "player/gui/Gui.h"

GuiControlCheck::GuiControlCheck(Gui* gui, GuiWindow* parent) : GuiControl(gui, parent)
{
    setPosition(0.0f, 0.0f);
    setSize(50.0f, 50.0f);
    Texture* skin = gui ? gui->skin() : nullptr;
    m_looks[LOOK_CHECKED] = {skin, {0, 0, 50, 50}};
    m_looks[LOOK_UNCHECKED] = {skin, {0, 0, 150, 50}};
    m_looks[LOOK_ALTERNATE] = {skin, {0, 0, 50, 150}};
}

const GuiLook& GuiControlCheck::currentLook() const
{
    // The alternate flag has no effect while the box is unchecked.
    if (!isChecked())
        return m_looks[LOOK_UNCHECKED];
    return m_looks[isAlternate() ? LOOK_ALTERNATE : LOOK_CHECKED];
}

void GuiControlCheck::draw(double)
{
    if (!m_gui)
        return;
    const GuiPoint p = getAbsolutePosition();
    const GuiPoint s = getScaledSize();
    m_gui->drawLook(m_colours, currentLook(), p, s);
    // The caption is centred over the picture, not placed beside it.
    m_gui->drawText(getCaption(), {1, 1, 1, 1}, GuiRect::fromFloats(p.x, p.y, s.x, s.y),
                    text::DT_CENTER | text::DT_VCENTER);
}

bool GuiControlCheck::onMouseDown(const GuiPoint&, bool)
{
    setChecked(!isChecked());
    onChanged();
    return true;
}
