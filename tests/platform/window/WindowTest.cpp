#include "PushedEvents.h"
#include "platform/window/EventHook.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <functional>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

namespace
{
struct Notice
{
    window::Window* window;
    window::WindowEvent event;
};
std::vector<Notice> g_notices;

void recordNotice(window::Window* w, window::WindowEvent event)
{
    g_notices.push_back({w, event});
}

void pushWindowEvent(window::Window* w, SDL_WindowEventID event)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = uint8_t(event);
    e.window.windowID = w ? SDL_GetWindowID(window::sdlWindow(w)) : 0xFFFF;
    SDL_PushEvent(&e);
}

// A window on a fresh queue, with the quit request and the handlers cleared
// before and after.
struct WindowEvents : ::testing::Test
{
    window::Window* w = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(pushed::freshQueue()) << window::lastError();
        window::clearQuitRequest();
        g_notices.clear();
        window::setWindowEventHandler(recordNotice);
        w = window::createWindow("events", 0, 0, 64, 48);
        ASSERT_NE(w, nullptr);
        window::pumpEvents();
        g_notices.clear();
    }
    void TearDown() override
    {
        window::setWindowEventHandler(nullptr);
        window::destroyWindow(w);
        window::pumpEvents();
        window::clearQuitRequest();
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
    }
};
}

TEST_F(WindowEvents, ActivationAndMinimisingReachTheHandler)
{
    pushWindowEvent(w, SDL_WINDOWEVENT_FOCUS_GAINED);
    pushWindowEvent(w, SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(w, SDL_WINDOWEVENT_FOCUS_LOST);   // switching away does not pause the program
    pushWindowEvent(w, SDL_WINDOWEVENT_RESTORED);
    pushWindowEvent(nullptr, SDL_WINDOWEVENT_FOCUS_GAINED);   // not one of ours
    window::pumpEvents();
    ASSERT_EQ(g_notices.size(), 3u);
    EXPECT_EQ(g_notices[0].event, window::WindowEvent::Activated);
    EXPECT_EQ(g_notices[1].event, window::WindowEvent::Minimised);
    EXPECT_EQ(g_notices[2].event, window::WindowEvent::Activated);
    for (const Notice& n : g_notices)
        EXPECT_EQ(n.window, w);
    EXPECT_FALSE(window::quitRequested());
}

TEST_F(WindowEvents, QuitEventsClosingAWindowAndRequestsAllSetTheQuitRequest)
{
    pushWindowEvent(w, SDL_WINDOWEVENT_CLOSE);
    window::pumpEvents();
    EXPECT_TRUE(window::isCloseRequested(w));
    EXPECT_TRUE(window::quitRequested());
    window::clearQuitRequest();
    EXPECT_FALSE(window::quitRequested());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    window::pumpEvents();
    EXPECT_TRUE(window::quitRequested()) << "the quit request stays until cleared";
    window::pumpEvents();
    EXPECT_TRUE(window::quitRequested());
    window::clearQuitRequest();

    window::requestQuit();
    EXPECT_TRUE(window::quitRequested());
}

TEST_F(WindowEvents, SignalsSetTheQuitRequestInsteadOfEndingTheProcess)
{
    window::catchQuitSignals();
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
    {
        window::clearQuitRequest();
        ASSERT_EQ(raise(sig), 0);
        EXPECT_TRUE(window::quitRequested()) << sig;
    }
}

// A loop that sleeps in poll (a dialog's) wakes when the request is set,
// however it is set, and sleeps on once it is cleared.
TEST_F(WindowEvents, TheQuitRequestIsAlsoADescriptorToPoll)
{
    window::catchQuitSignals();
    window::clearQuitRequest();
    const int fd = window::quitRequestFd();
    ASSERT_GE(fd, 0);
    auto readable = [fd] {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    };
    EXPECT_FALSE(readable());
    const std::vector<std::function<void()>> ways = {
        [] { raise(SIGHUP); },
        [] { window::requestQuit(); },
        [this] {
            pushWindowEvent(w, SDL_WINDOWEVENT_CLOSE);
            window::pumpEvents();
        },
    };
    for (size_t i = 0; i < ways.size(); ++i)
    {
        ways[i]();
        EXPECT_TRUE(window::quitRequested()) << i;
        EXPECT_TRUE(readable()) << i;
        // Asked again and again: more than a pipe holds, and still one request.
        for (int again = 0; again < 70000; ++again)
            window::requestQuit();
        window::clearQuitRequest();
        EXPECT_FALSE(window::quitRequested()) << i;
        EXPECT_FALSE(readable()) << i;
    }
    // A poll already sleeping wakes with a signal from elsewhere.
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        kill(getpid(), SIGTERM);
    });
    pollfd p{fd, POLLIN, 0};
    int n;
    do
        n = poll(&p, 1, -1);
    while (n < 0 && errno == EINTR);  // a signal that reaches this thread breaks off the poll, as it may
    EXPECT_EQ(n, 1);
    sender.join();
    EXPECT_TRUE(window::quitRequested());
}

