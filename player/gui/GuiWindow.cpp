/*
 * Holds a window's rectangle and derives its scaled size, position and hover state. The rectangle
 * is stored unscaled and relative to the parent; scale and position are worked out up the parent
 * chain on each call, so a change in a parent takes effect at once. The mouse handlers here
 * decline their events, leaving derived classes to take them.
 */
#include "player/gui/GuiWindow.h"

#include "player/gui/Gui.h"

GuiWindow::GuiWindow(Gui* gui, GuiWindow* parent) : m_gui(gui), m_parent(parent)
{
}

void GuiWindow::setPosition(float x, float y)
{
    m_rect.moveTo({x, y});
}

void GuiWindow::setSize(float width, float height)
{
    // Measured from the current left and top, so the corner stays put and a later setPosition
    // carries the size along.
    m_rect.right = truncateToInt(double(m_rect.left) + double(width));
    m_rect.bottom = truncateToInt(double(m_rect.top) + double(height));
}

GuiPoint GuiWindow::getAbsoluteScale() const
{
    if (!m_parent)
        return m_scale;
    const GuiPoint p = m_parent->getAbsoluteScale();
    return {m_scale.x * p.x, m_scale.y * p.y};
}

GuiPoint GuiWindow::getScaledPosition() const
{
    const GuiPoint s = getAbsoluteScale();
    // The window's own scale moves its offset too: left 10 with scale 2 under a parent scale of 3
    // gives 60.
    return {float(m_rect.left) * s.x, float(m_rect.top) * s.y};
}

GuiPoint GuiWindow::getScaledSize() const
{
    const GuiPoint s = getAbsoluteScale();
    return {float(double(m_rect.right) - double(m_rect.left)) * s.x,
            float(double(m_rect.bottom) - double(m_rect.top)) * s.y};
}

GuiPoint GuiWindow::getAbsolutePosition() const
{
    const GuiPoint own = getScaledPosition();
    if (!m_parent)
        return own;
    const GuiPoint p = m_parent->getAbsolutePosition();
    return {own.x + p.x, own.y + p.y};
}

GuiRect GuiWindow::getScreenRect() const
{
    const GuiPoint p = getAbsolutePosition();
    const GuiPoint s = getScaledSize();
    return GuiRect::fromFloats(p.x, p.y, s.x, s.y);
}

// The point must be in the parent's space, since the parent's position is not added here. The call
// is more than a query: it fires enter and leave when the answer changes.
bool GuiWindow::hitTest(const GuiPoint& p)
{
    const GuiPoint a = getScaledPosition();
    const GuiPoint s = getScaledSize();
    // The right and bottom edges are outside, so windows that touch do not both claim the shared
    // edge, and one without width or height is not hit.
    const bool inside = a.x <= p.x && p.x < a.x + s.x && a.y <= p.y && p.y < a.y + s.y;
    if (inside && !m_mouseOver)
        onMouseEnter();
    else if (!inside && m_mouseOver)
        onMouseLeave(p);
    // Set after the callbacks, which therefore still find the previous state in m_mouseOver.
    m_mouseOver = inside;
    return inside;
}

void GuiWindow::draw(double)
{
}

bool GuiWindow::onMouseMove(const GuiPoint&, const GuiPoint&, bool)
{
    return false;
}

bool GuiWindow::onMouseWheel(const GuiPoint&, int, bool)
{
    return false;
}

bool GuiWindow::onMouseDown(const GuiPoint&, bool)
{
    return false;
}

bool GuiWindow::onMouseUp(const GuiPoint&, bool)
{
    return false;
}

void GuiWindow::onMouseLeave(const GuiPoint&)
{
    // Leaving counts as losing the capture, which is how a pressed button drops its press.
    onCaptureLost();
}

void GuiWindow::setCaption(const char* text)
{
    // assign() keeps the buffer when the new text fits, so a caption
    // refreshed every frame does not allocate.
    if (text)
        m_caption.assign(text);
    else
        m_caption.clear();
}

void GuiWindow::setFocus()
{
    if (m_gui)
        m_gui->setFocusWindow(this);
}
