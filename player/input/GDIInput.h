#pragma once

#include "foundation/Clock.h"
#include "platform/input/Input.h"
#include "player/input/Input.h"

#include <cstdint>

// Input in a window, from the window's keyboard and mouse events as they come.
// Keys are reported by what the keyboard layout prints on them (a German
// keyboard's Z key gives DIK_Z). The cursor is moved back to the middle of the
// window after it has rested there for a quarter of a second, so that the
// mouse can keep turning the view.
class GDIInput : public Input, private input::EventSink
{
public:
    using Clock = int64_t (*)();   // monotonic time in nanoseconds
    static constexpr int64_t RECENTRE_DELAY = 250'000'000;

    // Becomes the input event sink at once, as a window hands its events to
    // the input object from the moment it exists.
    explicit GDIInput(Clock clock = clockNanoseconds);
    ~GDIInput() override;

    bool init(window::Window* window) override;   // starts the re-centring timer
    void reset() override;
    void handleMessage(const input::Event& message) override;
    bool poll() override;   // also runs the re-centring timer when it is due

    // Moves a cursor resting inside the window's client area to its centre.
    void recentreTimerProc();

private:
    void inputEvent(const input::Event& event) override;
    void setButtons(uint8_t buttons);
    uint8_t scanCode(const input::Event& message) const;

    uint8_t m_vkToScanCode[256];   // virtual key to DirectInput key code, 255 = unmapped
    window::Window* m_window = nullptr;
    Clock m_clock;
    bool m_mouseTracked = false;   // the next mouse move counts as movement
    bool m_mouseMoved = false;     // since the last poll
    int64_t m_timerDue = 0;        // when the re-centring timer fires next
};
