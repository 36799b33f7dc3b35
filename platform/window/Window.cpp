#include "platform/window/Window.h"

#include "platform/window/EventHook.h"
#include "platform/window/X11Placement.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <set>
#include <unistd.h>
#include <utility>

namespace window
{
class Window
{
public:
    SDL_Window* sdl = nullptr;
    bool closeRequested = false;
    int swapInterval = 0;         // wanted: 1 waits for vertical sync
    int appliedSwapInterval = 0;  // what the window's surface was last given
    bool fullscreen = false;      // asked to cover its display
    bool placedByUs = false;      // the window layer, not a window manager, made it cover the display
    Rect windowedPlace;           // its place before it went full screen
};

class GlContext
{
public:
    SDL_GLContext sdl = nullptr;
};

namespace
{
// Written by signal handlers, which run on whichever thread the signal
// reaches (the audio and decoder threads too), and read by the main thread:
// a lock-free atomic is safe in a handler and between threads, where a
// volatile flag is safe only within one thread.
std::atomic<int> g_quit{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The quit request as a descriptor, for loops that sleep in poll (the
// dialogs'): a byte goes into the pipe whenever the request is set, and the
// pipe is emptied when it is cleared. Made once, before it is needed.
std::atomic<int> g_quitPipeRead{-1};
std::atomic<int> g_quitPipeWrite{-1};

// Sets the request and wakes whoever polls its descriptor; safe in a
// signal handler (write is async-signal-safe, and errno is kept).
void setQuit()
{
    g_quit = 1;
    const int fd = g_quitPipeWrite;
    if (fd < 0)
        return;
    const int saved = errno;
    const char byte = 1;
    // A full pipe already wakes the reader.
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
    errno = saved;
}

EventHandler g_eventHandler = nullptr;
WindowEventHandler g_windowEventHandler = nullptr;
std::set<Window*> g_windows;
std::vector<DisplayDescription> g_displayList;   // empty: the window system's displays
SDL_Cursor* g_cursors[2] = {};  // arrow, cross-hair; made on first use

// The longest a wait sleeps before looking at the quit request again: a
// signal does not wake SDL's wait.
constexpr int WAIT_SLICE_MS = 50;

Window* findWindow(uint32_t id)
{
    for (Window* w : g_windows)
        if (SDL_GetWindowID(w->sdl) == id)
            return w;
    return nullptr;
}

// A full-screen window covers its display whatever SDL believes: where no
// window manager has made it as large as the screen (SDL reports the
// screen's size at once either way), the window layer moves and sizes it.
void coverDisplay(Window* w)
{
    if (!w || !w->fullscreen)
        return;
    const int display = std::max(0, SDL_GetWindowDisplayIndex(w->sdl));
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(display, &bounds) != 0)
        return;
    if (x11::moveTo(w->sdl, {bounds.x, bounds.y, bounds.w, bounds.h}))
        w->placedByUs = true;
}

// The context attributes must be set before the windows are created so that
// every window gets a configuration the shared context can draw on.
void setGlAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // The layer draws into frame buffers of its own; the window needs colour only.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}
}

bool init()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0)
        return false;
    setGlAttributes();
    // Keeps the GL library loaded while the video system runs, instead of
    // loading and unloading it with every window.
    SDL_GL_LoadLibrary(nullptr);
    return true;
}

void shutdown()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
    {
        // Windows nobody destroyed go with the video system that made them.
        while (!g_windows.empty())
            destroyWindow(*g_windows.begin());
        for (SDL_Cursor*& c : g_cursors)
        {
            SDL_FreeCursor(c);
            c = nullptr;
        }
        SDL_GL_UnloadLibrary();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    }
}

std::string lastError()
{
    return SDL_GetError();
}

void setDisplayList(std::vector<DisplayDescription> displays)
{
    g_displayList = std::move(displays);
}

int displayCount()
{
    if (!g_displayList.empty())
        return int(g_displayList.size());
    return std::max(0, SDL_GetNumVideoDisplays());
}

std::string displayName(int display)
{
    if (!g_displayList.empty())
        return display >= 0 && size_t(display) < g_displayList.size() ? g_displayList[size_t(display)].name : "";
    const char* name = SDL_GetDisplayName(display);
    return name ? name : "";
}

Rect displayBounds(int display)
{
    if (!g_displayList.empty())
        return display >= 0 && size_t(display) < g_displayList.size() ? g_displayList[size_t(display)].bounds
                                                                      : Rect{};
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(display, &r) != 0)
        return {};
    return {r.x, r.y, r.w, r.h};
}

DisplayMode desktopMode(int display)
{
    if (!g_displayList.empty())
        return display >= 0 && size_t(display) < g_displayList.size() ? g_displayList[size_t(display)].desktop
                                                                      : DisplayMode{};
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(display, &m) != 0)
        return {};
    return {m.w, m.h, m.refresh_rate};
}

