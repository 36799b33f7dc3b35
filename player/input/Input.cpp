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
}
