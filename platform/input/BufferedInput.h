#pragma once

#include "platform/input/Input.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace input
{
// The keyboard and mouse as a full-screen program reads them: every key
// change kept in order in a buffer of fixed size, mouse movement and wheel
// summed as they come (so the mouse cannot overflow). While acquired it is
// the event sink and holds the mouse captured.
class BufferedInput : public EventSink
{
public:
    static constexpr size_t BUFFER_SIZE = 1023;   // key changes kept between two reads

    struct KeyRecord
    {
        Key key;
        bool down;
    };

    struct MouseReading
    {
        int32_t dx = 0, dy = 0, wheel = 0;   // since the last read
        uint8_t buttons = 0;                 // held now, bit n for MouseButton n
    };

    BufferedInput() = default;
    ~BufferedInput() override;
    BufferedInput(const BufferedInput&) = delete;
    BufferedInput& operator=(const BufferedInput&) = delete;

    void acquire();     // becomes the event sink and captures the mouse
    void unacquire();   // stops both; the buffer keeps what it holds

    // Moves up to `out.size()` key changes, oldest first, into `out` and sets
    // `count`. False when more changes came since the last read than the
    // buffer holds: then none is returned, the buffer is emptied, and the
    // caller takes `keyState()` and `lastKey()` instead.
    bool readKeyboard(std::span<KeyRecord> out, size_t& count);
    // Every key as it is now (1 down, 0 up), after every change that came, kept or not.
    const std::array<uint8_t, 256>& keyState() const { return m_keyState; }
    Key lastKey() const { return m_lastKey; }   // the key of the latest change; NO_KEY before any

    MouseReading readMouse();

    void inputEvent(const Event& event) override;

private:
    std::array<KeyRecord, BUFFER_SIZE> m_records{};
    size_t m_first = 0;     // the oldest record in the ring
    size_t m_count = 0;
    bool m_overflow = false;
    std::array<uint8_t, 256> m_keyState{};
    Key m_lastKey = NO_KEY;
    MouseReading m_mouse;
    bool m_acquired = false;
};
}
