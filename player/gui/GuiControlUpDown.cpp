#include "player/gui/GuiControlUpDown.h"

#include <cmath>

GuiControlUpDown::GuiControlUpDown(Gui* gui, GuiWindow* parent) : GuiValueControl(gui, parent)
{
}

bool GuiControlUpDown::onMouseWheel(const GuiPoint&, int wheel, bool)
{
    // A notch up (positive) lowers the value by one; part of a notch does nothing.
    changeValue(int64_t(getValue()) - wheel / 120);
    return true;
}

bool GuiControlUpDown::onMouseMove(const GuiPoint& p, const GuiPoint&, bool buttonDown)
{
    if (!buttonDown)
    {
        m_dragging = false;
        return false;
    }
    if (!m_dragging)
    {
        m_dragStartValue = getValue();
        m_dragStart = p;
        m_dragging = true;
    }
    const double height = getScaledSize().y;
    // A control without height has no step size: the drag changes nothing.
    if (height == 0.0 || !std::isfinite(height))
        return true;
    const double steps =
        std::floor(double(p.y - m_dragStart.y) / height * double(getAbsoluteScale().y) * 5.0 + 0.5);
    if (std::isfinite(steps))
        changeValue(int64_t(m_dragStartValue) + truncateToInt(steps));
    return true;
}
