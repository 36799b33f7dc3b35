#pragma once

#include "player/gui/GuiLook.h"
#include "player/gui/GuiWindow.h"

#include <cstdint>
#include <map>

// What the knob and the stepper share: an integer value kept within
// [min, max] and one picture (frame) per value, index value − min. Only
// frames set with `setFrame` exist; a value without one draws an
// untextured quad in the window's corner colours.
class GuiValueControl : public GuiControl
{
public:
    using GuiControl::GuiControl;

    // Called when the mouse changed the value; nothing here.
    virtual void onChanged() {}

    // `v` clamped to [min, max]; no notification.
    void setValue(int32_t v) { setClampedValue(v); }
    int32_t getValue() const { return m_value; }
    // `setMin(min)`, then `setMax(max)`: a range wholly above the old
    // maximum changes only the maximum.
    void setRange(int32_t min, int32_t max);
    // Only when v ≤ max (for `setMin`) or v ≥ min (for `setMax`); frames
    // beyond the new count are dropped. The value is not clamped.
    void setMin(int32_t v);
    void setMax(int32_t v);
    int32_t getMin() const { return m_min; }
    int32_t getMax() const { return m_max; }
    int64_t valueCount() const { return int64_t(m_max) - int64_t(m_min) + 1; }
    // The frame of `value` when min ≤ value ≤ max; otherwise nothing.
    void setFrame(int32_t value, Texture* texture, const GuiRect& texels);
    // The frame of index value − min (empty when never set).
    GuiLook frame(int64_t index) const;

    // The current value's frame, unless min and max are both 0.
    void draw(double t) override;

protected:
    // Clamps in 64 bits, so sums of two 32-bit values cannot overflow.
    void setClampedValue(int64_t v);
    // Sets the value and tells `onChanged` when it changed.
    void changeValue(int64_t v);

private:
    void dropFramesBeyondCount();

    int32_t m_value = 0;
    int32_t m_min = 0;
    int32_t m_max = 0;
    // Sparse: a control with a wide range costs nothing for values without a picture.
    std::map<int64_t, GuiLook> m_frames;
};
