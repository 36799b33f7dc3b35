#include "PushedEvents.h"
#include "platform/input/KeyCodes.h"
#include "player/input/DIInput.h"
#include "player/input/GDIInput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

using namespace input;

namespace
{
int64_t g_now = 0;
int64_t testClock()
{
    return g_now;
}

struct InputFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(pushed::freshQueue()) << window::lastError();
        g_now = 1'000'000'000;
    }
};

// The main loop's order: poll, then the window events, then the player reads.
void frame(Input& input)
{
    input.poll();
    window::pumpEvents();
}

std::unique_ptr<Input> makeInput(bool fullScreen)
{
    std::unique_ptr<Input> input;
    if (fullScreen)
        input = std::make_unique<DIInput>();
    else
        input = std::make_unique<GDIInput>(testClock);
    input->init(nullptr);
    return input;
}

const char* name(bool fullScreen)
{
    return fullScreen ? "DIInput" : "GDIInput";
}
}

TEST_F(InputFixture, KeysByPositionInFullScreenAndByCharacterInAWindow)
{
    struct Case
    {
        SDL_Scancode scancode;
        SDL_Keycode keycode;   // 0: the US layout's
        uint8_t fullScreen;
        uint8_t windowed;
    } cases[] = {
        {SDL_SCANCODE_W, 0, 0x11, 0x11},
        {SDL_SCANCODE_ESCAPE, 0, 0x01, 0x01},
        // The key in the Z position of a German keyboard prints Y.
        {SDL_SCANCODE_Z, 'y', DIK_Z, DIK_Y},
        {SDL_SCANCODE_Y, 'z', DIK_Y, DIK_Z},
        {SDL_SCANCODE_0, 0, DIK_0, DIK_0},
        {SDL_SCANCODE_COMMA, 0, DIK_COMMA, DIK_COMMA},
        {SDL_SCANCODE_PERIOD, 0, DIK_PERIOD, DIK_PERIOD},
        {SDL_SCANCODE_RCTRL, 0, 0x9D, 0x9D},
        {SDL_SCANCODE_LCTRL, 0, DIK_LCONTROL, DIK_LCONTROL},
        {SDL_SCANCODE_RALT, 0, DIK_RMENU, DIK_RMENU},
        // Window messages name both Shift keys alike.
        {SDL_SCANCODE_RSHIFT, 0, DIK_RSHIFT, DIK_LSHIFT},
        {SDL_SCANCODE_KP_ENTER, 0, DIK_NUMPADENTER, DIK_RETURN},
        {SDL_SCANCODE_KP_MINUS, 0, DIK_SUBTRACT, DIK_SUBTRACT},
        {SDL_SCANCODE_KP_PLUS, 0, DIK_ADD, DIK_ADD},
        {SDL_SCANCODE_KP_3, 0, DIK_NUMPAD3, DIK_NUMPAD3},
        {SDL_SCANCODE_KP_DIVIDE, 0, DIK_DIVIDE, DIK_DIVIDE},
        {SDL_SCANCODE_PAGEUP, 0, DIK_PRIOR, DIK_PRIOR},
        {SDL_SCANCODE_F6, 0, DIK_F6, DIK_F6},
        {SDL_SCANCODE_F11, 0, DIK_F11, DIK_F11},
        {SDL_SCANCODE_SPACE, 0, DIK_SPACE, DIK_SPACE},
        // Print Screen has no code in a window: the byte of code 255 is set.
        {SDL_SCANCODE_PRINTSCREEN, 0, DIK_SYSRQ, 255},
    };
    for (bool fullScreen : {true, false})
    {
        std::unique_ptr<Input> input = makeInput(fullScreen);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(name(fullScreen)) + " " + SDL_GetScancodeName(c.scancode));
            const uint8_t code = fullScreen ? c.fullScreen : c.windowed;
            pushed::key(true, c.scancode, c.keycode);
            frame(*input);
            EXPECT_EQ(input->m_keys[code], 1);
            EXPECT_EQ(input->m_lastKey, code);
            pushed::key(false, c.scancode, c.keycode);
            frame(*input);
            EXPECT_EQ(input->m_keys[code], 0);
            EXPECT_EQ(input->m_lastKey, code);
            input->m_lastKey = Input::NO_LAST_KEY;
        }
    }
}

