/*
 * Keeps the key, button and mouse record, with a two-step release that lets short taps be seen.
 * Key changes arrive between polls; `poll` ends the releases that are due and clears the movement.
 */
#include "player/input/Input.h"

#include <cstring>

Input::Input()
{
    clear();
}

bool Input::init(window::Window*)
{
    return true;
}

void Input::reset()
{
    clear();
}

void Input::handleMessage(const input::Event&)
{
}

bool Input::poll()
{
    // Taps that the last frame has seen as presses end now, before the
    // events of this poll come in.
    for (size_t code = 0; code < m_releaseDue.size(); ++code)
        if (m_releaseDue[code] && !m_unseenPress[code])
        {
            m_keys[code] = 0;
            m_releaseDue[code] = false;
        }
    m_mouseDX = 0;
    m_mouseDY = 0;
    m_mouseWheel = 0;
    return true;
}

void Input::clear()
{
    m_mouseDX = m_mouseDY = m_mouseWheel = 0;
    m_mouseX = m_mouseY = 0;
    std::memset(m_buttons, 0, sizeof m_buttons);
    std::memset(m_keys, 0, sizeof m_keys);
    m_lastKey = NO_LAST_KEY;
    forgetTaps();
}

void Input::forgetTaps()
{
    m_unseenPress.reset();
    m_releaseDue.reset();
}

void Input::pressKey(uint8_t code)
{
    m_keys[code] = 1;
    m_unseenPress[code] = true;
    // A key pressed again before the next poll cancels its pending release and stays down.
    m_releaseDue[code] = false;
}

void Input::releaseKey(uint8_t code)
{
    // Press and release before `keysDelivered` leave the key at 1.
    if (m_unseenPress[code])
        m_releaseDue[code] = true;
    else
        m_keys[code] = 0;
}
