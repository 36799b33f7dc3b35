#include "PushedEvents.h"
#include "platform/input/Input.h"
#include "platform/window/EventHook.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace input;

namespace
{
struct Recorder : EventSink
{
    std::vector<Event> events;
    void inputEvent(const Event& e) override { events.push_back(e); }
};

struct InputEvents : ::testing::Test
{
    Recorder recorder;

    void SetUp() override
    {
        ASSERT_TRUE(pushed::freshQueue()) << window::lastError();
        setEventSink(&recorder);
    }
    void TearDown() override { removeEventSink(&recorder); }
};
}

TEST_F(InputEvents, KeysByPositionAndByTheLayoutsCharacter)
{
    struct Case
    {
        SDL_Scancode scancode;
        SDL_Keycode keycode;   // what the layout prints on the key; 0: the US layout's
        Key key;
        uint8_t virtualKey;
        bool extended;
    } cases[] = {
        {SDL_SCANCODE_W, 0, DIK_W, 'W', false},
        {SDL_SCANCODE_ESCAPE, 0, DIK_ESCAPE, VK_ESCAPE, false},
        {SDL_SCANCODE_0, 0, DIK_0, '0', false},
        {SDL_SCANCODE_1, 0, DIK_1, '1', false},
        // German layout: Z and Y swap places; '-' sits where US has '/', 'ß' where US has '-'.
        {SDL_SCANCODE_Z, 'y', DIK_Z, 'Y', false},
        {SDL_SCANCODE_Y, 'z', DIK_Y, 'Z', false},
        {SDL_SCANCODE_SLASH, '-', DIK_SLASH, VK_OEM_MINUS, false},
        {SDL_SCANCODE_MINUS, 0xDF, DIK_MINUS, VK_OEM_MINUS, false},
        {SDL_SCANCODE_RIGHTBRACKET, '+', DIK_RBRACKET, VK_OEM_PLUS, false},
        // French layout: M where US has ';'.
        {SDL_SCANCODE_SEMICOLON, 'm', DIK_SEMICOLON, 'M', false},
        {SDL_SCANCODE_COMMA, 0, DIK_COMMA, VK_OEM_COMMA, false},
        {SDL_SCANCODE_LCTRL, 0, DIK_LCONTROL, VK_CONTROL, false},
        {SDL_SCANCODE_RCTRL, 0, DIK_RCONTROL, VK_CONTROL, true},
        {SDL_SCANCODE_RALT, 0, DIK_RMENU, VK_MENU, true},
        {SDL_SCANCODE_RSHIFT, 0, DIK_RSHIFT, VK_SHIFT, false},
        {SDL_SCANCODE_KP_MINUS, 0, DIK_SUBTRACT, VK_SUBTRACT, false},
        {SDL_SCANCODE_KP_1, 0, DIK_NUMPAD1, VK_NUMPAD0 + 1, false},
        {SDL_SCANCODE_KP_ENTER, 0, DIK_NUMPADENTER, VK_RETURN, true},
        {SDL_SCANCODE_PAGEUP, 0, DIK_PRIOR, VK_PRIOR, true},
        {SDL_SCANCODE_F3, 0, DIK_F3, VK_F1 + 2, false},
        {SDL_SCANCODE_F12, 0, DIK_F12, VK_F12, false},
        {SDL_SCANCODE_PRINTSCREEN, 0, DIK_SYSRQ, VK_SNAPSHOT, true},
        {SDL_SCANCODE_F16, 0, NO_KEY, VK_F16, false},
        {SDL_SCANCODE_UNKNOWN, 0, NO_KEY, VK_NONE, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        recorder.events.clear();
        pushed::key(true, c.scancode, c.keycode);
        pushed::key(false, c.scancode, c.keycode);
        pumpEvents();
        ASSERT_EQ(recorder.events.size(), 2u);
        EXPECT_EQ(recorder.events[0].type, EventType::KeyDown);
        EXPECT_EQ(recorder.events[1].type, EventType::KeyUp);
        for (const Event& e : recorder.events)
        {
            EXPECT_EQ(e.key, c.key);
            EXPECT_EQ(e.virtualKey, c.virtualKey);
            EXPECT_EQ(e.extended, c.extended);
        }
    }
}

TEST_F(InputEvents, AutoRepeatIsNeverReported)
{
    pushed::key(true, SDL_SCANCODE_W);
    for (int i = 0; i < 5; ++i)
        pushed::key(true, SDL_SCANCODE_W, 0, true);
    pushed::key(false, SDL_SCANCODE_W);
    pumpEvents();
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0].type, EventType::KeyDown);
    EXPECT_EQ(recorder.events[1].type, EventType::KeyUp);
}

