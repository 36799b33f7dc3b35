#include "player/gui/Gui.h"
#include "player/gui/GuiControlButton.h"
#include "player/gui/GuiControlStatic.h"
#include "player/gui/GuiDialog.h"
#include "player/input/Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The manager's list and its mouse dispatch, without a device.
namespace
{
class RecordingWindow : public GuiControl
{
public:
    RecordingWindow(Gui* gui, std::vector<std::string>& log, const char* name, GuiWindow* parent = nullptr,
                    bool accept = false)
        : GuiControl(gui, parent), m_log(log), m_name(name), m_accept(accept)
    {
        setSize(100, 100);
    }
    ~RecordingWindow() override { m_log.push_back(m_name + " deleted"); }
    bool onMouseMove(const GuiPoint&, const GuiPoint& d, bool down) override
    {
        m_log.push_back(m_name + " move " + std::to_string(int(d.x)) + (down ? " down" : ""));
        return true;
    }
    bool onMouseWheel(const GuiPoint&, int wheel, bool) override
    {
        m_log.push_back(m_name + " wheel " + std::to_string(wheel));
        return true;
    }
    bool onMouseDown(const GuiPoint&, bool) override { return note("down"); }
    bool onMouseUp(const GuiPoint&, bool) override { return note("up"); }

private:
    bool note(const char* what)
    {
        m_log.push_back(m_name + " " + what);
        return m_accept;
    }
    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_accept;
};

// An input record with the mouse at (x, y).
struct Mouse : Input
{
    Mouse& at(int x, int y, uint8_t button = 0, int wheel = 0, int dx = 0)
    {
        m_mouseX = x;
        m_mouseY = y;
        m_buttons[0] = button;
        m_mouseWheel = wheel;
        m_mouseDX = dx;
        return *this;
    }
};
}

TEST(GuiManager, ListsWindowsOnceAndRefusesChildren)
{
    std::vector<std::string> log;
    {
        Gui gui(nullptr, nullptr);
        auto* a = new RecordingWindow(&gui, log, "a");
        auto* b = new RecordingWindow(&gui, log, "b");
        EXPECT_TRUE(gui.addWindow(a));
        EXPECT_FALSE(gui.addWindow(a)) << "already listed";
        EXPECT_TRUE(gui.addWindow(b));
        EXPECT_EQ(gui.windowCount(), 2u);

        EXPECT_TRUE(gui.bringToFront(b));
        EXPECT_TRUE(gui.bringToFront(b));
        EXPECT_EQ(gui.windowCount(), 2u);
        EXPECT_EQ(gui.window(0), b);
        EXPECT_EQ(gui.window(1), a);

        GuiDialog* dialog = gui.createDialog();
        EXPECT_EQ(gui.window(2), dialog);
        GuiControlStatic* child = dialog->addStatic();
        EXPECT_FALSE(gui.bringToFront(child)) << "a child belongs to its dialog";
        EXPECT_FALSE(gui.addWindow(child));
        EXPECT_FALSE(gui.addWindow(nullptr));
        EXPECT_EQ(gui.windowCount(), 3u);
        // Nor does a dialog take the manager's window or another dialog's child.
        EXPECT_FALSE(dialog->addControl(a)) << "a top-level window belongs to the manager";
        GuiDialog* other = gui.createDialog();
        EXPECT_FALSE(other->addControl(child)) << "a child belongs to its own dialog";
        EXPECT_EQ(dialog->childCount(), 1u);
        EXPECT_EQ(other->childCount(), 0u);
        EXPECT_EQ(gui.windowCount(), 4u);

        // A window not listed yet comes in at the front.
        auto* c = new RecordingWindow(&gui, log, "c");
        EXPECT_TRUE(gui.bringToFront(c));
        EXPECT_EQ(gui.window(0), c);

        gui.resetWindows();
        for (size_t i = 0; i < gui.windowCount(); ++i)
        {
            EXPECT_FALSE(gui.window(i)->isVisible());
            EXPECT_FALSE(gui.window(i)->isEnabled());
        }
    }
    // Each window deleted exactly once, front to back.
    EXPECT_EQ(log, (std::vector<std::string>{"c deleted", "b deleted", "a deleted"}));
}