// Full screen reports the last change, a release too; a window the last press.
TEST_F(InputFixture, LastKeyFollowsReleasesOnlyInFullScreen)
{
    for (bool fullScreen : {true, false})
    {
        SCOPED_TRACE(name(fullScreen));
        std::unique_ptr<Input> input = makeInput(fullScreen);
        pushed::key(true, SDL_SCANCODE_W);
        pushed::key(true, SDL_SCANCODE_S);
        pushed::key(false, SDL_SCANCODE_W);
        frame(*input);
        EXPECT_EQ(input->m_keys[DIK_W], 1);   // a tap: seen by this frame
        EXPECT_EQ(input->m_keys[DIK_S], 1);
        EXPECT_EQ(input->m_lastKey, fullScreen ? DIK_W : DIK_S);
        pushed::key(false, SDL_SCANCODE_S);
        frame(*input);
        EXPECT_EQ(input->m_keys[DIK_W], 0);
        EXPECT_EQ(input->m_keys[DIK_S], 0);
    }
}

// A key pressed and released within one poll shows down to the frame that
// follows and up to the next, whether the player used it up or not; pressed
// again before that, it stays down.
TEST_F(InputFixture, ATapWithinOnePollShowsDownForOneFrame)
{
    struct Case
    {
        SDL_Scancode scancode;
        uint8_t code;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, DIK_ESCAPE},
        {SDL_SCANCODE_P, DIK_P},
        {SDL_SCANCODE_F1, DIK_F1},
        {SDL_SCANCODE_SPACE, DIK_SPACE},
        {SDL_SCANCODE_W, DIK_W},
        {SDL_SCANCODE_UP, DIK_UP},
    };
    for (bool fullScreen : {true, false})
    {
        std::unique_ptr<Input> input = makeInput(fullScreen);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(name(fullScreen)) + " " + SDL_GetScancodeName(c.scancode));
            for (bool usedUp : {false, true})
            {
                pushed::tap(c.scancode);
                frame(*input);
                EXPECT_EQ(input->m_keys[c.code], 1);
                EXPECT_EQ(input->m_lastKey, c.code);
                if (usedUp)
                    input->m_keys[c.code] = 0;
                frame(*input);
                EXPECT_EQ(input->m_keys[c.code], 0);
                frame(*input);
                EXPECT_EQ(input->m_keys[c.code], 0);
            }
            // Down, up and down again: held.
            pushed::tap(c.scancode);
            pushed::key(true, c.scancode);
            frame(*input);
            frame(*input);
            EXPECT_EQ(input->m_keys[c.code], 1);
            pushed::key(false, c.scancode);
            frame(*input);
            EXPECT_EQ(input->m_keys[c.code], 0);
        }
    }
}

// A key held over several frames shows down in each and up in the frame
// after its release; a reset forgets a tap not yet ended.
TEST_F(InputFixture, AHeldKeyShowsDownUntilItsRelease)
{
    for (bool fullScreen : {true, false})
    {
        SCOPED_TRACE(name(fullScreen));
        std::unique_ptr<Input> input = makeInput(fullScreen);
        pushed::key(true, SDL_SCANCODE_W);
        for (int i = 0; i < 4; ++i)
        {
            frame(*input);
            EXPECT_EQ(input->m_keys[DIK_W], 1) << i;
        }
        pushed::key(false, SDL_SCANCODE_W);
        frame(*input);
        EXPECT_EQ(input->m_keys[DIK_W], 0);
        pushed::tap(SDL_SCANCODE_W);
        frame(*input);
        input->reset();
        EXPECT_EQ(input->m_keys[DIK_W], 0);
        frame(*input);
        EXPECT_EQ(input->m_keys[DIK_W], 0);
    }
}

