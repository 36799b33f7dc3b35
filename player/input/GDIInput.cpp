/*
 * Turns a window's key and mouse events into the shared input record. The constructor builds the
 * key table and registers the object as event sink, so pumped events reach `handleMessage` through
 * `inputEvent`. Movement is the difference between successive client positions and counts only
 * while `m_mouseTracked` is set. `poll` clears the last frame's movement before it pumps events,
 * then runs the re-centring timer, and marks the presses as delivered last.
 */
#include "player/input/GDIInput.h"

#include "platform/input/KeyCodes.h"
#include "platform/window/Window.h"

#include <cstring>

using namespace input;

namespace
{
// One run of consecutive virtual keys: the row {VK_INSERT, {DIK_INSERT, DIK_DELETE}} maps
// VK_INSERT and the virtual key after it. A gap in the numbering needs a new row.
struct VkRange
{
    uint8_t firstVk;
    std::initializer_list<uint8_t> codes;   // DirectInput codes of firstVk, firstVk + 1, ...
};

// Virtual keys to DirectInput codes; every other virtual key stays unmapped.
const VkRange VK_TABLE[] = {
    {VK_0, {DIK_0, DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7, DIK_8, DIK_9}},
    {VK_A, {DIK_A, DIK_B, DIK_C, DIK_D, DIK_E, DIK_F, DIK_G, DIK_H, DIK_I, DIK_J, DIK_K, DIK_L, DIK_M,
            DIK_N, DIK_O, DIK_P, DIK_Q, DIK_R, DIK_S, DIK_T, DIK_U, DIK_V, DIK_W, DIK_X, DIK_Y, DIK_Z}},
    {VK_F1, {DIK_F1, DIK_F2, DIK_F3, DIK_F4, DIK_F5, DIK_F6, DIK_F7, DIK_F8, DIK_F9, DIK_F10, DIK_F11, DIK_F12,
             DIK_F13, DIK_F14, DIK_F15}},
    {VK_NUMPAD0, {DIK_NUMPAD0, DIK_NUMPAD1, DIK_NUMPAD2, DIK_NUMPAD3, DIK_NUMPAD4, DIK_NUMPAD5, DIK_NUMPAD6,
                  DIK_NUMPAD7, DIK_NUMPAD8, DIK_NUMPAD9, DIK_MULTIPLY, DIK_ADD, DIK_NUMPADENTER, DIK_SUBTRACT,
                  DIK_DECIMAL, DIK_DIVIDE}},
    {VK_BACK, {DIK_BACK, DIK_TAB}},
    {VK_RETURN, {DIK_RETURN}},
    {VK_ESCAPE, {DIK_ESCAPE}},
    {VK_SPACE, {DIK_SPACE, DIK_PRIOR, DIK_NEXT, DIK_END, DIK_HOME, DIK_LEFT, DIK_UP, DIK_RIGHT, DIK_DOWN}},
    {VK_SHIFT, {DIK_LSHIFT, DIK_LCONTROL, DIK_LMENU, DIK_PAUSE, DIK_CAPITAL, DIK_KANA}},
    {VK_KANJI, {DIK_KANJI}},
    {VK_CONVERT, {DIK_CONVERT, DIK_NOCONVERT}},
    {VK_PRINT, {DIK_SYSRQ}},
    {VK_INSERT, {DIK_INSERT, DIK_DELETE}},
    {VK_LWIN, {DIK_LWIN, DIK_RWIN, DIK_APPS}},
    {VK_SLEEP, {DIK_SLEEP}},
    {VK_NUMLOCK, {DIK_NUMLOCK, DIK_SCROLL}},
    {VK_LSHIFT, {DIK_LSHIFT, DIK_RSHIFT, DIK_LCONTROL, DIK_RCONTROL, DIK_LMENU, DIK_RMENU}},
    {VK_OEM_1, {DIK_SEMICOLON, DIK_EQUALS, DIK_COMMA, DIK_MINUS, DIK_PERIOD, DIK_SLASH, DIK_GRAVE}},
    {VK_OEM_4, {DIK_LBRACKET, DIK_BACKSLASH, DIK_RBRACKET, DIK_APOSTROPHE}},
    {VK_OEM_AX, {DIK_AX}},
};
}

GDIInput::GDIInput(Clock clock) : m_clock(clock)
{
    std::memset(m_vkToScanCode, NO_KEY, sizeof m_vkToScanCode);
    for (const VkRange& range : VK_TABLE)
    {
        uint8_t vk = range.firstVk;
        for (uint8_t code : range.codes)
            m_vkToScanCode[vk++] = code;
    }
    setEventSink(this);
}

