#pragma once

#include "player/gui/GuiLook.h"
#include "player/gui/GuiWindow.h"

// A check box: every press toggles it and calls `onChanged`. When checked it
// shows the checked look, or the alternate one while `isAlternate`.
class GuiControlCheck : public GuiControl
{
public:
    enum Look
    {
        LOOK_CHECKED = 0,
        LOOK_UNCHECKED = 1,
        LOOK_ALTERNATE = 2,
    };

    // At (0, 0), 50 × 50, unchecked. Looks from the manager's skin: checked
    // (0, 0)–(50, 50), unchecked (0, 0)–(150, 50), alternate (0, 0)–(50, 150).
    GuiControlCheck(Gui* gui, GuiWindow* parent);

    void draw(double t) override;
    bool onMouseDown(const GuiPoint& p, bool flag) override;
    // Called when a press changed the state; nothing here.
    virtual void onChanged() {}

    void setChecked(bool checked) { m_checked = checked; }
    void setAlternate(bool alternate) { m_alternate = alternate; }
    bool isChecked() const { return m_checked; }
    bool isAlternate() const { return m_alternate; }
    void setCheckedLook(Texture* texture, const GuiRect& texels) { m_looks[LOOK_CHECKED] = {texture, texels}; }
    void setUncheckedLook(Texture* texture, const GuiRect& texels) { m_looks[LOOK_UNCHECKED] = {texture, texels}; }
    void setAlternateLook(Texture* texture, const GuiRect& texels) { m_looks[LOOK_ALTERNATE] = {texture, texels}; }

    const GuiLook& currentLook() const;

private:
    bool m_checked = false;
    bool m_alternate = false;
    GuiLook m_looks[3];
};