// A key acted on once (the player clears its byte) does not come back while
// it is held.
TEST_F(InputFixture, AutoRepeatIsIgnored)
{
    for (bool fullScreen : {true, false})
    {
        SCOPED_TRACE(name(fullScreen));
        std::unique_ptr<Input> input = makeInput(fullScreen);
        pushed::key(true, SDL_SCANCODE_P);
        frame(*input);
        ASSERT_EQ(input->m_keys[DIK_P], 1);
        input->m_keys[DIK_P] = 0;
        input->m_lastKey = Input::NO_LAST_KEY;
        for (int i = 0; i < 3; ++i)
            pushed::key(true, SDL_SCANCODE_P, 0, true);
        frame(*input);
        EXPECT_EQ(input->m_keys[DIK_P], 0);
        EXPECT_EQ(input->m_lastKey, Input::NO_LAST_KEY);
        pushed::key(false, SDL_SCANCODE_P);
        frame(*input);
    }
}

TEST_F(InputFixture, WheelNotchAndButtonOrder)
{
    for (bool fullScreen : {true, false})
    {
        SCOPED_TRACE(name(fullScreen));
        std::unique_ptr<Input> input = makeInput(fullScreen);
        pushed::wheel(1, 1.0f);
        pushed::button(true, SDL_BUTTON_RIGHT);
        frame(*input);
        EXPECT_EQ(input->m_mouseWheel, 120);
        EXPECT_EQ(input->m_buttons[0], 0);
        EXPECT_EQ(input->m_buttons[1], 1);
        EXPECT_EQ(input->m_buttons[2], 0);
        pushed::button(true, SDL_BUTTON_MIDDLE);
        pushed::button(false, SDL_BUTTON_RIGHT);
        pushed::button(true, SDL_BUTTON_LEFT);
        frame(*input);
        EXPECT_EQ(input->m_mouseWheel, 0);
        EXPECT_EQ(input->m_buttons[0], 1);
        EXPECT_EQ(input->m_buttons[1], 0);
        EXPECT_EQ(input->m_buttons[2], 1);
        pushed::button(false, SDL_BUTTON_MIDDLE);
        pushed::button(false, SDL_BUTTON_LEFT);
        frame(*input);
        EXPECT_EQ(input->m_buttons[0] + input->m_buttons[1] + input->m_buttons[2], 0);
    }
}

// Full screen: relative movement summed per poll, the position the sum of all.
TEST_F(InputFixture, FullScreenMovementSums)
{
    DIInput input;
    input.init(nullptr);
    pushed::motion(0, 0, 3, -1);
    pushed::motion(0, 0, 4, 2);
    frame(input);
    EXPECT_EQ(input.m_mouseDX, 7);
    EXPECT_EQ(input.m_mouseDY, 1);
    pushed::motion(0, 0, 1, 1);
    frame(input);
    EXPECT_EQ(input.m_mouseDX, 1);
    EXPECT_EQ(input.m_mouseX, 8);
    EXPECT_EQ(input.m_mouseY, 2);
    frame(input);
    EXPECT_EQ(input.m_mouseDX, 0);
    EXPECT_EQ(input.m_mouseDY, 0);
    EXPECT_EQ(input.m_mouseX, 8);
}

