/*
 * Finds and changes a window's place by asking the X server rather than SDL. Both entry points
 * first resolve the SDL window to its X display and window id. `moveTo` then reads the present
 * place through `placeOnServer` and sends a request only when it differs. Without SDL's X11
 * driver, or for a window of another driver, both return false and change nothing.
 */
#include "platform/window/X11Placement.h"

#include <SDL2/SDL_syswm.h>

namespace window::x11
{
namespace
{
struct XWindow
{
    ::Display* display = nullptr;
    ::Window window = 0;
};

bool xWindowOf(SDL_Window* window, XWindow* out)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL reads this version to know the structure's layout, so it must be set before the call.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    out->display = info.info.x11.display;
    out->window = info.info.x11.window;
    return out->display && out->window;
#else
    (void)window;
    (void)out;
    return false;
#endif
}
}

bool placeOnServer(SDL_Window* window, Rect* out)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    XWindow x;
    if (!xWindowOf(window, &x))
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x.display, x.window, &attributes))
        return false;
    // The position in the attributes is relative to the parent window, which may be a window
    // manager's frame, so the client origin is translated to the root window instead.
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(x.display, x.window, attributes.root, 0, 0, &rootX, &rootY, &child))
        return false;
    *out = {rootX, rootY, attributes.width, attributes.height};
    return true;
#else
    (void)window;
    (void)out;
    return false;
#endif
}

bool moveTo(SDL_Window* window, const Rect& place)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    Rect now;
    if (!placeOnServer(window, &now) || place.width <= 0 || place.height <= 0)
        return false;
    if (now.x == place.x && now.y == place.y && now.width == place.width && now.height == place.height)
        return false;
    XWindow x;
    xWindowOf(window, &x);
    XMoveResizeWindow(x.display, x.window, place.x, place.y, unsigned(place.width), unsigned(place.height));
    // Done before the next frame is drawn for the new size.
    XSync(x.display, False);
    return true;
#else
    (void)window;
    (void)place;
    return false;
#endif
}
}
