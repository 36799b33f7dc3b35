/*
 * Turns events pushed in through inputEvent into state the program polls. Key changes pass through
 * a ring, while the key table, last key and mouse totals are kept beside it. Nothing here locks,
 * so events and reads belong on one thread.
 */
#include "platform/input/BufferedInput.h"

#include <algorithm>

namespace input
{
BufferedInput::~BufferedInput()
{
    unacquire();
}

void BufferedInput::acquire()
{
    setEventSink(this);
    captureMouse(true);
    m_acquired = true;
}

void BufferedInput::unacquire()
{
    // Without this check, destroying an object that was never acquired would release a mouse
    // captured by someone else.
    if (!m_acquired)
        return;
    removeEventSink(this);
    captureMouse(false);
    m_acquired = false;
}

bool BufferedInput::readKeyboard(std::span<KeyRecord> out, size_t& count)
{
    count = 0;
    if (m_overflow)
    {
        m_overflow = false;
        m_first = 0;
        m_count = 0;
        return false;
    }
    // The ring wraps: with m_first at 1021 and three records taken, slots 1021, 1022 and 0 are
    // copied and m_first becomes 1.
    count = std::min(out.size(), m_count);
    for (size_t i = 0; i < count; ++i)
        out[i] = m_records[(m_first + i) % BUFFER_SIZE];
    m_first = (m_first + count) % BUFFER_SIZE;
    m_count -= count;
    return true;
}

BufferedInput::MouseReading BufferedInput::readMouse()
{
    const MouseReading reading = m_mouse;
    m_mouse.dx = m_mouse.dy = m_mouse.wheel = 0;
    return reading;
}

void BufferedInput::inputEvent(const Event& event)
{
    switch (event.type)
    {
    case EventType::KeyDown:
    case EventType::KeyUp:
    {
        if (event.key == NO_KEY)
            return;
        const bool down = event.type == EventType::KeyDown;
        // Set before the ring is tested for room, so state stays right even when the record is
        // dropped.
        m_keyState[event.key] = down ? 1 : 0;
        m_lastKey = event.key;
        if (m_count == BUFFER_SIZE)
            m_overflow = true;
        else
            m_records[(m_first + m_count++) % BUFFER_SIZE] = {event.key, down};
        break;
    }
    case EventType::MouseMove:
        m_mouse.dx = addClamped(m_mouse.dx, event.dx);
        m_mouse.dy = addClamped(m_mouse.dy, event.dy);
        break;
    case EventType::MouseWheel:
        m_mouse.wheel = addClamped(m_mouse.wheel, event.wheel);
        break;
    case EventType::MouseButtonDown:
    case EventType::MouseButtonUp:
        break;
    }
    m_mouse.buttons = event.buttons;
}
}