// The program's threads block in reads of pipes and sockets (the display
// connection, sound servers, decoders); a quit signal must not make those
// fail with EINTR.
TEST_F(WindowEvents, CaughtSignalsDoNotBreakOffBlockingCalls)
{
    window::catchQuitSignals();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pthread_t reader = pthread_self();
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(reader, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const char byte = 'x';
        EXPECT_EQ(write(fds[1], &byte, 1), 1);
    });
    char got = 0;
    const ssize_t n = read(fds[0], &got, 1);
    const int error = errno;
    sender.join();
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(n, 1) << "read broke off: " << strerror(error);
    EXPECT_EQ(got, 'x');
    EXPECT_TRUE(window::quitRequested());
}

TEST_F(WindowEvents, WaitingEndsWithAnEventOrTheQuitRequest)
{
    // Nothing arrives: the wait gives up after its time.
    EXPECT_FALSE(window::waitEvents(20));

    // An event ends it at once and is handled.
    pushWindowEvent(w, SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_TRUE(window::waitEvents(-1));
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].event, window::WindowEvent::Minimised);
    EXPECT_EQ(pushed::queued(), 0);

    // Without time to wait, what is already there still counts.
    pushWindowEvent(w, SDL_WINDOWEVENT_RESTORED);
    EXPECT_TRUE(window::waitEvents(0));
    ASSERT_EQ(g_notices.size(), 2u);
    EXPECT_FALSE(window::waitEvents(0));

    // A signal from elsewhere ends an endless wait, although it wakes nothing in SDL.
    window::catchQuitSignals();
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        kill(getpid(), SIGTERM);
    });
    EXPECT_FALSE(window::waitEvents(-1));
    sender.join();
    EXPECT_TRUE(window::quitRequested());
    // A wait with the request already set does not block at all.
    EXPECT_FALSE(window::waitEvents(-1));
}

TEST_F(WindowEvents, PositionCursorAndVerticalSync)
{
    window::setWindowPosition(w, 30, 40);
    const window::Rect r = window::windowRect(w);
    EXPECT_EQ(r.x, 30);
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(r.width, 64);

    window::setCursor(window::Cursor::Crosshair);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    window::setCursor(window::Cursor::Hidden);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    window::setCursor(window::Cursor::Arrow);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    // The interval goes to the window's surface at its next swap, not before.
    window::GlContext* context = window::createGlContext(w);
    ASSERT_NE(context, nullptr) << window::lastError();
    ASSERT_TRUE(window::makeCurrent(w, context));
    if (SDL_GL_SetSwapInterval(1) != 0)
    {
        window::destroyGlContext(context);
        GTEST_SKIP() << "the video driver has no swap interval: " << SDL_GetError();
    }
    SDL_GL_SetSwapInterval(0);
    window::setVerticalSync(w, true);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    window::swapBuffers(w);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);
    window::setVerticalSync(w, false);
    window::swapBuffers(w);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    window::destroyGlContext(context);
}
