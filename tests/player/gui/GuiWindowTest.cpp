/*
 * Checks window geometry, hover tracking and a dialog's event routing on controls built with a
 * null first argument, so nothing here is drawn. The geometry tests set positions, sizes and
 * scales and read the resulting rectangles back. The event tests hand one log vector to several
 * recording controls, so the order of the strings shows who was asked, in which order and with
 * which coordinates. Hover is state that a hit test changes, which makes the order of calls part
 * of what is tested.
 */
#include "player/gui/Gui.h"
#include "player/gui/GuiControlStatic.h"
#include "player/gui/GuiDialog.h"
#include "player/gui/GuiWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Windows without a device: geometry, hit tests and the dialog's routing.
namespace
{
// Records the events that reach it; takes what `accept` says.
class RecordingWindow : public GuiControl
{
public:
    // The log is kept by reference and must outlive the control. The tests declare it before the
    // dialog or window, so it is destroyed after them.
    RecordingWindow(std::vector<std::string>& log, const char* name, GuiWindow* parent = nullptr,
                    bool accept = true)
        : GuiControl(nullptr, parent), m_log(log), m_name(name), m_accept(accept)
    {
    }
    bool onMouseMove(const GuiPoint& p, const GuiPoint&, bool) override { return note("move", p); }
    bool onMouseWheel(const GuiPoint& p, int, bool) override { return note("wheel", p); }
    bool onMouseDown(const GuiPoint& p, bool) override { return note("down", p); }
    bool onMouseUp(const GuiPoint& p, bool) override { return note("up", p); }
    // Enter, capture loss and click return nothing, so `accept` has no effect on them and they are
    // logged without coordinates.
    void onMouseEnter() override { m_log.push_back(m_name + " enter"); }
    void onCaptureLost() override { m_log.push_back(m_name + " captureLost"); }
    void onClick() override { m_log.push_back(m_name + " click"); }

private:
    // Logs before it answers, so a control that refuses an event still shows up as having been
    // asked. The coordinates are cut to whole numbers to keep the expected strings short.
    bool note(const char* what, const GuiPoint& p)
    {
        m_log.push_back(m_name + " " + what + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
        return m_accept;
    }
    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_accept;
};
}

TEST(GuiRect, FromFloatsAndMoveToTruncateAndKeepTheSize)
{
    const struct
    {
        // Position and size are truncated before they are added, not after. In the first row 10.9
        // + 30.7 would give 41, but 10 + 30 gives 40; in the second -3 + 10 gives 7, where -3.7 +
        // 10 would give 6. The last row has NaN become 0 and huge values stop at the limits of the
        // 32-bit range.
        float x, y, w, h;
        GuiRect expected;
    } cases[] = {
        {10.9f, 20.2f, 30.7f, 5.5f, {10, 20, 40, 25}},
        {-3.7f, -0.5f, 10.0f, 2.9f, {-3, 0, 7, 2}},
        {0, 0, 0, 0, {0, 0, 0, 0}},
        {std::nanf(""), 1e12f, -1e12f, 3, {0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max()}},
    };
    for (const auto& c : cases)
    {
        const GuiRect r = GuiRect::fromFloats(c.x, c.y, c.w, c.h);
        EXPECT_EQ(r.left, c.expected.left) << c.x;
        EXPECT_EQ(r.top, c.expected.top) << c.y;
        EXPECT_EQ(r.right, c.expected.right) << c.w;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.h;
    }
    GuiRect r{10, 10, 60, 40};
    // Moving truncates toward zero as well, so -5.9 becomes -5, and the right edge follows to 45
    // to keep the width of 50.
    r.moveTo({-5.9f, 7.2f});
    EXPECT_EQ(r.left, -5);
    EXPECT_EQ(r.top, 7);
    EXPECT_EQ(r.width(), 50);
    EXPECT_EQ(r.height(), 30);

    // A rectangle across the whole 32-bit range still has its size.
    const GuiRect wide = GuiRect::fromFloats(-3e9f, -3e9f, 6e9f, 6e9f);
    // The left edge stops at the minimum, and the right edge reaches the maximum only if 6e9 is
    // not cut to 32 bits before the addition: minimum plus maximum would end at -1.
    EXPECT_EQ(wide.left, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(wide.right, std::numeric_limits<int32_t>::max());
    // Maximum minus minimum is 4294967295, which does not fit a signed 32-bit number, so the size
    // has to be computed in 64 bits.
    EXPECT_EQ(wide.width(), int64_t(UINT32_MAX));
    EXPECT_EQ(wide.height(), int64_t(UINT32_MAX));
}

TEST(GuiWindow, StartsVisibleEnabledWhiteAndEmpty)
{
    GuiWindow w(nullptr, nullptr);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.isMouseOver());
    EXPECT_STREQ(w.getCaption(), "");
    EXPECT_EQ(w.getRect().right, 0);
    for (const Color4f& c : w.colours().corners)
        EXPECT_EQ(c.toARGB(), 0xFFFFFFFFu);
    w.setCaption("Hallo");
    EXPECT_STREQ(w.getCaption(), "Hallo");
    // A null caption clears the text, and the getter still returns an empty string that can be
    // compared, not null.
    w.setCaption(nullptr);
    EXPECT_STREQ(w.getCaption(), "");
}

TEST(GuiWindow, PositionAndSizeKeepEachOther)
{
    GuiWindow w(nullptr, nullptr);
    w.setPosition(10, 20);
    w.setSize(30, 40);
    EXPECT_EQ(w.getRect().left, 10);
    EXPECT_EQ(w.getRect().bottom, 60);
    // Moving has to shift right and bottom along with left and top: 100 + 30 gives 130 and 200 +
    // 40 gives 240.
    w.setPosition(GuiPoint{100, 200});
    EXPECT_EQ(w.getRect().right, 130) << "the size stays";
    EXPECT_EQ(w.getRect().bottom, 240);
    w.setSize(GuiPoint{5, 6});
    EXPECT_EQ(w.getRect().left, 100) << "the position stays";
    EXPECT_EQ(w.getRect().bottom, 206);
}

TEST(GuiWindow, ScaleMultipliesThroughTheParentChain)
{
    GuiWindow top(nullptr, nullptr);
    top.setPosition(10, 10);
    top.setSize(50, 30);
    top.setScale(2, 2);
    // The scale applies to the position as well as to the size: left is 10 * 2, right (10 + 50) *
    // 2 = 120 and bottom (10 + 30) * 2 = 80.
    EXPECT_EQ(top.getScreenRect().left, 20);
    EXPECT_EQ(top.getScreenRect().top, 20);
    EXPECT_EQ(top.getScreenRect().right, 120);
    EXPECT_EQ(top.getScreenRect().bottom, 80);

    // The parent pointer alone puts the child into the scale chain; it is not added to any list
    // here.
    GuiWindow child(nullptr, &top);
    child.setPosition(5, 5);
    child.setSize(10, 10);
    child.setScale(1.5f, 1);
    // Scales multiply per axis: 1.5 * 2 gives 3 across and 1 * 2 gives 2 down.
    EXPECT_FLOAT_EQ(child.getAbsoluteScale().x, 3);
    EXPECT_FLOAT_EQ(child.getAbsoluteScale().y, 2);
    // The child's own position is scaled too.
    EXPECT_FLOAT_EQ(child.getAbsolutePosition().x, 20 + 15);
    // The offset from the parent uses the child's absolute scale, so 5 * 2 is added to the
    // parent's 20; across it is 5 * 3.
    EXPECT_FLOAT_EQ(child.getAbsolutePosition().y, 20 + 10);
    EXPECT_FLOAT_EQ(child.getScaledSize().x, 30);
}

TEST(GuiWindow, HitTestTakesLeftAndTopEdgesAndTellsEnterAndLeaveOnce)
{
    std::vector<std::string> log;
    RecordingWindow w(log, "w");
    w.setPosition(10, 20);
    w.setSize(30, 40);
    const struct
    {
        // The box is half open: x runs from 10 up to but not including 40, y from 20 up to but not
        // including 60. Two windows side by side therefore do not both claim their shared edge.
        GuiPoint p;
        bool inside;
    } cases[] = {
        {{10, 20}, true}, {{39.9f, 59.9f}, true}, {{40, 30}, false}, {{20, 60}, false}, {{9.9f, 30}, false},
    };
    for (const auto& c : cases)
    {
        // A fresh window for each point keeps the hover state of one case out of the next, and out
        // of the log of `w`.
        GuiWindow probe(nullptr, nullptr);
        probe.setPosition(10, 20);
        probe.setSize(30, 40);
        EXPECT_EQ(probe.hitTest(c.p), c.inside) << c.p.x << "," << c.p.y;
    }

    // Only a change of state is announced: the second hit inside and the second miss outside add
    // nothing to the log, and coming back enters again.
    EXPECT_TRUE(w.hitTest({15, 25}));
    EXPECT_TRUE(w.hitTest({16, 25}));
    EXPECT_FALSE(w.hitTest({0, 0}));
    EXPECT_FALSE(w.hitTest({1, 0}));
    EXPECT_TRUE(w.hitTest({15, 25}));
    EXPECT_EQ(log, (std::vector<std::string>{"w enter", "w captureLost", "w enter"}));
    EXPECT_TRUE(w.isMouseOver());
}

TEST(GuiDialog, DefaultsAndOwnership)
{
    GuiDialog d(nullptr, nullptr);
    EXPECT_EQ(d.getRect().left, 10);
    EXPECT_EQ(d.getRect().right, 210);
    EXPECT_EQ(d.getRect().bottom, 210);
    EXPECT_FALSE(d.hasTitleBar());
    EXPECT_EQ(d.titleHeight(), 20);
    for (const Color4f& c : d.colours().corners)
        EXPECT_EQ(c.toARGB(), Color4f({0.2f, 0.4f, 0.8f, 0.8f}).toARGB());

    // The dialog makes this child itself, so it already has the dialog as parent and is counted
    // before addControl is tried.
    GuiControlStatic* s = d.addStatic();
    EXPECT_EQ(s->getParent(), &d);
    EXPECT_EQ(s->getRect().right, 50);
    EXPECT_EQ(s->getRect().bottom, 15);
    EXPECT_EQ(s->format(), 0x100u);
    EXPECT_FALSE(d.addControl(s)) << "a child is not added twice";
    EXPECT_FALSE(d.addControl(&d));
    EXPECT_FALSE(d.addControl(nullptr));
    // None of the three refused calls changed the list: not the duplicate, not the dialog itself
    // and not null.
    EXPECT_EQ(d.childCount(), 1u);
}

TEST(GuiDialog, RoutesToTheFirstChildUnderThePointerInLocalSpace)
{
    std::vector<std::string> log;
    GuiDialog d(nullptr, nullptr);
    d.setPosition(10, 10);
    // The order of the addControl calls below decides who is asked first. The boxes overlap at the
    // test point, so that order and the answer of each child determine the result.
    auto* refuses = new RecordingWindow(log, "a", &d, false);
    refuses->setPosition(5, 5);
    refuses->setSize(20, 20);
    auto* takes = new RecordingWindow(log, "b", &d, true);
    takes->setPosition(0, 0);
    takes->setSize(30, 30);
    auto* after = new RecordingWindow(log, "c", &d, true);
    after->setPosition(0, 0);
    after->setSize(40, 40);
    d.addControl(refuses);
    d.addControl(takes);
    d.addControl(after);

    // The dialog's origin (10, 10) is subtracted, so (16, 16) arrives as 6,6. It stays in the
    // dialog's space: relative to its own corner, "a" would see 1,1.
    EXPECT_TRUE(d.onMouseDown({16, 16}, true));
    EXPECT_EQ(log, (std::vector<std::string>{"a enter", "a down 6,6", "b enter", "b down 6,6"}))
        << "the child after the one that took it is not even hit-tested";
    EXPECT_FALSE(after->isMouseOver());

    log.clear();
    // "a" refused the press but was hit, so it is still hovered and gets the click along with "b".
    // "c" was not hit-tested and gets none.
    d.clickHovered();
    EXPECT_EQ(log, (std::vector<std::string>{"a click", "b click"}));

    log.clear();
    // Outside every child: a press stays with the dialog, a move answers
    // with the button state, a wheel is refused.
    EXPECT_TRUE(d.onMouseDown({200, 200}, true));
    EXPECT_TRUE(d.onMouseUp({200, 200}, true));
    EXPECT_TRUE(d.onMouseMove({200, 200}, {}, true));
    EXPECT_FALSE(d.onMouseMove({200, 200}, {}, false));
    EXPECT_FALSE(d.onMouseWheel({200, 200}, 120, true));
    // Five events went by, but each hovered child reports its loss once, on the first of them. "c"
    // was not entered, so it has nothing to lose.
    EXPECT_EQ(log, (std::vector<std::string>{"a captureLost", "b captureLost"}));
}