TEST(GuiManager, MovementGoesToEveryEnabledWindowUnderThePointer)
{
    std::vector<std::string> log;
    Gui gui(nullptr, nullptr);
    auto* front = new RecordingWindow(&gui, log, "front");
    auto* back = new RecordingWindow(&gui, log, "back");
    auto* disabled = new RecordingWindow(&gui, log, "disabled");
    auto* elsewhere = new RecordingWindow(&gui, log, "elsewhere");
    disabled->setEnabled(false);
    elsewhere->setPosition(500, 500);
    for (GuiWindow* w : {static_cast<GuiWindow*>(front), static_cast<GuiWindow*>(back), static_cast<GuiWindow*>(disabled),
                         static_cast<GuiWindow*>(elsewhere)})
        gui.addWindow(w);

    Mouse mouse;
    gui.onMouse(mouse.at(10, 10, 0, 0, 3));
    EXPECT_EQ(log, (std::vector<std::string>{"front move 3", "back move 3"})) << "no wheel call without a wheel";
    log.clear();
    gui.onMouse(mouse.at(10, 10, 0, -240));
    EXPECT_EQ(log, (std::vector<std::string>{"front move 0", "front wheel -240", "back move 0", "back wheel -240"}));
    log.clear();
    // A button byte other than 1 is not "down" for the moves, but presses.
    gui.onMouse(mouse.at(10, 10, 2));
    EXPECT_EQ(log[0], "front move 0");
    EXPECT_EQ(gui.focus(), front);
    EXPECT_TRUE(gui.isButtonHeld());
}

TEST(GuiManager, PressGoesUpTheFocusChainAndIsHeldUntilReleased)
{
    std::vector<std::string> log;
    Gui gui(nullptr, nullptr);
    GuiDialog* dialog = gui.createDialog();
    dialog->setPosition(0, 0);
    auto* child = new RecordingWindow(&gui, log, "child", dialog, false);
    dialog->addControl(child);

    Mouse mouse;
    // A press outside every window before any focus: nothing at all.
    gui.onMouse(mouse.at(300, 300, 1));
    EXPECT_EQ(gui.focus(), nullptr);
    EXPECT_FALSE(gui.isButtonHeld());
    gui.onMouse(mouse.at(300, 300, 0));

    // The child refuses; the chain goes on to the dialog, which keeps it.
    child->setFocus();
    gui.onMouse(mouse.at(300, 300, 1));
    EXPECT_EQ(gui.focus(), child) << "a press outside every window keeps the focus";
    EXPECT_TRUE(gui.isButtonHeld());
    gui.onMouse(mouse.at(300, 300, 1));
    gui.onMouse(mouse.at(300, 300, 0));
    EXPECT_FALSE(gui.isButtonHeld());
    EXPECT_EQ(log, (std::vector<std::string>{"child down", "child up"}));

    // Disabled focus: nothing is pressed and the flag stays.
    log.clear();
    child->setEnabled(false);
    gui.onMouse(mouse.at(300, 300, 1));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(gui.isButtonHeld());
}

TEST(GuiManager, EachManagerHasItsOwnButtonHeldFlag)
{
    std::vector<std::string> log;
    Gui first(nullptr, nullptr), second(nullptr, nullptr);
    auto* a = new RecordingWindow(&first, log, "a", nullptr, true);
    auto* b = new RecordingWindow(&second, log, "b", nullptr, true);
    first.addWindow(a);
    second.addWindow(b);
    Mouse mouse;
    first.onMouse(mouse.at(5, 5, 1));
    EXPECT_TRUE(first.isButtonHeld());
    EXPECT_FALSE(second.isButtonHeld());
    second.onMouse(mouse.at(5, 5, 1));
    EXPECT_EQ(log, (std::vector<std::string>{"a move 0 down", "a down", "b move 0 down", "b down"}));
}

TEST(GuiManager, AButtonClicksOnlyWhenReleasedOverIt)
{
    Gui gui(nullptr, nullptr);
    struct Counting : GuiControlButton
    {
        using GuiControlButton::GuiControlButton;
        void onClick() override { ++clicks; }
        int clicks = 0;
    };
    auto* button = new Counting(&gui, nullptr);  // at (10, 10), 135 × 50
    gui.addWindow(button);
    Mouse mouse;
    gui.onMouse(mouse.at(20, 20, 1));
    EXPECT_TRUE(button->isPressed());
    gui.onMouse(mouse.at(20, 20, 0));
    EXPECT_EQ(button->clicks, 1);
    EXPECT_FALSE(button->isPressed());

    // Pressed, dragged off, released elsewhere: no click.
    gui.onMouse(mouse.at(20, 20, 1));
    gui.onMouse(mouse.at(400, 400, 1));
    EXPECT_FALSE(button->isPressed());
    gui.onMouse(mouse.at(400, 400, 0));
    EXPECT_EQ(button->clicks, 1);
}
