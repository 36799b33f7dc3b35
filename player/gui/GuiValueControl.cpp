/*
 * Keeps an integer within a range and draws the picture that belongs to it. changeValue stores
 * through the same clamp as setValue, but also reports a change. Pictures are keyed by their
 * distance from the minimum.
 */
#include "player/gui/GuiValueControl.h"

#include "player/gui/Gui.h"

#include <algorithm>

void GuiValueControl::setClampedValue(int64_t v)
{
    // std::clamp needs its lower bound not to exceed the upper one, which the inner max ensures.
    m_value = int32_t(std::clamp(v, int64_t(m_min), int64_t(std::max(m_min, m_max))));
}

void GuiValueControl::changeValue(int64_t v)
{
    const int32_t old = m_value;
    setClampedValue(v);
    // Compared after clamping: at a maximum of 10, asking for 15 when the value is 10 reports
    // nothing.
    if (m_value != old)
        onChanged();
}

void GuiValueControl::setRange(int32_t min, int32_t max)
{
    setMin(min);
    setMax(max);
}

void GuiValueControl::setMin(int32_t v)
{
    if (v > getMax())
        return;
    m_min = v;
    dropFramesBeyondCount();
}

void GuiValueControl::setMax(int32_t v)
{
    if (v < getMin())
        return;
    m_max = v;
    dropFramesBeyondCount();
}

void GuiValueControl::dropFramesBeyondCount()
{
    // Valid indices run from 0 to count - 1, so a range of 3 to 7 keeps 0 to 4.
    m_frames.erase(m_frames.lower_bound(valueCount()), m_frames.end());
}

void GuiValueControl::setFrame(int32_t value, Texture* texture, const GuiRect& texels)
{
    if (value < getMin() || value > getMax())
        return;
    m_frames[int64_t(value) - getMin()] = {texture, texels};
}

GuiLook GuiValueControl::frame(int64_t index) const
{
    const auto it = m_frames.find(index);
    return it != m_frames.end() ? it->second : GuiLook{};
}

void GuiValueControl::draw(double)
{
    if (!m_gui || (m_min == 0 && m_max == 0))
        return;
    m_gui->drawLook(m_colours, frame(int64_t(getValue()) - getMin()), getAbsolutePosition(), getScaledSize());
}
