#pragma once

#include "player/gui/GuiWindow.h"

#include <memory>
#include <vector>

class GuiControlButton;
class GuiControlStatic;
class Texture;

// A top-level panel that owns child controls: it draws a title bar above
// its rectangle, its background and its children, and hands each mouse
// event to the first child under the pointer, in the dialog's own space.
class GuiDialog : public GuiWindow
{
public:
    // Corner colours (0.2, 0.4, 0.8, 0.8), at (10, 10), 200 × 200, no title
    // bar (height 20 when shown), background shown without a texture.
    GuiDialog(Gui* gui, GuiWindow* parent);
    ~GuiDialog() override;

    // The dialog owns `w` from now on; `w` must have been made with this
    // dialog as its parent. Null, the dialog itself, a window with another
    // parent or none, and a window that is already a child are refused
    // (false), and stay the caller's.
    bool addControl(GuiWindow* w);
    // A new static control or button with this dialog as parent, added.
    GuiControlStatic* addStatic();
    GuiControlButton* addButton();
    // `onClick` of every child under the pointer, in order.
    void clickHovered();

    void draw(double t) override;
    bool onMouseMove(const GuiPoint& p, const GuiPoint& delta, bool buttonDown) override;
    bool onMouseWheel(const GuiPoint& p, int wheel, bool buttonDown) override;
    bool onMouseDown(const GuiPoint& p, bool flag) override;
    bool onMouseUp(const GuiPoint& p, bool flag) override;

    void setHideBackground(bool hide) { m_hideBackground = hide; }
    void setHasTitleBar(bool on) { m_hasTitleBar = on; }
    bool hasTitleBar() const { return m_hasTitleBar; }
    void setTitleHeight(int32_t height) { m_titleHeight = height; }
    int32_t titleHeight() const { return m_titleHeight; }
    // A background texture (not owned) and the texels of it that are drawn.
    void setBackground(Texture* texture, const GuiRect& texels);

    size_t childCount() const { return m_children.size(); }
    GuiWindow* child(size_t index) const { return m_children[index].get(); }

private:
    // The first child hit by `p` (made dialog-local) that takes the event
    // `offer`; whether one did.
    template <typename Offer>
    bool route(const GuiPoint& p, Offer offer);

    std::vector<std::unique_ptr<GuiWindow>> m_children;
    bool m_hideBackground = false;
    bool m_hasTitleBar = false;
    int32_t m_titleHeight = 20;
    Texture* m_background = nullptr;  // not owned
    GuiRect m_backgroundRect;
};
