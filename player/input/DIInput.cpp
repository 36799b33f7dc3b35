/*
 * Feeds buffered mouse and keyboard input into the state kept by the Input base class. Each poll
 * runs the base step, pumps events, reads both devices and then calls keysDelivered. Before init
 * there are no devices, and polling skips the reads.
 */
#include "player/input/DIInput.h"

#include "platform/input/BufferedInput.h"

#include <array>
#include <cstring>

DIInput::DIInput() = default;

DIInput::~DIInput() = default;

bool DIInput::init(window::Window*)
{
    m_devices = std::make_unique<input::BufferedInput>();
    m_devices->acquire();
    return true;
}

void DIInput::reset()
{
    if (m_devices)
        m_devices->acquire();
    clear();
}

bool DIInput::poll()
{
    Input::poll();
    input::pumpEvents();
    if (m_devices)
    {
        readMouse();
        readKeyboard();
    }
    keysDelivered();
    return true;
}

void DIInput::readMouse()
{
    const input::BufferedInput::MouseReading mouse = m_devices->readMouse();
    // The new movement joins what m_mouseDX already holds, and that sum moves the position below,
    // so a delta left from an earlier poll would count again.
    m_mouseDX = input::addClamped(m_mouseDX, mouse.dx);
    m_mouseDY = input::addClamped(m_mouseDY, mouse.dy);
    m_mouseWheel = input::addClamped(m_mouseWheel, mouse.wheel);
    for (int i = 0; i < 3; ++i)
        m_buttons[i] = (mouse.buttons >> i) & 1;
    m_mouseX = input::addClamped(m_mouseX, m_mouseDX);
    m_mouseY = input::addClamped(m_mouseY, m_mouseDY);
}

void DIInput::readKeyboard()
{
    std::array<input::BufferedInput::KeyRecord, input::BufferedInput::BUFFER_SIZE> records;
    size_t count = 0;
    if (!m_devices->readKeyboard(records, count))
    {
        // Changes were lost: the keyboard as it is now, so no key stays stuck.
        // Taps among them are lost with the rest.
        forgetTaps();
        std::memcpy(m_keys, m_devices->keyState().data(), sizeof m_keys);
        m_lastKey = m_devices->lastKey();
        return;
    }
    // Records are replayed in order, so a press and release within one poll both take effect.
    // m_lastKey ends as the last record's key, even for a release.
    for (size_t i = 0; i < count; ++i)
    {
        if (records[i].down)
            pressKey(records[i].key);
        else
            releaseKey(records[i].key);
        m_lastKey = records[i].key;
    }
}
