#include "platform/gfx/System.h"
#include "platform/window/EventHook.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

// After every other header: the X headers define names such as None and Bool.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xutil.h>

// A full-screen device on a real X server: registered with ctest to run on a
// virtual X server of the screen's size, without a window manager and, where
// one is installed, with one; skipped under any other video driver. The
// window must cover the screen, and the frame of the chosen mode's size must
// fill it, whatever size SDL believes the window has.
namespace
{
constexpr uint32_t MODE_WIDTH = 1024, MODE_HEIGHT = 768;
constexpr int WINDOW_WIDTH = 960, WINDOW_HEIGHT = 720;

struct XPlace
{
    int x = 0, y = 0, width = 0, height = 0;
};

class X11FullScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window::init()) << window::lastError();
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || std::strcmp(driver, "x11") != 0)
            GTEST_SKIP() << "needs the x11 video driver";
        // A connection of the test's own, as another program on the display has.
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        const window::Rect screen = window::displayBounds(0);
        screenWidth = screen.width;
        screenHeight = screen.height;
        system = gfx::System::create();
        ASSERT_NE(system, nullptr) << window::lastError();
        win = window::createWindow("full screen", 0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
        ASSERT_NE(win, nullptr);
        gfx::PresentParameters pp;
        pp.backBufferFormat = gfx::FMT_X8R8G8B8;
        pp.windowed = false;
        pp.backBufferWidth = MODE_WIDTH;
        pp.backBufferHeight = MODE_HEIGHT;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = gfx::FMT_D24S8;
        ASSERT_EQ(system->createDevice(0, gfx::DEVTYPE_HAL, win, 0, &pp, &device), gfx::OK);
        window::showWindow(win);
    }

    void TearDown() override
    {
        if (device)
            device->release();
        if (win)
            window::destroyWindow(win);
        if (system)
            system->release();
        if (x)
            XCloseDisplay(x);
    }

    ::Window xWindow() const
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window::sdlWindow(win), &info) || info.subsystem != SDL_SYSWM_X11)
            return 0;
        return info.info.x11.window;
    }

    // Where the X server shows the window, as xwininfo reports it.
    XPlace place() const
    {
        XPlace p;
        XWindowAttributes a;
        ::Window child = 0;
        if (XGetWindowAttributes(x, xWindow(), &a) &&
            XTranslateCoordinates(x, xWindow(), a.root, 0, 0, &p.x, &p.y, &child))
        {
            p.width = a.width;
            p.height = a.height;
        }
        return p;
    }

    bool coversTheScreen() const
    {
        const XPlace p = place();
        return p.x == 0 && p.y == 0 && p.width == screenWidth && p.height == screenHeight;
    }

    // Pumps the window events until the condition holds (the X server and a
    // window manager answer asynchronously); false after two seconds.
    bool settle(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 400; ++i)
        {
            XSync(x, False);
            window::pumpEvents();
            if (condition())
                return true;
            SDL_Delay(5);
        }
        return false;
    }

    // A frame of the mode's size: black, with a red block in the top-right
    // corner and a green one in the bottom-right, each an eighth of the frame.
    void presentFrame()
    {
        ASSERT_EQ(device->clear(0, nullptr, gfx::CLEAR_TARGET, 0xFF000000, 1.0f, 0), gfx::OK);
        const gfx::Rect topRight{int32_t(MODE_WIDTH * 7 / 8), 0, int32_t(MODE_WIDTH), int32_t(MODE_HEIGHT / 8)};
        const gfx::Rect bottomRight{int32_t(MODE_WIDTH * 7 / 8), int32_t(MODE_HEIGHT * 7 / 8), int32_t(MODE_WIDTH),
                                    int32_t(MODE_HEIGHT)};
        ASSERT_EQ(device->clear(1, &topRight, gfx::CLEAR_TARGET, 0xFFFF0000, 1.0f, 0), gfx::OK);
        ASSERT_EQ(device->clear(1, &bottomRight, gfx::CLEAR_TARGET, 0xFF00FF00, 1.0f, 0), gfx::OK);
        ASSERT_EQ(device->present(), gfx::OK);
    }

    // What the screen shows at (px, py), as 0xRRGGBB: a screenshot of the root window.
    uint32_t screenPixel(int px, int py) const
    {
        XImage* image = XGetImage(x, DefaultRootWindow(x), px, py, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0xFFFFFFFF;
        const uint32_t value = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return value;
    }

    ::Display* x = nullptr;
    int screenWidth = 0, screenHeight = 0;
    gfx::System* system = nullptr;
    window::Window* win = nullptr;
    gfx::Device* device = nullptr;
};
}

TEST_F(X11FullScreen, TheWindowCoversTheScreenAndTheFrameFillsIt)
{
    ASSERT_TRUE(settle([&] { return coversTheScreen(); }))
        << "the window is " << place().width << " x " << place().height << " at " << place().x << ", "
        << place().y << " on a screen of " << screenWidth << " x " << screenHeight;
    // The back buffer keeps the mode's size.
    EXPECT_EQ(device->presentParameters().backBufferWidth, MODE_WIDTH);
    EXPECT_EQ(device->presentParameters().backBufferHeight, MODE_HEIGHT);

    presentFrame();
    XSync(x, False);
    const int w = screenWidth, h = screenHeight;
    struct Probe
    {
        const char* where;
        int px, py;
        uint32_t rgb;
    } probes[] = {
        {"top right", w - 4, 4, 0xFF0000},
        {"bottom right", w - 4, h - 4, 0x00FF00},
        {"top left", 4, 4, 0x000000},
        {"bottom left", 4, h - 4, 0x000000},
        {"centre", w / 2, h / 2, 0x000000},
        {"left of the top-right block", w * 7 / 8 - 8, 4, 0x000000},
        {"above the bottom-right block", w - 4, h * 7 / 8 - 8, 0x000000},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(screenPixel(p.px, p.py), p.rgb) << p.where;
}

// Another program sizes the window down: it covers the screen again.
TEST_F(X11FullScreen, ALaterChangeOfSizeIsUndone)
{
    ASSERT_TRUE(settle([&] { return coversTheScreen(); }));
    XMoveResizeWindow(x, xWindow(), 30, 20, 500, 400);
    XSync(x, False);
    EXPECT_TRUE(settle([&] { return coversTheScreen(); }))
        << "the window is " << place().width << " x " << place().height << " at " << place().x << ", " << place().y;
    presentFrame();
    XSync(x, False);
    EXPECT_EQ(screenPixel(screenWidth - 4, 4), 0xFF0000u);
    EXPECT_EQ(screenPixel(screenWidth - 4, screenHeight - 4), 0x00FF00u);
}

TEST_F(X11FullScreen, LeavingFullScreenGivesTheWindowItsSizeBack)
{
    ASSERT_TRUE(settle([&] { return coversTheScreen(); }));
    gfx::PresentParameters pp = device->presentParameters();
    pp.windowed = true;
    pp.backBufferWidth = pp.backBufferHeight = 0;
    ASSERT_EQ(device->reset(&pp), gfx::OK);
    EXPECT_TRUE(settle([&] { return place().width == WINDOW_WIDTH && place().height == WINDOW_HEIGHT; }))
        << "the window is " << place().width << " x " << place().height;
}
