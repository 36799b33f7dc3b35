#pragma once

#include "foundation/Color4f.h"
#include "player/gui/GuiLook.h"
#include "player/gui/GuiWindow.h"

// A push button: pressed while the mouse button is held over it, clicked
// (`onClick`) when released over it. Leaving it while pressed cancels the
// press without a click. Each state has a look with a tint of its own.
class GuiControlButton : public GuiControl
{
public:
    enum Look
    {
        LOOK_PRESSED = 0,
        LOOK_NORMAL = 1,
        LOOK_MOUSE_OVER = 2,
        LOOK_DISABLED = 3,
    };

    // At (10, 10), 135 × 50. Looks from the manager's skin: pressed the
    // texels (0, 0)–(135, 50), normal and mouse-over (135, 0)–(270, 50),
    // white; disabled no texture with the normal texels, tinted
    // (0.3, 0.3, 0.3, 1).
    GuiControlButton(Gui* gui, GuiWindow* parent);

    void draw(double t) override;
    bool onMouseDown(const GuiPoint& p, bool flag) override;
    bool onMouseUp(const GuiPoint& p, bool flag) override;
    void onCaptureLost() override;

    void setPressed(bool pressed) { m_pressed = pressed; }
    bool isPressed() const { return m_pressed; }
    void setPressedLook(Texture* texture, const GuiRect& texels, const Color4f& tint)
    {
        setLook(LOOK_PRESSED, texture, texels, tint);
    }
    void setNormalLook(Texture* texture, const GuiRect& texels, const Color4f& tint)
    {
        setLook(LOOK_NORMAL, texture, texels, tint);
    }
    void setMouseOverLook(Texture* texture, const GuiRect& texels, const Color4f& tint)
    {
        setLook(LOOK_MOUSE_OVER, texture, texels, tint);
    }
    void setDisabledLook(Texture* texture, const GuiRect& texels, const Color4f& tint)
    {
        setLook(LOOK_DISABLED, texture, texels, tint);
    }

    // The look drawn now, with its tint.
    GuiLook currentLook(Color4f* tint) const;

private:
    void setLook(Look which, Texture* texture, const GuiRect& texels, const Color4f& tint)
    {
        m_looks[which] = {texture, texels};
        m_lookColour[which] = tint;
    }

    GuiLook m_looks[4];
    Color4f m_lookColour[4];
    bool m_pressed = false;
};
