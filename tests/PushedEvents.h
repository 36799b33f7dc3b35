#pragma once

#include "platform/window/Window.h"

#include <SDL2/SDL.h>

// Keyboard and mouse events pushed into SDL's queue as a driver would post
// them, for tests of the input layer under the offscreen video driver.
namespace pushed
{
inline void key(bool down, SDL_Scancode scancode, SDL_Keycode keycode = SDLK_UNKNOWN, bool repeat = false)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = keycode != SDLK_UNKNOWN ? keycode : SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&e);
}

inline void tap(SDL_Scancode scancode)
{
    key(true, scancode);
    key(false, scancode);
}

inline void motion(int x, int y, int dx, int dy)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
}

inline void button(bool down, uint8_t sdlButton)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = sdlButton;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    SDL_PushEvent(&e);
}

inline void wheel(int y, float preciseY = 0, bool flipped = false, int x = 0)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = x;
    e.wheel.y = y;
    e.wheel.preciseY = preciseY;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

inline void text(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
}

inline int queued()
{
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// The video system started with an empty queue; every test starts from here.
inline bool freshQueue()
{
    if (!window::init())
        return false;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return true;
}
}