std::vector<DisplayMode> displayModes(int display)
{
    if (!g_displayList.empty())
        return display >= 0 && size_t(display) < g_displayList.size() ? g_displayList[size_t(display)].modes
                                                                      : std::vector<DisplayMode>{};
    std::vector<DisplayMode> modes;
    const int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; ++i)
    {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(display, i, &m) != 0)
            continue;
        // Modes of other depths than 32 bits per pixel are left out: the
        // program renders to 8-bit colour channels only.
        if (SDL_BITSPERPIXEL(m.format) != 0 && SDL_BITSPERPIXEL(m.format) < 24)
            continue;
        DisplayMode mode{m.w, m.h, m.refresh_rate};
        const bool seen = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& o) {
            return o.width == mode.width && o.height == mode.height && o.refreshRate == mode.refreshRate;
        });
        if (!seen)
            modes.push_back(mode);
    }
    return modes;
}

Window* createWindow(const char* caption, int x, int y, int clientWidth, int clientHeight)
{
    if (!init())
        return nullptr;
    SDL_Window* sdl = SDL_CreateWindow(caption, x, y, std::max(1, clientWidth), std::max(1, clientHeight),
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!sdl)
        return nullptr;
    Window* w = new Window;
    w->sdl = sdl;
    g_windows.insert(w);
    return w;
}

void destroyWindow(Window* window)
{
    if (!window)
        return;
    g_windows.erase(window);
    SDL_DestroyWindow(window->sdl);
    delete window;
}

void showWindow(Window* window)
{
    SDL_ShowWindow(window->sdl);
    coverDisplay(window);
}

void hideWindow(Window* window)
{
    SDL_HideWindow(window->sdl);
}

void setCaption(Window* window, const char* caption)
{
    SDL_SetWindowTitle(window->sdl, caption);
}

void setClientSize(Window* window, int width, int height)
{
    SDL_SetWindowSize(window->sdl, std::max(1, width), std::max(1, height));
}

void clientSize(Window* window, int* width, int* height)
{
    SDL_GetWindowSize(window->sdl, width, height);
}

Rect windowRect(Window* window)
{
    Rect r;
    SDL_GetWindowPosition(window->sdl, &r.x, &r.y);
    SDL_GetWindowSize(window->sdl, &r.width, &r.height);
    return r;
}

void setWindowPosition(Window* window, int x, int y)
{
    SDL_SetWindowPosition(window->sdl, x, y);
}

bool isMinimised(Window* window)
{
    return (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

bool isCloseRequested(Window* window)
{
    const bool requested = window->closeRequested;
    window->closeRequested = false;
    return requested;
}

void setFullscreen(Window* window, bool fullscreen, int width, int height)
{
    if (fullscreen)
    {
        SDL_DisplayMode mode{};
        const int display = std::max(0, SDL_GetWindowDisplayIndex(window->sdl));
        SDL_DisplayMode want{SDL_PIXELFORMAT_RGB888, width, height, 0, nullptr};
        if (SDL_GetClosestDisplayMode(display, &want, &mode))
            SDL_SetWindowDisplayMode(window->sdl, &mode);
        if (!window->fullscreen)
            window->windowedPlace = windowRect(window);
        SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN);
        window->fullscreen = true;
        coverDisplay(window);
    }
    else
    {
        SDL_SetWindowFullscreen(window->sdl, 0);
        // What the window layer placed it gives back: the size and place it had.
        if (window->fullscreen && window->placedByUs)
            x11::moveTo(window->sdl, window->windowedPlace);
        window->fullscreen = false;
        window->placedByUs = false;
    }
}

GlContext* createGlContext(Window* window)
{
    SDL_GLContext sdl = SDL_GL_CreateContext(window->sdl);
    if (!sdl)
        return nullptr;
    // Presenting waits for the display only on windows that ask for it.
    SDL_GL_SetSwapInterval(0);
    GlContext* c = new GlContext;
    c->sdl = sdl;
    return c;
}

void destroyGlContext(GlContext* context)
{
    if (!context)
        return;
    SDL_GL_DeleteContext(context->sdl);
    delete context;
}

bool makeCurrent(Window* window, GlContext* context)
{
    return SDL_GL_MakeCurrent(window->sdl, context->sdl) == 0;
}

void swapBuffers(Window* window)
{
    // The interval belongs to the surface current at the call, which is this
    // window's while it presents.
    if (window->swapInterval != window->appliedSwapInterval && SDL_GL_GetCurrentWindow() == window->sdl)
    {
        SDL_GL_SetSwapInterval(window->swapInterval);
        window->appliedSwapInterval = window->swapInterval;
    }
    SDL_GL_SwapWindow(window->sdl);
}

void setVerticalSync(Window* window, bool wait)
{
    window->swapInterval = wait ? 1 : 0;
}

void drawableSize(Window* window, int* width, int* height)
{
    // A full-screen window covers its display (see `coverDisplay`), also
    // while SDL still has a size in hand that another program gave it.
    if (window->fullscreen)
    {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window->sdl)), &bounds) == 0 &&
            bounds.w > 0 && bounds.h > 0)
        {
            *width = bounds.w;
            *height = bounds.h;
            return;
        }
    }
    SDL_GL_GetDrawableSize(window->sdl, width, height);
}