// Whatever a driver reports, the sums stop at the ends of their range
// instead of wrapping round.
TEST_F(InputFixture, MovementAndWheelSumsStopAtTheirLimits)
{
    constexpr int32_t MAX = INT32_MAX, MIN = INT32_MIN;
    for (bool fullScreen : {true, false})
    {
        SCOPED_TRACE(name(fullScreen));
        std::unique_ptr<Input> input = makeInput(fullScreen);
        // 2000 events of the largest wheel value taken: 2.4e9 units.
        for (int i = 0; i < 2000; ++i)
            pushed::wheel(1, 10000.0f);
        frame(*input);
        EXPECT_EQ(input->m_mouseWheel, MAX);
        for (int i = 0; i < 2000; ++i)
            pushed::wheel(-1, -10000.0f);
        frame(*input);
        EXPECT_EQ(input->m_mouseWheel, MIN);

        pushed::motion(MIN, MIN, MIN, MIN);
        pushed::motion(MAX, MAX, MAX, MAX);
        pushed::motion(MAX, MAX, MAX, MAX);
        frame(*input);
        EXPECT_EQ(input->m_mouseDX, fullScreen ? MAX - 1 : MAX) << "two moves of MAX after one of MIN";
        pushed::motion(MIN, MIN, MIN, MIN);
        pushed::motion(MIN, MIN, MIN, MIN);
        frame(*input);
        EXPECT_EQ(input->m_mouseDX, MIN);
        EXPECT_EQ(input->m_mouseDY, MIN);
        if (fullScreen)
        {
            // The position, the sum of everything since `reset`, stops too.
            for (int i = 0; i < 3; ++i)
            {
                pushed::motion(0, 0, MIN, MIN);
                frame(*input);
            }
            EXPECT_EQ(input->m_mouseX, MIN);
            EXPECT_EQ(input->m_mouseY, MIN);
        }
    }
}

// A window: movement is the way between positions; the first move after
// `init` or `reset` only tells where the cursor is.
TEST_F(InputFixture, WindowMovementIsTheWayBetweenPositions)
{
    GDIInput input(testClock);
    input.init(nullptr);
    pushed::motion(10, 10, 10, 10);
    pushed::motion(13, 12, 3, 2);
    pushed::motion(20, 5, 7, -7);
    frame(input);
    EXPECT_EQ(input.m_mouseDX, 10);
    EXPECT_EQ(input.m_mouseDY, -5);
    EXPECT_EQ(input.m_mouseX, 20);
    EXPECT_EQ(input.m_mouseY, 5);
    input.reset();
    pushed::motion(40, 30, 20, 25);
    frame(input);
    EXPECT_EQ(input.m_mouseDX, 0);
    EXPECT_EQ(input.m_mouseX, 40);
    pushed::motion(41, 30, 1, 0);
    frame(input);
    EXPECT_EQ(input.m_mouseDX, 1);
}

TEST_F(InputFixture, ResetClearsAndPollZeroesTheMovement)
{
    for (bool fullScreen : {true, false})
    {
        SCOPED_TRACE(name(fullScreen));
        std::unique_ptr<Input> input = makeInput(fullScreen);
        pushed::key(true, SDL_SCANCODE_A);
        pushed::button(true, SDL_BUTTON_LEFT);
        pushed::motion(5, 5, 5, 5);
        pushed::motion(9, 8, 4, 3);
        pushed::wheel(-1, -1.0f);
        frame(*input);
        EXPECT_EQ(input->m_keys[DIK_A], 1);
        EXPECT_NE(input->m_mouseDX, 0);
        EXPECT_EQ(input->m_mouseWheel, -120);
        input->reset();
        EXPECT_EQ(input->m_keys[DIK_A], 0);
        EXPECT_EQ(input->m_buttons[0], 0);
        EXPECT_EQ(input->m_lastKey, Input::NO_LAST_KEY);
        EXPECT_EQ(input->m_mouseDX, 0);
        EXPECT_EQ(input->m_mouseDY, 0);
        EXPECT_EQ(input->m_mouseWheel, 0);
        EXPECT_EQ(input->m_mouseX, 0);
        EXPECT_EQ(input->m_mouseY, 0);
        pushed::motion(12, 10, 3, 2);
        pushed::motion(14, 10, 2, 0);
        frame(*input);
        const int32_t x = input->m_mouseX;
        EXPECT_NE(input->m_mouseDX, 0);
        frame(*input);
        EXPECT_EQ(input->m_mouseDX, 0);
        EXPECT_EQ(input->m_mouseDY, 0);
        EXPECT_EQ(input->m_mouseX, x);
        pushed::key(false, SDL_SCANCODE_A);
        pushed::button(false, SDL_BUTTON_LEFT);
        frame(*input);
    }
}