TEST_F(InputEvents, WheelCountsOneTwentyPerNotch)
{
    struct Case
    {
        int y;
        float preciseY;
        bool flipped;
        int32_t wheel;
    } cases[] = {
        {1, 1.0f, false, 120},
        {1, 0.0f, false, 120},   // a driver that gives whole notches only
        {-2, -2.0f, false, -240},
        {1, 1.0f, true, -120},
        {0, 0.25f, false, 30},   // a fine-grained wheel
    };
    for (const Case& c : cases)
    {
        recorder.events.clear();
        pushed::wheel(c.y, c.preciseY, c.flipped);
        pumpEvents();
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events[0].type, EventType::MouseWheel);
        EXPECT_EQ(recorder.events[0].wheel, c.wheel);
    }
    // A sideways wheel is not one the program reads; nor are values no wheel can give.
    recorder.events.clear();
    pushed::wheel(0, 0, false, 1);
    pushed::wheel(1, std::nanf(""));
    pushed::wheel(1, 1e30f);
    pumpEvents();
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(InputEvents, ButtonsInTheProgramsOrderWithTheHeldSet)
{
    pushed::button(true, SDL_BUTTON_RIGHT);
    pushed::button(true, SDL_BUTTON_MIDDLE);
    pushed::button(true, SDL_BUTTON_X1);   // not read
    pushed::motion(5, 6, 1, 2);
    pushed::button(false, SDL_BUTTON_RIGHT);
    pushed::button(true, SDL_BUTTON_LEFT);
    pushed::button(false, SDL_BUTTON_LEFT);
    pushed::button(false, SDL_BUTTON_MIDDLE);
    pumpEvents();
    struct Expected
    {
        EventType type;
        uint8_t button;
        uint8_t buttons;
    } expected[] = {
        {EventType::MouseButtonDown, MOUSE_RIGHT, 0b010},
        {EventType::MouseButtonDown, MOUSE_MIDDLE, 0b110},
        {EventType::MouseMove, 0, 0b110},
        {EventType::MouseButtonUp, MOUSE_RIGHT, 0b100},
        {EventType::MouseButtonDown, MOUSE_LEFT, 0b101},
        {EventType::MouseButtonUp, MOUSE_LEFT, 0b100},
        {EventType::MouseButtonUp, MOUSE_MIDDLE, 0b000},
    };
    ASSERT_EQ(recorder.events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorder.events[i].type, expected[i].type);
        if (expected[i].type != EventType::MouseMove)
        {
            EXPECT_EQ(recorder.events[i].button, expected[i].button);
        }
        EXPECT_EQ(recorder.events[i].buttons, expected[i].buttons);
    }
    EXPECT_EQ(recorder.events[2].x, 5);
    EXPECT_EQ(recorder.events[2].y, 6);
    EXPECT_EQ(recorder.events[2].dx, 1);
    EXPECT_EQ(recorder.events[2].dy, 2);
}

TEST_F(InputEvents, TextAndOtherUnusedEventsDoNotGrowTheQueue)
{
    for (int i = 0; i < 10000; ++i)
        pushed::text("a");
    pushed::key(true, SDL_SCANCODE_A);
    ASSERT_EQ(pushed::queued(), 10001);
    pumpEvents();
    EXPECT_EQ(pushed::queued(), 0);
    EXPECT_EQ(recorder.events.size(), 1u);
}

TEST_F(InputEvents, WindowEventsStayForTheWindowLayer)
{
    window::Window* w = window::createWindow("input", 0, 0, 64, 48);
    ASSERT_NE(w, nullptr);
    window::pumpEvents();
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(window::sdlWindow(w));
    pushed::text("x");
    SDL_PushEvent(&close);
    pushed::key(true, SDL_SCANCODE_B);
    pumpEvents();
    EXPECT_EQ(pushed::queued(), 1);
    EXPECT_EQ(recorder.events.size(), 1u);
    window::pumpEvents();
    EXPECT_TRUE(window::isCloseRequested(w));
    EXPECT_EQ(pushed::queued(), 0);
    window::destroyWindow(w);
}

// While only the window layer pumps (the loading screen), input still reaches
// the sink and nothing piles up.
TEST_F(InputEvents, TheWindowPumpHandsInputOnAndEmptiesTheQueue)
{
    pushed::key(true, SDL_SCANCODE_S);
    pushed::text("s");
    pushed::motion(1, 1, 3, 4);
    window::pumpEvents();
    EXPECT_EQ(pushed::queued(), 0);
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0].key, DIK_S);
    EXPECT_EQ(recorder.events[1].dx, 3);

    // Without a sink the events are dropped.
    removeEventSink(&recorder);
    recorder.events.clear();
    pushed::key(true, SDL_SCANCODE_S);
    window::pumpEvents();
    pumpEvents();
    EXPECT_EQ(pushed::queued(), 0);
    EXPECT_TRUE(recorder.events.empty());
}
