#include "platform/window/Window.h"

#include "platform/window/EventHook.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <set>

namespace window
{
class Window
{
public:
    SDL_Window* sdl = nullptr;
    bool closeRequested = false;
};

class GlContext
{
public:
    SDL_GLContext sdl = nullptr;
};

namespace
{
bool g_quit = false;
EventHandler g_eventHandler = nullptr;
std::set<Window*> g_windows;

Window* findWindow(uint32_t id)
{
    for (Window* w : g_windows)
        if (SDL_GetWindowID(w->sdl) == id)
            return w;
    return nullptr;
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
    g_quit = false;
    return true;
}

void shutdown()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
    {
        SDL_GL_UnloadLibrary();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    }
}

std::string lastError()
{
    return SDL_GetError();
}

int displayCount()
{
    return std::max(0, SDL_GetNumVideoDisplays());
}

std::string displayName(int display)
{
    const char* name = SDL_GetDisplayName(display);
    return name ? name : "";
}

Rect displayBounds(int display)
{
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(display, &r) != 0)
        return {};
    return {r.x, r.y, r.w, r.h};
}

DisplayMode desktopMode(int display)
{
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(display, &m) != 0)
        return {};
    return {m.w, m.h, m.refresh_rate};
}

std::vector<DisplayMode> displayModes(int display)
{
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
        SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN);
    }
    else
    {
        SDL_SetWindowFullscreen(window->sdl, 0);
    }
}

GlContext* createGlContext(Window* window)
{
    SDL_GLContext sdl = SDL_GL_CreateContext(window->sdl);
    if (!sdl)
        return nullptr;
    // Presenting never waits for the display: the program paces itself.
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
    SDL_GL_SwapWindow(window->sdl);
}

void drawableSize(Window* window, int* width, int* height)
{
    SDL_GL_GetDrawableSize(window->sdl, width, height);
}

void showCursor(bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

uint32_t milliseconds()
{
    return SDL_GetTicks();
}

void pumpEvents()
{
    SDL_PumpEvents();
    SDL_Event events[64];
    int n;
    while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
    {
        for (int i = 0; i < n; ++i)
        {
            const SDL_Event& e = events[i];
            if (e.type >= FIRST_FOREIGN_EVENT)
            {
                if (g_eventHandler)
                    g_eventHandler(e);
            }
            else if (e.type == SDL_QUIT)
                g_quit = true;
            else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)
            {
                if (Window* w = findWindow(e.window.windowID))
                    w->closeRequested = true;
            }
        }
    }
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
    return g_quit;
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
