#include "player/gui/Gui.h"
#include "player/gui/GuiControlButton.h"
#include "player/gui/GuiControlCheck.h"
#include "player/gui/GuiControlTurn.h"
#include "player/gui/GuiControlUpDown.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

// The interactive controls' state machines, without a device.
namespace
{
// A stand-in texture pointer for looks and frames (never dereferenced here).
Texture* const SKIN = reinterpret_cast<Texture*>(uintptr_t(0x1000));
Texture* const OTHER = reinterpret_cast<Texture*>(uintptr_t(0x2000));

template <class Control>
struct Counting : Control
{
    using Control::Control;
    void onChanged() override { ++changes; }
    int changes = 0;
};

bool sameRect(const GuiRect& a, const GuiRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}

TEST(GuiControlButton, LooksFollowTheState)
{
    Gui gui(nullptr, nullptr);
    gui.setSkin(nullptr);
    GuiControlButton b(&gui, nullptr);
    EXPECT_EQ(b.getRect().left, 10);
    EXPECT_EQ(b.getRect().right, 145);
    EXPECT_EQ(b.getRect().bottom, 60);
    b.setNormalLook(SKIN, {135, 0, 270, 50}, {1, 1, 1, 1});
    b.setPressedLook(SKIN, {0, 0, 135, 50}, {1, 0, 0, 1});
    b.setMouseOverLook(OTHER, {0, 50, 135, 100}, {0, 1, 0, 1});

    const struct
    {
        bool enabled, pressed, over;
        Texture* texture;
        GuiRect rect;
        uint32_t tint;
    } cases[] = {
        {true, false, false, SKIN, {135, 0, 270, 50}, 0xFFFFFFFF},
        {true, true, true, SKIN, {0, 0, 135, 50}, 0xFFFF0000},
        {true, false, true, OTHER, {0, 50, 135, 100}, 0xFF00FF00},
        // Disabled without a picture of its own: the normal picture, tinted.
        {false, true, true, SKIN, {135, 0, 270, 50}, Color4f{0.3f, 0.3f, 0.3f, 1.0f}.toARGB()},
    };
    for (const auto& c : cases)
    {
        b.setEnabled(c.enabled);
        b.setPressed(c.pressed);
        if (b.isMouseOver() != c.over)
            b.hitTest(c.over ? GuiPoint{20, 20} : GuiPoint{0, 0});
        Color4f tint;
        const GuiLook look = b.currentLook(&tint);
        EXPECT_EQ(look.texture, c.texture);
        EXPECT_TRUE(sameRect(look.rect, c.rect));
        EXPECT_EQ(tint.toARGB(), c.tint);
    }
    b.setDisabledLook(OTHER, {1, 2, 3, 4}, {0, 0, 1, 1});
    Color4f tint;
    EXPECT_EQ(b.currentLook(&tint).texture, OTHER);
    EXPECT_EQ(tint.toARGB(), 0xFF0000FFu);
}

TEST(GuiControlCheck, TogglesOnEveryPressAndShowsItsLook)
{
    Gui gui(nullptr, nullptr);
    Counting<GuiControlCheck> c(&gui, nullptr);
    EXPECT_EQ(c.getRect().right, 50);
    EXPECT_EQ(c.getRect().bottom, 50);
    EXPECT_TRUE(sameRect(c.currentLook().rect, {0, 0, 150, 50})) << "unchecked";
    EXPECT_TRUE(c.onMouseDown({}, true));
    EXPECT_TRUE(c.isChecked());
    EXPECT_TRUE(sameRect(c.currentLook().rect, {0, 0, 50, 50}));
    c.setAlternate(true);
    EXPECT_TRUE(sameRect(c.currentLook().rect, {0, 0, 50, 150}));
    EXPECT_FALSE(c.onMouseUp({}, true)) << "releases are not taken";
    c.onMouseDown({}, true);
    EXPECT_FALSE(c.isChecked());
    EXPECT_EQ(c.changes, 2);
}

TEST(GuiValueControl, ValueStaysInItsRange)
{
    GuiControlTurn t(nullptr, nullptr);
    EXPECT_EQ(t.valueCount(), 1);
    t.setRange(0, 10);
    const struct
    {
        int in, out;
    } values[] = {{15, 10}, {-3, 0}, {7, 7}, {INT_MIN, 0}, {INT_MAX, 10}};
    for (const auto& v : values)
    {
        t.setValue(v.in);
        EXPECT_EQ(t.getValue(), v.out) << v.in;
    }

    t.setMin(5);
    EXPECT_EQ(t.getMin(), 5);
    t.setValue(3);
    EXPECT_EQ(t.getValue(), 5);
    t.setRange(0, 3);  // setMin(0), then setMax(3)
    EXPECT_EQ(t.getMax(), 3);
    t.setMin(5);
    EXPECT_EQ(t.getMin(), 0) << "a minimum above the maximum is refused";
    t.setMax(-1);
    EXPECT_EQ(t.getMax(), 3) << "a maximum below the minimum is refused";
    t.setRange(0, 10);
    t.setRange(20, 30);
    EXPECT_EQ(t.getMin(), 0) << "setMin(20) is refused: 20 > 10";
    EXPECT_EQ(t.getMax(), 30);
    EXPECT_EQ(t.valueCount(), 31);
    t.setRange(INT_MIN, INT_MAX);
    EXPECT_EQ(t.valueCount(), int64_t(UINT32_MAX) + 1) << "counted in 64 bits";
}

TEST(GuiValueControl, FramesAreKeptByIndexWithinTheRange)
{
    GuiControlUpDown u(nullptr, nullptr);
    u.setRange(0, 10);
    u.setFrame(3, SKIN, {1, 2, 3, 4});
    u.setFrame(10, OTHER, {});
    u.setFrame(11, SKIN, {});
    u.setFrame(-1, SKIN, {});
    EXPECT_EQ(u.frame(3).texture, SKIN);
    EXPECT_EQ(u.frame(10).texture, OTHER);
    EXPECT_EQ(u.frame(11).texture, nullptr);
    u.setMax(5);  // six values: index 10 goes
    EXPECT_EQ(u.frame(10).texture, nullptr);
    EXPECT_EQ(u.frame(3).texture, SKIN);
    // A range of four billion values costs nothing until frames are set.
    u.setRange(INT_MIN, INT_MAX);
    u.setFrame(INT_MAX, SKIN, {});
    EXPECT_EQ(u.frame(int64_t(INT_MAX) - INT_MIN).texture, SKIN);
}

TEST(GuiControlTurn, PointerAngleSetsTheValue)
{
    Counting<GuiControlTurn> t(nullptr, nullptr);
    t.setPosition(0, 0);
    t.setSize(100, 100);
    t.setRange(0, 90);
    const struct
    {
        GuiPoint p;
        int value;
    } cases[] = {
        {{50, 10}, 0},   // straight above the centre
        {{10, 50}, 30},  // left
        {{50, 90}, 60},  // below
        {{90, 50}, 90},  // right
        {{90, 10}, 90},  // upper right quarter: stays
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(t.onMouseMove(c.p, {}, true));
        EXPECT_EQ(t.getValue(), c.value) << c.p.x << "," << c.p.y;
    }
    EXPECT_EQ(t.changes, 3) << "the first position keeps the value 0";
    EXPECT_FALSE(t.onMouseMove({10, 50}, {}, false)) << "without the button";
    EXPECT_EQ(t.getValue(), 90);
}

TEST(GuiControlTurn, WheelMovesByANinthOfTheMaximumPerNotch)
{
    Counting<GuiControlTurn> t(nullptr, nullptr);
    t.setRange(0, 90);
    t.setValue(50);
    const struct
    {
        int wheel, value;
    } steps[] = {{120, 40}, {-240, 60}, {60, 55}, {1, 55}, {-100000, 90}};
    for (const auto& s : steps)
    {
        EXPECT_TRUE(t.onMouseWheel({}, s.wheel, false));
        EXPECT_EQ(t.getValue(), s.value) << s.wheel;
    }

    // max × wheel beyond 32 bits: 2e9 × 120 would wrap round in 32.
    t.setRange(0, 2000000000);
    t.setValue(2000000000);
    t.onMouseWheel({}, 120, false);
    EXPECT_EQ(t.getValue(), 2000000000 - 222222222);
    t.onMouseWheel({}, INT_MAX, false);
    EXPECT_EQ(t.getValue(), 0);

    // A knob with a maximum of 0 never moves by the wheel.
    Counting<GuiControlTurn> zero(nullptr, nullptr);
    zero.setRange(-5, 0);
    zero.onMouseWheel({}, 120, false);
    EXPECT_EQ(zero.getValue(), 0);
    EXPECT_EQ(zero.changes, 0);
}

TEST(GuiControlUpDown, DragStepsFiveTimesPerHeightAndTheWheelOnePerNotch)
{
    Counting<GuiControlUpDown> u(nullptr, nullptr);
    u.setSize(10, 20);
    u.setRange(-100, 100);
    const struct
    {
        float y;
        int value;
    } drag[] = {{100, 0}, {101, 0}, {104, 1}, {120, 5}, {60, -10}};
    for (const auto& d : drag)
    {
        EXPECT_TRUE(u.onMouseMove({0, d.y}, {}, true));
        EXPECT_EQ(u.getValue(), d.value) << d.y;
    }
    EXPECT_FALSE(u.onMouseMove({0, 0}, {}, false));
    EXPECT_FALSE(u.isDragging());
    // A new drag starts from the value it finds.
    u.onMouseMove({0, 0}, {}, true);
    u.onMouseMove({0, 8}, {}, true);
    EXPECT_EQ(u.getValue(), -8);

    u.setValue(0);
    const struct
    {
        int wheel, value;
    } wheel[] = {{120, -1}, {-120, 0}, {60, 0}, {-360, 3}};
    for (const auto& w : wheel)
    {
        u.onMouseWheel({}, w.wheel, false);
        EXPECT_EQ(u.getValue(), w.value) << w.wheel;
    }
}

TEST(GuiControlUpDown, AStepperWithoutHeightChangesNothing)
{
    Counting<GuiControlUpDown> u(nullptr, nullptr);
    u.setRange(0, 10);
    u.setValue(4);
    EXPECT_TRUE(u.onMouseMove({0, 0}, {}, true));
    EXPECT_TRUE(u.onMouseMove({0, 50}, {}, true));
    EXPECT_EQ(u.getValue(), 4);
    EXPECT_EQ(u.changes, 0);
    // Far drags give huge step counts: clamped, not wrapped.
    u.setSize(1, 1);
    u.onMouseMove({0, 0}, {}, false);
    u.onMouseMove({0, 0}, {}, true);
    u.onMouseMove({0, 1e30f}, {}, true);
    EXPECT_EQ(u.getValue(), 10);
    u.onMouseMove({0, -1e30f}, {}, true);
    EXPECT_EQ(u.getValue(), 0);
}
