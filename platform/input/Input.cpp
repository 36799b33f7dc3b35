#include "platform/input/Input.h"

#include "platform/input/KeyMap.h"
#include "platform/window/EventHook.h"

#include <SDL2/SDL.h>

#include <cmath>

namespace input
{
namespace
{
EventSink* g_sink = nullptr;
uint8_t g_buttons = 0;   // mouse buttons held, as the events have told
constexpr float MAX_NOTCHES = 10000;   // in one wheel event

bool translateKey(const SDL_KeyboardEvent& k, Event& e)
{
    // Held keys repeat in SDL; the program counts a key down once.
    if (k.repeat)
        return false;
    e.type = k.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
    e.key = keyAtPosition(k.keysym.scancode);
    const VirtualKeyCode vk = virtualKeyOf(k.keysym.scancode, k.keysym.sym);
    e.virtualKey = vk.key;
    e.extended = vk.extended;
    return true;
}

bool translateButton(const SDL_MouseButtonEvent& b, Event& e)
{
    switch (b.button)
    {
    case SDL_BUTTON_LEFT: e.button = MOUSE_LEFT; break;
    case SDL_BUTTON_RIGHT: e.button = MOUSE_RIGHT; break;
    case SDL_BUTTON_MIDDLE: e.button = MOUSE_MIDDLE; break;
    default: return false;
    }
    const uint8_t bit = uint8_t(1u << e.button);
    if (b.type == SDL_MOUSEBUTTONDOWN)
    {
        e.type = EventType::MouseButtonDown;
        g_buttons |= bit;
    }
    else
    {
        e.type = EventType::MouseButtonUp;
        g_buttons &= uint8_t(~bit);
    }
    return true;
}

bool translateWheel(const SDL_MouseWheelEvent& w, Event& e)
{
    // Fine-grained wheels and touchpads give fractions of a notch.
    float notches = w.preciseY != 0 ? w.preciseY : float(w.y);
    if (w.direction == SDL_MOUSEWHEEL_FLIPPED)
        notches = -notches;
    // A broken driver's value must not overflow the sums it goes into.
    if (!(std::fabs(notches) <= MAX_NOTCHES))
        notches = 0;
    e.type = EventType::MouseWheel;
    e.wheel = int32_t(std::lround(notches * WHEEL_DELTA));
    return e.wheel != 0;
}

bool translate(const SDL_Event& s, Event& e)
{
    switch (s.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return translateKey(s.key, e);
    case SDL_MOUSEMOTION:
        e.type = EventType::MouseMove;
        e.x = s.motion.x;
        e.y = s.motion.y;
        e.dx = s.motion.xrel;
        e.dy = s.motion.yrel;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return translateButton(s.button, e);
    case SDL_MOUSEWHEEL: return translateWheel(s.wheel, e);
    default: return false;   // not used by the program: dropped
    }
}

void dispatch(const SDL_Event& s)
{
    Event e;
    if (!translate(s, e))
        return;
    e.buttons = g_buttons;
    if (g_sink)
        g_sink->inputEvent(e);
}
}

void setEventSink(EventSink* sink)
{
    g_sink = sink;
    window::setEventHandler(dispatch);
}

void removeEventSink(EventSink* sink)
{
    if (g_sink == sink)
        g_sink = nullptr;
}

EventSink* eventSink()
{
    return g_sink;
}

void pumpEvents()
{
    // The window layer's events stay queued for its own pump.
    SDL_PumpEvents();
    SDL_Event events[64];
    int n;
    while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, window::FIRST_FOREIGN_EVENT, SDL_LASTEVENT)) > 0)
        for (int i = 0; i < n; ++i)
            dispatch(events[i]);
}

bool cursorPosition(window::Window* window, int* x, int* y)
{
    SDL_Window* w = window::sdlWindow(window);
    if (!w || SDL_GetMouseFocus() != w)
        return false;
    SDL_GetMouseState(x, y);
    return true;
}

void moveCursor(window::Window* window, int x, int y)
{
    if (SDL_Window* w = window::sdlWindow(window))
        SDL_WarpMouseInWindow(w, x, y);
}

void captureMouse(bool capture)
{
    // Without a driver that supports it the cursor stays as it is.
    SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE);
}
}
