#pragma once

#include "player/gui/GuiValueControl.h"

// A knob covering 270 degrees: the value grows counter-clockwise from the
// top (0) round to the right (max) while the button is held; the wheel
// moves it by a ninth of the maximum per notch.
class GuiControlTurn : public GuiValueControl
{
public:
    GuiControlTurn(Gui* gui, GuiWindow* parent);

    bool onMouseMove(const GuiPoint& p, const GuiPoint& delta, bool buttonDown) override;
    bool onMouseWheel(const GuiPoint& p, int wheel, bool buttonDown) override;
};
