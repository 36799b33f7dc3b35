#pragma once

#include "platform/input/KeyCodes.h"

#include <cstdint>

namespace window
{
class Window;
}

// Keyboard and mouse. Events reach the program through one installed sink:
// `pumpEvents` reads them up to the moment of the call, and the window
// layer's pump hands on those that arrive while only it runs (the loading
// screen), so nothing is lost and nothing piles up. Key auto-repeat is never
// reported: a key goes down once and up once.
namespace input
{
enum class EventType : uint8_t
{
    KeyDown,
    KeyUp,
    MouseMove,
    MouseButtonDown,
    MouseButtonUp,
    MouseWheel,
};

// Mouse buttons in the program's order.
enum MouseButton : uint8_t
{
    MOUSE_LEFT = 0,
    MOUSE_RIGHT = 1,
    MOUSE_MIDDLE = 2,
};

constexpr int32_t WHEEL_DELTA = 120;   // wheel units of one notch

// a + b held at the ends of the 32-bit range instead of wrapping round: the
// sums of what drivers report (movement, wheel) cannot overflow.
constexpr int32_t addClamped(int32_t a, int64_t b)
{
    const int64_t sum = int64_t(a) + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
}

struct Event
{
    EventType type = EventType::KeyDown;
    Key key = NO_KEY;                   // keys: the key's position as a DirectInput code
    VirtualKey virtualKey = VK_NONE;    // keys: the key as a window message names it
    bool extended = false;              // keys: the message's extended-key bit
    uint8_t button = 0;                 // mouse buttons: the MouseButton that changed
    uint8_t buttons = 0;                // mouse events: buttons held after it, bit n for MouseButton n
    int32_t x = 0, y = 0;               // mouse moves: position in the window's client area
    int32_t dx = 0, dy = 0;             // mouse moves: movement since the last move
    int32_t wheel = 0;                  // wheel: WHEEL_DELTA per notch, positive away from the user
};

class EventSink
{
public:
    virtual ~EventSink() = default;
    virtual void inputEvent(const Event& event) = 0;
};

void setEventSink(EventSink* sink);       // replaces the sink; null drops the events
void removeEventSink(EventSink* sink);    // removes it only while it is the sink
EventSink* eventSink();

// Hands the keyboard and mouse events that have arrived to the sink and drops
// every other event type that is not the window layer's (text input among them).
void pumpEvents();

// Where the cursor stands over the window, in its client area; false when it is not over it.
bool cursorPosition(window::Window* window, int* x, int* y);
void moveCursor(window::Window* window, int x, int y);   // in the window's client area
// A captured mouse is hidden and moves without bounds (full screen).
void captureMouse(bool capture);
}
