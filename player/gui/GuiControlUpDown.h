#pragma once

#include "player/gui/GuiValueControl.h"

// A value dragged vertically (five steps per control height, down adds) or
// stepped by the wheel (one step per notch, up lowers).
class GuiControlUpDown : public GuiValueControl
{
public:
    GuiControlUpDown(Gui* gui, GuiWindow* parent);

    bool onMouseMove(const GuiPoint& p, const GuiPoint& delta, bool buttonDown) override;
    bool onMouseWheel(const GuiPoint& p, int wheel, bool buttonDown) override;

    // Kept for callers; nothing reads it.
    void setStepFlag(bool on) { m_stepFlag = on; }
    bool isDragging() const { return m_dragging; }

private:
    bool m_stepFlag = true;
    bool m_dragging = false;
    int32_t m_dragStartValue = 0;
    GuiPoint m_dragStart;
};