TEST_F(InputFixture, TenThousandTextEventsDoNotGrowTheQueue)
{
    for (bool fullScreen : {true, false})
    {
        SCOPED_TRACE(name(fullScreen));
        std::unique_ptr<Input> input = makeInput(fullScreen);
        for (int i = 0; i < 10000; ++i)
            pushed::text("w");
        pushed::key(true, SDL_SCANCODE_W);
        input->poll();
        EXPECT_EQ(pushed::queued(), 0);
        EXPECT_EQ(input->m_keys[DIK_W], 1);
        pushed::key(false, SDL_SCANCODE_W);
        frame(*input);
    }
}

// More key changes than the buffer holds between two polls: the keys read as
// they are now, none stuck.
TEST_F(InputFixture, FullScreenOverflowTakesTheKeyboardAsItIsNow)
{
    DIInput input;
    input.init(nullptr);
    pushed::key(true, SDL_SCANCODE_A);
    frame(input);
    ASSERT_EQ(input.m_keys[DIK_A], 1);
    pushed::key(true, SDL_SCANCODE_W);
    for (int i = 0; i < 1100; ++i)
        pushed::tap(SDL_SCANCODE_D);
    pushed::key(false, SDL_SCANCODE_A);
    frame(input);
    EXPECT_EQ(input.m_keys[DIK_A], 0);
    EXPECT_EQ(input.m_keys[DIK_W], 1);
    EXPECT_EQ(input.m_keys[DIK_D], 0);
    EXPECT_EQ(input.m_lastKey, DIK_A);
    pushed::key(false, SDL_SCANCODE_W);
    frame(input);
    EXPECT_EQ(input.m_keys[DIK_W], 0);
}

TEST_F(InputFixture, FullScreenWithoutDevicesStillDrainsTheQueue)
{
    DIInput input;   // never initialised
    pushed::key(true, SDL_SCANCODE_W);
    pushed::text("w");
    EXPECT_TRUE(input.poll());
    EXPECT_EQ(pushed::queued(), 0);
    EXPECT_EQ(input.m_keys[DIK_W], 0);
    input.reset();
    EXPECT_EQ(input.m_lastKey, Input::NO_LAST_KEY);
}

// Events that arrive while only the window layer pumps (the loading screen)
// reach either implementation.
TEST_F(InputFixture, EventsPumpedByTheWindowLayerArrive)
{
    for (bool fullScreen : {true, false})
    {
        SCOPED_TRACE(name(fullScreen));
        std::unique_ptr<Input> input = makeInput(fullScreen);
        pushed::key(true, SDL_SCANCODE_K);
        window::pumpEvents();
        input->poll();
        EXPECT_EQ(input->m_keys[DIK_K], 1);
        pushed::key(false, SDL_SCANCODE_K);
        frame(*input);
    }
}

// Under the offscreen driver the cursor is never over the window, as when it
// rests outside: the timer moves nothing, and the next move counts no movement.
TEST_F(InputFixture, TimerWithTheCursorOutsideTheWindow)
{
    window::Window* w = window::createWindow("input", 0, 0, 100, 80);
    ASSERT_NE(w, nullptr);
    GDIInput input(testClock);
    input.init(w);
    pushed::motion(10, 10, 0, 0);
    pushed::motion(12, 10, 2, 0);
    frame(input);
    EXPECT_EQ(input.m_mouseDX, 2);

    // Moves within 250 ms of each other keep the timer from firing.
    g_now += 200'000'000;
    pushed::motion(13, 10, 1, 0);
    frame(input);
    g_now += 200'000'000;
    frame(input);
    pushed::motion(15, 10, 2, 0);
    frame(input);
    EXPECT_EQ(input.m_mouseDX, 2);

    g_now += GDIInput::RECENTRE_DELAY;
    frame(input);
    pushed::motion(30, 10, 15, 0);
    frame(input);
    EXPECT_EQ(input.m_mouseDX, 0);
    EXPECT_EQ(input.m_mouseX, 30);
    pushed::motion(31, 10, 1, 0);
    frame(input);
    EXPECT_EQ(input.m_mouseDX, 1);
    window::destroyWindow(w);
}