GDIInput::~GDIInput()
{
    removeEventSink(this);
}

bool GDIInput::init(window::Window* window)
{
    // The position is not known yet: the first move only records it, rather
    // than counting the way from (0, 0) as movement.
    m_mouseTracked = false;
    m_window = window;
    m_timerDue = m_clock() + RECENTRE_DELAY;
    return true;
}

void GDIInput::reset()
{
    Input::reset();
    // The stored position is back at 0, so a difference taken from it would be a false jump.
    m_mouseTracked = false;
}

void GDIInput::inputEvent(const input::Event& event)
{
    handleMessage(event);
}

uint8_t GDIInput::scanCode(const input::Event& message) const
{
    uint8_t vk = message.virtualKey;
    // Both control keys can arrive as VK_CONTROL and both alt keys as VK_MENU; the extended flag
    // marks the right one. VK_CONTROL alone gives DIK_LCONTROL, with the flag DIK_RCONTROL.
    if (message.extended && vk == VK_CONTROL)
        vk = VK_RCONTROL;
    else if (message.extended && vk == VK_MENU)
        vk = VK_RMENU;
    return m_vkToScanCode[vk];
}

void GDIInput::handleMessage(const input::Event& message)
{
    switch (message.type)
    {
    case EventType::KeyDown:
    {
        const uint8_t code = scanCode(message);
        pressKey(code);
        m_lastKey = code;
        break;
    }
    case EventType::KeyUp:
        releaseKey(scanCode(message));
        break;
    case EventType::MouseMove:
        if (m_mouseTracked)
        {
            // The subtraction is done in 64 bits, where two 32-bit positions cannot overflow it.
            // Going from x 100 to 130 adds 30, and several moves before a poll add up.
            m_mouseDX = addClamped(m_mouseDX, int64_t(message.x) - m_mouseX);
            m_mouseDY = addClamped(m_mouseDY, int64_t(message.y) - m_mouseY);
        }
        m_mouseX = message.x;
        m_mouseY = message.y;
        m_mouseTracked = true;
        m_mouseMoved = true;
        setButtons(message.buttons);
        break;
    case EventType::MouseWheel:
        m_mouseWheel = addClamped(m_mouseWheel, message.wheel);
        setButtons(message.buttons);
        break;
    case EventType::MouseButtonDown:
    case EventType::MouseButtonUp:
        setButtons(message.buttons);
        break;
    }
}

// Takes all three buttons from the mask of the event, so the next mouse event of any kind also
// corrects a change that was missed.
void GDIInput::setButtons(uint8_t buttons)
{
    m_buttons[0] = (buttons >> MOUSE_LEFT) & 1;
    m_buttons[1] = (buttons >> MOUSE_RIGHT) & 1;
    m_buttons[2] = (buttons >> MOUSE_MIDDLE) & 1;
}

bool GDIInput::poll()
{
    Input::poll();
    input::pumpEvents();
    // The timer runs on the main thread, here. It fires only once the mouse
    // has rested for the delay and then repeats while it rests; a move is
    // timed when the next poll sees it, which spares a clock reading per move.
    if (m_window)
    {
        const int64_t now = m_clock();
        // A move seen at 1.00 s sets the timer to 1.25 s; a poll at 1.26 s without a move fires it
        // and sets it to 1.51 s.
        if (m_mouseMoved)
            m_timerDue = now + RECENTRE_DELAY;
        else if (now >= m_timerDue)
        {
            m_timerDue = now + RECENTRE_DELAY;
            recentreTimerProc();
        }
    }
    m_mouseMoved = false;
    keysDelivered();
    return true;
}

void GDIInput::recentreTimerProc()
{
    if (!m_mouseTracked)
        return;
    // Tracking stops before the cursor is moved, so the jump to the centre is not counted. It also
    // stays off when the cursor is outside or its position is unknown, until the next move event.
    m_mouseTracked = false;
    int x = 0, y = 0;
    if (!cursorPosition(m_window, &x, &y))
        return;
    int width = 0, height = 0;
    window::clientSize(m_window, &width, &height);
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    const int centreX = width / 2;
    const int centreY = height / 2;
    if (x == centreX && y == centreY)
    {
        // No move event follows here to switch tracking on again; left off, the next real move
        // would not count.
        m_mouseTracked = true;
        return;
    }
    // The move this makes is recorded as a position only, not as movement.
    moveCursor(m_window, centreX, centreY);
}
