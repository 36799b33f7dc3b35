#pragma once

#include <bitset>
#include <cstdint>

namespace input
{
struct Event;
}
namespace window
{
class Window;
}

// The keyboard and mouse state that the player and the GUI overlay read once
// per frame, after `poll` and the window events of the main loop. Keys are
// indexed by DirectInput key code (platform/input/KeyCodes.h) whichever
// implementation runs: `DIInput` in full screen, `GDIInput` in a window.
class Input
{
public:
    static constexpr uint32_t NO_LAST_KEY = 255;

    Input();
    virtual ~Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    virtual bool init(window::Window* window);               // right after construction
    virtual void reset();                                    // on activation and after a device reset
    virtual void handleMessage(const input::Event& message); // a window's keyboard or mouse event
    virtual bool poll();                                     // once per main-loop pass; always true

    int32_t m_mouseDX = 0;      // movement since the last poll
    int32_t m_mouseDY = 0;
    int32_t m_mouseWheel = 0;   // wheel movement since the last poll, 120 per notch
    int32_t m_mouseX = 0;       // window: client position; full screen: sum of all movement since `reset`
    int32_t m_mouseY = 0;
    uint8_t m_buttons[3] = {};  // left, right, middle: 1 down, 0 up
    uint8_t m_keys[256] = {};   // by DirectInput key code: 1 down, 0 up
    uint32_t m_lastKey = NO_LAST_KEY;   // code of the last key event

protected:
    void clear();   // the whole record to "nothing held, nothing moved"

    // Key changes as the implementations receive them. A press stays in
    // `m_keys` until the frame that reads the keyboard after it has seen it,
    // even when the key is released before that frame (a tap shorter than a
    // frame): its release then takes effect at the start of the next poll.
    void pressKey(uint8_t code);
    void releaseKey(uint8_t code);
    // At the end of a poll: every press so far is seen by the frame that follows.
    void keysDelivered() { m_unseenPress.reset(); }
    void forgetTaps();   // before `m_keys` is set as a whole

private:
    std::bitset<256> m_unseenPress;   // pressed since the end of the last poll
    std::bitset<256> m_releaseDue;    // released, still shown down until the next poll
};
