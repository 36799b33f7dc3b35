#include "platform/window/Window.h"

#include <gtest/gtest.h>

TEST(Window, WindowsHaveTheirClientSizeAndCaption)
{
    ASSERT_TRUE(window::init()) << window::lastError();
    ASSERT_GE(window::displayCount(), 1);
    const window::Rect bounds = window::displayBounds(0);
    EXPECT_GE(bounds.width, 0);
    for (const window::DisplayMode& m : window::displayModes(0))
        EXPECT_GE(m.width, 0);

    window::Window* w = window::createWindow("Amber Hollows", 10, 0, 120, 90);
    ASSERT_NE(w, nullptr);
    int width = 0, height = 0;
    window::clientSize(w, &width, &height);
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 90);
    window::setClientSize(w, 64, 48);
    window::clientSize(w, &width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    window::setCaption(w, "other");
    window::showWindow(w);
    window::pumpEvents();
    EXPECT_FALSE(window::isMinimised(w));
    EXPECT_FALSE(window::isCloseRequested(w));
    EXPECT_FALSE(window::quitRequested());
    window::hideWindow(w);
    window::destroyWindow(w);
}

TEST(Window, MillisecondsAdvance)
{
    ASSERT_TRUE(window::init());
    const uint32_t start = window::milliseconds();
    uint32_t now = start;
    while (now == start)
        now = window::milliseconds();
    EXPECT_GT(now, start);
}
