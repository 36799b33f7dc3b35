/*
 * Draws a panel with its children and passes mouse events down to them. Positions arrive in the
 * space of the dialog's parent; route makes them local and offers the event to the children in the
 * order they were added until one takes it. Presses and releases count as taken whatever the
 * children answer, and so do moves with the button held, while a wheel event counts only if a
 * child takes it.
 */
#include "player/gui/GuiDialog.h"

#include "player/gui/Gui.h"
#include "player/gui/GuiControlButton.h"
#include "player/gui/GuiControlStatic.h"

#include <algorithm>

GuiDialog::GuiDialog(Gui* gui, GuiWindow* parent) : GuiWindow(gui, parent)
{
    m_colours.setAll({0.2f, 0.4f, 0.8f, 0.8f});
    setPosition(10.0f, 10.0f);
    setSize(200.0f, 200.0f);
}

GuiDialog::~GuiDialog() = default;

bool GuiDialog::addControl(GuiWindow* w)
{
    // A window made for another parent (or none) belongs elsewhere: a
    // top-level window to the manager, another dialog's child to that
    // dialog. Taking it too would delete it twice.
    if (!w || w == this || w->getParent() != this ||
        std::any_of(m_children.begin(), m_children.end(), [w](const auto& c) { return c.get() == w; }))
        return false;
    m_children.emplace_back(w);
    return true;
}

GuiControlStatic* GuiDialog::addStatic()
{
    auto* w = new GuiControlStatic(m_gui, this);
    // The control is new and has this dialog as parent, so addControl accepts it. The caller gets
    // a borrowed pointer.
    addControl(w);
    return w;
}

GuiControlButton* GuiDialog::addButton()
{
    auto* w = new GuiControlButton(m_gui, this);
    addControl(w);
    return w;
}

// Goes by the children's mouse-over state, not by a position, so it depends on earlier hit tests.
// Children that are not a GuiControl are skipped.
void GuiDialog::clickHovered()
{
    // By index: a click may add children.
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i]->isMouseOver())
            if (auto* control = dynamic_cast<GuiControl*>(m_children[i].get()))
                control->onClick();
}

void GuiDialog::setBackground(Texture* texture, const GuiRect& texels)
{
    m_background = texture;
    m_backgroundRect = texels;
}

void GuiDialog::draw(double t)
{
    if (m_gui)
    {
        const GuiPoint p = getAbsolutePosition();
        const GuiPoint s = getScaledSize();
        const float title = float(m_titleHeight);
        if (m_hasTitleBar)
        {
            PanelColours bar;
            bar.setAll({0.5f, 0.1f, 0.1f, 1.0f});
            // The bar sits above the rectangle that hitTest checks: with p.y at 10 and a title
            // height of 20 it covers y from -10 to 10. Its height is not scaled, though its width
            // is.
            m_gui->drawRect(bar, nullptr, p.x, p.y - title, s.x, title, 0, 0, 0, 0);
            m_gui->drawText(getCaption(), {1, 1, 1, 1}, GuiRect::fromFloats(p.x + 2.0f, p.y - title, s.x, title), 0);
        }
        if (!m_hideBackground)
            m_gui->drawRect(m_colours, m_background, p.x, p.y, s.x, s.y, float(m_backgroundRect.left),
                            float(m_backgroundRect.top), float(m_backgroundRect.width()),
                            float(m_backgroundRect.height()));
    }
    // Hidden children are drawn too: visibility is the manager's test for
    // top-level windows only.
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->draw(t);
}

template <typename Offer>
bool GuiDialog::route(const GuiPoint& p, Offer offer)
{
    const GuiPoint origin = getScaledPosition();
    // Only the origin is subtracted, because a child's scaled position already includes the
    // dialog's scale. With the origin at (10, 10), the point (25, 40) becomes (15, 30).
    const GuiPoint q{p.x - origin.x, p.y - origin.y};
    for (size_t i = 0; i < m_children.size(); ++i)
    {
        GuiWindow& c = *m_children[i];
        // hitTest also updates the child's mouse-over state, so it must run before the offer.
        // Children after the one that takes the event are not tested and keep their state.
        if (c.hitTest(q) && offer(c, q))
            return true;
    }
    return false;
}

bool GuiDialog::onMouseMove(const GuiPoint& p, const GuiPoint& delta, bool buttonDown)
{
    // route comes first, so children see the move even when the held button alone would make the
    // result true.
    return route(p, [&](GuiWindow& c, const GuiPoint& q) { return c.onMouseMove(q, delta, buttonDown); }) ||
           buttonDown;
}

bool GuiDialog::onMouseWheel(const GuiPoint& p, int wheel, bool buttonDown)
{
    return route(p, [&](GuiWindow& c, const GuiPoint& q) { return c.onMouseWheel(q, wheel, buttonDown); });
}

bool GuiDialog::onMouseDown(const GuiPoint& p, bool flag)
{
    // A press no child takes stays with the dialog.
    route(p, [&](GuiWindow& c, const GuiPoint& q) { return c.onMouseDown(q, flag); });
    return true;
}

bool GuiDialog::onMouseUp(const GuiPoint& p, bool flag)
{
    route(p, [&](GuiWindow& c, const GuiPoint& q) { return c.onMouseUp(q, flag); });
    return true;
}
