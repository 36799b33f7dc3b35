#include "PushedEvents.h"
#include "platform/input/Input.h"
#include "player/input/GDIInput.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
int64_t g_now = 0;
int64_t testClock()
{
    return g_now;
}

// Runs the main loop's input part until the condition holds (the X server
// answers asynchronously), summing the movement the polls report.
template <class Condition>
bool runUntil(GDIInput& input, int* movedX, Condition condition)
{
    for (int i = 0; i < 2000; ++i)
    {
        input.poll();
        window::pumpEvents();
        *movedX += input.m_mouseDX;
        if (condition())
            return true;
        SDL_Delay(1);
    }
    return false;
}
}

// Needs a pointer that the program can move: registered with ctest to run on
// a virtual X server, skipped elsewhere.
TEST(X11Cursor, RecentresAfterTheMouseRests)
{
    ASSERT_TRUE(window::init()) << window::lastError();
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        GTEST_SKIP() << "needs the x11 video driver";

    window::Window* w = window::createWindow("cursor", 0, 0, 100, 80);
    ASSERT_NE(w, nullptr);
    window::showWindow(w);
    g_now = 0;
    GDIInput input(testClock);
    input.init(w);
    int moved = 0;
    int x = 0, y = 0;

    input::moveCursor(w, 10, 20);
    ASSERT_TRUE(runUntil(input, &moved, [&] { return input.m_mouseX == 10 && input.m_mouseY == 20; }));
    input::moveCursor(w, 14, 20);
    ASSERT_TRUE(runUntil(input, &moved, [&] { return input.m_mouseX == 14; }));
    EXPECT_EQ(moved, 4);

    // At rest for 250 ms: the cursor jumps to the centre, and the jump is no movement.
    moved = 0;
    g_now += GDIInput::RECENTRE_DELAY;
    ASSERT_TRUE(runUntil(input, &moved, [&] { return input.m_mouseX == 50 && input.m_mouseY == 40; }));
    EXPECT_EQ(moved, 0);
    ASSERT_TRUE(input::cursorPosition(w, &x, &y));
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 40);

    // On the centre already: nothing moves, and movement counts again.
    g_now += GDIInput::RECENTRE_DELAY;
    input.poll();
    input::moveCursor(w, 60, 40);
    ASSERT_TRUE(runUntil(input, &moved, [&] { return input.m_mouseX == 60; }));
    EXPECT_EQ(moved, 10);

    window::destroyWindow(w);
    window::shutdown();
}
