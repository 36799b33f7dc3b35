#include "player/gui/GuiControlTurn.h"

#include <cmath>

namespace
{
// 2 ÷ 3π: a full turn of 2π covers 4/3 of the range, so the 270 degrees
// from the top round to the right cover all of it.
constexpr float RANGE_PER_RADIAN = 0.21220659f;
constexpr float PI = 3.14159265358979f;
}

GuiControlTurn::GuiControlTurn(Gui* gui, GuiWindow* parent) : GuiValueControl(gui, parent)
{
    setPosition(0.0f, 0.0f);
    setSize(0.0f, 0.0f);
}

bool GuiControlTurn::onMouseWheel(const GuiPoint&, int wheel, bool)
{
    // One notch of 120 moves by a ninth of the maximum; the product is
    // taken in 64 bits, where it cannot overflow.
    changeValue(int64_t(getValue()) - int64_t(getMax()) * wheel / 1080);
    return true;
}

bool GuiControlTurn::onMouseMove(const GuiPoint& p, const GuiPoint&, bool buttonDown)
{
    if (!buttonDown)
        return false;
    const GuiPoint a = getScaledPosition();
    const GuiPoint s = getScaledSize();
    const float dx = (p.x - a.x) - s.x * 0.5f;
    const float dy = (p.y - a.y) - s.y * 0.5f;
    // 0 straight above the centre (y grows downwards), π/2 to the left, π
    // below, 3π/2 to the right.
    const float theta = std::atan2(dx, dy) + PI;
    const float v = float(getMax()) * theta * RANGE_PER_RADIAN;
    // The upper right quarter lies beyond the maximum: the value stays.
    if (double(v) <= double(getMax()))
        changeValue(truncateToInt(v));
    return true;
}