void showCursor(bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void setCursor(Cursor cursor)
{
    if (cursor == Cursor::Hidden)
    {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    const bool cross = cursor == Cursor::Crosshair;
    SDL_Cursor*& c = g_cursors[cross ? 1 : 0];
    if (!c)
        c = SDL_CreateSystemCursor(cross ? SDL_SYSTEM_CURSOR_CROSSHAIR : SDL_SYSTEM_CURSOR_ARROW);
    // A video driver without cursors (offscreen) keeps whatever it has.
    if (c)
        SDL_SetCursor(c);
    SDL_ShowCursor(SDL_ENABLE);
}

uint32_t milliseconds()
{
    return SDL_GetTicks();
}

namespace
{
void notify(uint32_t windowId, WindowEvent event)
{
    if (!g_windowEventHandler)
        return;
    if (Window* w = findWindow(windowId))
        g_windowEventHandler(w, event);
}

void handleWindowEvent(const SDL_WindowEvent& e)
{
    switch (e.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        // Closing an output window ends the program, as destroying one did.
        if (Window* w = findWindow(e.windowID))
            w->closeRequested = true;
        setQuit();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_RESTORED:
        notify(e.windowID, WindowEvent::Activated);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        notify(e.windowID, WindowEvent::Minimised);
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // A full-screen window whose size or place was changed covers its display again.
        coverDisplay(findWindow(e.windowID));
        break;
    default:
        break;
    }
}

void handle(const SDL_Event& e)
{
    if (e.type >= FIRST_FOREIGN_EVENT)
    {
        if (g_eventHandler)
            g_eventHandler(e);
    }
    else if (e.type == SDL_QUIT)
        setQuit();
    else if (e.type == SDL_WINDOWEVENT)
        handleWindowEvent(e.window);
}

void onQuitSignal(int)
{
    setQuit();
}

void makeQuitPipe()
{
    if (g_quitPipeRead >= 0)
        return;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    g_quitPipeRead = fds[0];
    g_quitPipeWrite = fds[1];
    // A request made before the pipe was there must wake it too.
    if (g_quit)
        setQuit();
}
}

void pumpEvents()
{
    SDL_PumpEvents();
    SDL_Event events[64];
    int n;
    while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
        for (int i = 0; i < n; ++i)
            handle(events[i]);
}

bool waitEvents(int timeoutMs)
{
    const uint64_t start = SDL_GetTicks64();
    bool arrived = false;
    while (!g_quit)
    {
        // Events already queued count even when no time is left: the last
        // slice may be 0, which only looks.
        int slice = WAIT_SLICE_MS;
        bool last = false;
        if (timeoutMs >= 0)
        {
            const uint64_t left = uint64_t(timeoutMs) - std::min(uint64_t(timeoutMs), SDL_GetTicks64() - start);
            last = left <= uint64_t(slice);
            slice = int(std::min(left, uint64_t(slice)));
        }
        if (SDL_WaitEventTimeout(nullptr, slice) == 1)
        {
            arrived = true;
            break;
        }
        if (last)
            break;
    }
    pumpEvents();
    return arrived;
}

void setWindowEventHandler(WindowEventHandler handler)
{
    g_windowEventHandler = handler;
}

void setEventHandler(EventHandler handler)
{
    g_eventHandler = handler;
}

SDL_Window* sdlWindow(Window* window)
{
    return window ? window->sdl : nullptr;
}

bool quitRequested()
{
    return g_quit != 0;
}

void requestQuit()
{
    setQuit();
}

void clearQuitRequest()
{
    // The flag first, then the pipe: a request that comes meanwhile sets the
    // flag again, and if its byte went with the ones emptied, a new one
    // wakes the poll. It may wake a poll once for nothing, but a request is
    // never left set without waking it.
    g_quit = 0;
    if (const int fd = g_quitPipeRead; fd >= 0)
    {
        char bytes[64];
        while (read(fd, bytes, sizeof bytes) > 0)
        {
        }
        if (g_quit)
            setQuit();
    }
}

int quitRequestFd()
{
    makeQuitPipe();
    return g_quitPipeRead;
}

void catchQuitSignals()
{
    makeQuitPipe();
    struct sigaction action{};
    action.sa_handler = onQuitSignal;
    // Calls that the signal interrupts carry on: the handler only sets the
    // request, which the waits look at every slice.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
    {
        sigaction(sig, &action, nullptr);
        sigaddset(&quitSignals, sig);
    }
    // A signal the program was started with blocked (sent before it could
    // be caught) waits no longer: it sets the request now.
    pthread_sigmask(SIG_UNBLOCK, &quitSignals, nullptr);
}

void showMessageBox(const char* text, const char* caption, MessageIcon icon)
{
    Uint32 flags = SDL_MESSAGEBOX_ERROR;
    if (icon == MessageIcon::Warning)
        flags = SDL_MESSAGEBOX_WARNING;
    else if (icon == MessageIcon::Information)
        flags = SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, caption, text, nullptr);
}
}
