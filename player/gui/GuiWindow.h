#pragma once

#include "player/gui/GuiRect.h"
#include "player/gui/PanelColours.h"

#include <string>

class Gui;

// Every element of the GUI overlay: a rectangle with four corner colours, a
// caption, a scale, a parent and the visible, enabled and mouse-over flags.
// The rectangle is held unscaled and relative to the parent's scaled
// position (to the screen for a top-level window); scale factors multiply
// through the parent chain. Placement on screen is computed on every use.
//
// Mouse points reach a window in its parent's space: screen pixels for a
// top-level window, dialog-local pixels for a child.
class GuiWindow
{
public:
    GuiWindow(Gui* gui, GuiWindow* parent);
    virtual ~GuiWindow() = default;
    GuiWindow(const GuiWindow&) = delete;
    GuiWindow& operator=(const GuiWindow&) = delete;

    virtual void setEnabled(bool enabled) { m_enabled = enabled; }
    virtual void setVisible(bool visible) { m_visible = visible; }
    bool isEnabled() const { return m_enabled; }
    bool isVisible() const { return m_visible; }
    bool isMouseOver() const { return m_mouseOver; }

    // Moves the top-left corner and keeps the size.
    void setPosition(float x, float y);
    void setPosition(const GuiPoint& p) { setPosition(p.x, p.y); }
    // Keeps the top-left corner.
    void setSize(float width, float height);
    void setSize(const GuiPoint& size) { setSize(size.x, size.y); }
    void setScale(float sx, float sy) { m_scale = {sx, sy}; }
    void setScale(const GuiPoint& scale) { m_scale = scale; }

    // Own scale times the parent's absolute scale.
    GuiPoint getAbsoluteScale() const;
    // (left, top) times the absolute scale.
    GuiPoint getScaledPosition() const;
    // (width, height) times the absolute scale.
    GuiPoint getScaledSize() const;
    // The scaled position plus the parent's absolute position.
    GuiPoint getAbsolutePosition() const;
    GuiRect getScreenRect() const;
    GuiRect& getRect() { return m_rect; }
    const GuiRect& getRect() const { return m_rect; }
    GuiWindow* getParent() const { return m_parent; }

    PanelColours& colours() { return m_colours; }
    const PanelColours& colours() const { return m_colours; }

    // Whether `p` (in the parent's space) lies inside: left and top edges
    // in, right and bottom out. Keeps the mouse-over flag and calls
    // `onMouseEnter` or `onMouseLeave` when it changes.
    virtual bool hitTest(const GuiPoint& p);
    virtual void draw(double t);

    // Mouse events; true when the window took the event.
    virtual bool onMouseMove(const GuiPoint& p, const GuiPoint& delta, bool buttonDown);
    virtual bool onMouseWheel(const GuiPoint& p, int wheel, bool buttonDown);
    virtual bool onMouseDown(const GuiPoint& p, bool flag);
    virtual bool onMouseUp(const GuiPoint& p, bool flag);
    virtual void onMouseEnter() {}
    virtual void onMouseLeave(const GuiPoint& p);
    virtual void onCaptureLost() {}

    // A null text empties the caption.
    virtual void setCaption(const char* text);
    const char* getCaption() const { return m_caption.c_str(); }
    // Makes this window the focus window of its manager.
    void setFocus();

protected:
    Gui* m_gui;
    PanelColours m_colours;
    GuiRect m_rect;
    GuiPoint m_scale{1.0f, 1.0f};
    GuiWindow* m_parent;  // not owned
    bool m_visible = true;
    bool m_enabled = true;
    bool m_mouseOver = false;
    std::string m_caption;
};

// The base of every control: a window that can be clicked. `onClick` does
// nothing unless a control (or its user) overrides it.
class GuiControl : public GuiWindow
{
public:
    using GuiWindow::GuiWindow;

    virtual void onClick() {}
};
