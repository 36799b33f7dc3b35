/*
 * Translates an SDL key into two codes: one for where the key sits and one for what a window
 * message would call it. A compact list of rows is spread once, on first use, into two arrays
 * indexed by scancode, and both public functions read those arrays. The position code comes from
 * the scancode alone. The message code tries the layout's keycode first and uses the arrays only
 * when the keycode settles nothing. Once built, the arrays never change.
 */
#include "platform/input/KeyMap.h"

#include <array>

namespace input
{
namespace
{
// One row of the list below. NO_KEY or VK_NONE marks a side on which the key has no code. Two
// scancodes may share a code, as both backslash positions do, but a scancode should have one row,
// since a later row overwrites an earlier one.
struct PositionEntry
{
    SDL_Scancode scancode;
    Key key;
    VirtualKey virtualKey;
    // Tells apart keys that share a virtual key: Return and keypad Enter are both VK_RETURN, and
    // only Enter sets this. The two Shift keys both leave it false, so only their position codes
    // differ.
    bool extended;
};

// Keys other than letters and digits, by position: the DirectInput code and
// the virtual key of a US layout.
constexpr PositionEntry POSITIONS[] = {
    {SDL_SCANCODE_RETURN, DIK_RETURN, VK_RETURN, false},
    {SDL_SCANCODE_ESCAPE, DIK_ESCAPE, VK_ESCAPE, false},
    {SDL_SCANCODE_BACKSPACE, DIK_BACK, VK_BACK, false},
    {SDL_SCANCODE_TAB, DIK_TAB, VK_TAB, false},
    {SDL_SCANCODE_SPACE, DIK_SPACE, VK_SPACE, false},
    {SDL_SCANCODE_MINUS, DIK_MINUS, VK_OEM_MINUS, false},
    {SDL_SCANCODE_EQUALS, DIK_EQUALS, VK_OEM_PLUS, false},
    {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET, VK_OEM_4, false},
    {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET, VK_OEM_6, false},
    {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH, VK_OEM_5, false},
    {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH, VK_OEM_5, false},
    {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON, VK_OEM_1, false},
    {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE, VK_OEM_7, false},
    {SDL_SCANCODE_GRAVE, DIK_GRAVE, VK_OEM_3, false},
    {SDL_SCANCODE_COMMA, DIK_COMMA, VK_OEM_COMMA, false},
    {SDL_SCANCODE_PERIOD, DIK_PERIOD, VK_OEM_PERIOD, false},
    {SDL_SCANCODE_SLASH, DIK_SLASH, VK_OEM_2, false},
    {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL, VK_CAPITAL, false},
    {SDL_SCANCODE_F1, DIK_F1, VK_F1, false},
    {SDL_SCANCODE_F2, DIK_F2, VirtualKey(VK_F1 + 1), false},
    {SDL_SCANCODE_F3, DIK_F3, VirtualKey(VK_F1 + 2), false},
    {SDL_SCANCODE_F4, DIK_F4, VirtualKey(VK_F1 + 3), false},
    {SDL_SCANCODE_F5, DIK_F5, VirtualKey(VK_F1 + 4), false},
    {SDL_SCANCODE_F6, DIK_F6, VirtualKey(VK_F1 + 5), false},
    {SDL_SCANCODE_F7, DIK_F7, VirtualKey(VK_F1 + 6), false},
    {SDL_SCANCODE_F8, DIK_F8, VirtualKey(VK_F1 + 7), false},
    {SDL_SCANCODE_F9, DIK_F9, VirtualKey(VK_F1 + 8), false},
    {SDL_SCANCODE_F10, DIK_F10, VK_F10, false},
    {SDL_SCANCODE_F11, DIK_F11, VK_F11, false},
    {SDL_SCANCODE_F12, DIK_F12, VK_F12, false},
    {SDL_SCANCODE_F13, DIK_F13, VK_F13, false},
    {SDL_SCANCODE_F14, DIK_F14, VK_F14, false},
    {SDL_SCANCODE_F15, DIK_F15, VK_F15, false},
    {SDL_SCANCODE_F16, NO_KEY, VK_F16, false},
    {SDL_SCANCODE_F17, NO_KEY, VirtualKey(VK_F16 + 1), false},
    {SDL_SCANCODE_F18, NO_KEY, VirtualKey(VK_F16 + 2), false},
    {SDL_SCANCODE_F19, NO_KEY, VirtualKey(VK_F16 + 3), false},
    {SDL_SCANCODE_F20, NO_KEY, VirtualKey(VK_F16 + 4), false},
    {SDL_SCANCODE_F21, NO_KEY, VirtualKey(VK_F16 + 5), false},
    {SDL_SCANCODE_F22, NO_KEY, VirtualKey(VK_F16 + 6), false},
    {SDL_SCANCODE_F23, NO_KEY, VirtualKey(VK_F16 + 7), false},
    {SDL_SCANCODE_F24, NO_KEY, VK_F24, false},
    {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ, VK_SNAPSHOT, true},
    {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL, VK_SCROLL, false},
    {SDL_SCANCODE_PAUSE, DIK_PAUSE, VK_PAUSE, false},
    {SDL_SCANCODE_INSERT, DIK_INSERT, VK_INSERT, true},
    {SDL_SCANCODE_HOME, DIK_HOME, VK_HOME, true},
    {SDL_SCANCODE_PAGEUP, DIK_PRIOR, VK_PRIOR, true},
    {SDL_SCANCODE_DELETE, DIK_DELETE, VK_DELETE, true},
    {SDL_SCANCODE_END, DIK_END, VK_END, true},
    {SDL_SCANCODE_PAGEDOWN, DIK_NEXT, VK_NEXT, true},
    {SDL_SCANCODE_RIGHT, DIK_RIGHT, VK_RIGHT, true},
    {SDL_SCANCODE_LEFT, DIK_LEFT, VK_LEFT, true},
    {SDL_SCANCODE_DOWN, DIK_DOWN, VK_DOWN, true},
    {SDL_SCANCODE_UP, DIK_UP, VK_UP, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK, VK_NUMLOCK, true},
    {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE, VK_DIVIDE, true},
    {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY, VK_MULTIPLY, false},
    {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT, VK_SUBTRACT, false},
    {SDL_SCANCODE_KP_PLUS, DIK_ADD, VK_ADD, false},
    {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER, VK_RETURN, true},
    {SDL_SCANCODE_KP_1, DIK_NUMPAD1, VirtualKey(VK_NUMPAD0 + 1), false},
    {SDL_SCANCODE_KP_2, DIK_NUMPAD2, VirtualKey(VK_NUMPAD0 + 2), false},
    {SDL_SCANCODE_KP_3, DIK_NUMPAD3, VirtualKey(VK_NUMPAD0 + 3), false},
    {SDL_SCANCODE_KP_4, DIK_NUMPAD4, VirtualKey(VK_NUMPAD0 + 4), false},
    {SDL_SCANCODE_KP_5, DIK_NUMPAD5, VirtualKey(VK_NUMPAD0 + 5), false},
    {SDL_SCANCODE_KP_6, DIK_NUMPAD6, VirtualKey(VK_NUMPAD0 + 6), false},
    {SDL_SCANCODE_KP_7, DIK_NUMPAD7, VirtualKey(VK_NUMPAD0 + 7), false},
    {SDL_SCANCODE_KP_8, DIK_NUMPAD8, VirtualKey(VK_NUMPAD0 + 8), false},
    {SDL_SCANCODE_KP_9, DIK_NUMPAD9, VK_NUMPAD9, false},
    {SDL_SCANCODE_KP_0, DIK_NUMPAD0, VK_NUMPAD0, false},
    {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL, VK_DECIMAL, false},
    {SDL_SCANCODE_KP_EQUALS, DIK_NUMPADEQUALS, VK_NONE, false},
    {SDL_SCANCODE_KP_COMMA, DIK_NUMPADCOMMA, VK_SEPARATOR, false},
    {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102, VK_OEM_102, false},
    {SDL_SCANCODE_APPLICATION, DIK_APPS, VK_APPS, true},
    {SDL_SCANCODE_POWER, DIK_POWER, VK_NONE, true},
    {SDL_SCANCODE_SLEEP, DIK_SLEEP, VK_SLEEP, true},
    {SDL_SCANCODE_INTERNATIONAL1, DIK_ABNT_C1, VK_NONE, false},
    {SDL_SCANCODE_INTERNATIONAL2, DIK_KANA, VK_KANA, false},
    {SDL_SCANCODE_INTERNATIONAL3, DIK_YEN, VK_NONE, false},
    {SDL_SCANCODE_INTERNATIONAL4, DIK_CONVERT, VK_CONVERT, false},
    {SDL_SCANCODE_INTERNATIONAL5, DIK_NOCONVERT, VK_NONCONVERT, false},
    {SDL_SCANCODE_LANG2, DIK_KANJI, VK_KANJI, false},
    {SDL_SCANCODE_LCTRL, DIK_LCONTROL, VK_CONTROL, false},
    {SDL_SCANCODE_LSHIFT, DIK_LSHIFT, VK_SHIFT, false},
    {SDL_SCANCODE_LALT, DIK_LMENU, VK_MENU, false},
    {SDL_SCANCODE_LGUI, DIK_LWIN, VK_LWIN, true},
    {SDL_SCANCODE_RCTRL, DIK_RCONTROL, VK_CONTROL, true},
    {SDL_SCANCODE_RSHIFT, DIK_RSHIFT, VK_SHIFT, false},
    {SDL_SCANCODE_RALT, DIK_RMENU, VK_MENU, true},
    {SDL_SCANCODE_RGUI, DIK_RWIN, VK_RWIN, true},
    {SDL_SCANCODE_MUTE, DIK_MUTE, VK_NONE, true},
    {SDL_SCANCODE_VOLUMEUP, DIK_VOLUMEUP, VK_NONE, true},
    {SDL_SCANCODE_VOLUMEDOWN, DIK_VOLUMEDOWN, VK_NONE, true},
    {SDL_SCANCODE_AUDIONEXT, DIK_NEXTTRACK, VK_NONE, true},
    {SDL_SCANCODE_AUDIOPREV, DIK_PREVTRACK, VK_NONE, true},
    {SDL_SCANCODE_AUDIOSTOP, DIK_MEDIASTOP, VK_NONE, true},
    {SDL_SCANCODE_AUDIOPLAY, DIK_PLAYPAUSE, VK_NONE, true},
    {SDL_SCANCODE_MEDIASELECT, DIK_MEDIASELECT, VK_NONE, true},
    {SDL_SCANCODE_MAIL, DIK_MAIL, VK_NONE, true},
    {SDL_SCANCODE_CALCULATOR, DIK_CALCULATOR, VK_NONE, true},
    {SDL_SCANCODE_COMPUTER, DIK_MYCOMPUTER, VK_NONE, true},
    {SDL_SCANCODE_AC_SEARCH, DIK_WEBSEARCH, VK_NONE, true},
    {SDL_SCANCODE_AC_HOME, DIK_WEBHOME, VK_NONE, true},
    {SDL_SCANCODE_AC_BACK, DIK_WEBBACK, VK_NONE, true},
    {SDL_SCANCODE_AC_FORWARD, DIK_WEBFORWARD, VK_NONE, true},
    {SDL_SCANCODE_AC_STOP, DIK_WEBSTOP, VK_NONE, true},
    {SDL_SCANCODE_AC_REFRESH, DIK_WEBREFRESH, VK_NONE, true},
    {SDL_SCANCODE_AC_BOOKMARKS, DIK_WEBFAVORITES, VK_NONE, true},
};

// The DirectInput codes of the letter keys, in alphabetical order.
constexpr Key LETTERS[26] = {
    DIK_A, DIK_B, DIK_C, DIK_D, DIK_E, DIK_F, DIK_G, DIK_H, DIK_I, DIK_J, DIK_K, DIK_L, DIK_M,
    DIK_N, DIK_O, DIK_P, DIK_Q, DIK_R, DIK_S, DIK_T, DIK_U, DIK_V, DIK_W, DIK_X, DIK_Y, DIK_Z,
};

// The rows and the letter and digit runs laid out by scancode, so that a lookup is a single index
// instead of a search for each key event.
struct Tables
{
    std::array<Key, SDL_NUM_SCANCODES> keys;
    std::array<VirtualKeyCode, SDL_NUM_SCANCODES> virtualKeys;

    Tables()
    {
        // Scancodes that nothing below names must read as no key, so the fill has to come before
        // the loops that write over it.
        keys.fill(NO_KEY);
        virtualKeys.fill({});
        for (int i = 0; i < 26; ++i)
        {
            // Scancodes and virtual keys run alphabetically, but DirectInput codes follow the rows
            // of the keyboard, so they come from a list. For i = 16 the Q key gets DIK_Q and VK_A
            // + 16, which is VK_Q.
            keys[SDL_SCANCODE_A + i] = LETTERS[i];
            virtualKeys[SDL_SCANCODE_A + i] = {VirtualKey(VK_A + i), false};
        }
        // SDL numbers the digit row 1 to 9, then 0, as the keyboard does.
        for (int i = 0; i < 10; ++i)
        {
            keys[SDL_SCANCODE_1 + i] = Key(DIK_1 + i);
            // Virtual keys start at 0 while this row ends with it: i = 0 gives VK_0 + 1, i = 8
            // gives VK_0 + 9, and i = 9 goes back to VK_0. DirectInput codes follow the row's
            // order and need no such case.
            virtualKeys[SDL_SCANCODE_1 + i] = {VirtualKey(i == 9 ? VK_0 : VK_0 + 1 + i), false};
        }
        // Written last, so a row for a letter or digit scancode would replace what the loops above
        // stored.
        for (const PositionEntry& e : POSITIONS)
        {
            keys[e.scancode] = e.key;
            virtualKeys[e.scancode] = {e.virtualKey, e.extended};
        }
    }
};

const Tables& tables()
{
    // Built by the first call, so lookups made during static initialisation elsewhere still find
    // filled tables.
    static const Tables t;
    return t;
}

bool validScancode(SDL_Scancode scancode)
{
    // Both arrays hold SDL_NUM_SCANCODES entries and are indexed unchecked, so each lookup asks
    // this first.
    return scancode >= 0 && scancode < SDL_NUM_SCANCODES;
}
}

// The layout plays no part: on a French keyboard the key that types A sits at SDL_SCANCODE_Q and
// gives DIK_Q here, while virtualKeyOf gives VK_A for it.
Key keyAtPosition(SDL_Scancode scancode)
{
    return validScancode(scancode) ? tables().keys[scancode] : NO_KEY;
}

VirtualKeyCode virtualKeyOf(SDL_Scancode scancode, SDL_Keycode keycode)
{
    // SDL names letter keys by their lower-case character whether or not Shift is held, so one
    // range is enough: 'c' gives VK_A + 2.
    if (keycode >= 'a' && keycode <= 'z')
        return {VirtualKey(VK_A + (keycode - 'a')), false};
    // Keypad digits have keycodes of their own outside this range, so they fall through to the
    // table and stay VK_NUMPAD codes.
    if (keycode >= '0' && keycode <= '9')
        return {VirtualKey(VK_0 + (keycode - '0')), false};
    // These characters move between layouts: a German keyboard has + at the US right bracket,
    // which by position would come out as VK_OEM_6. Keypad plus and minus have other keycodes and
    // keep VK_ADD and VK_SUBTRACT.
    switch (keycode)
    {
    case '+': return {VK_OEM_PLUS, false};
    case ',': return {VK_OEM_COMMA, false};
    case '-': return {VK_OEM_MINUS, false};
    case '.': return {VK_OEM_PERIOD, false};
    default: break;
    }
    // Reached by keys without a character and by other punctuation or accented letters. A scancode
    // out of range gives VK_NONE without the extended bit.
    return validScancode(scancode) ? tables().virtualKeys[scancode] : VirtualKeyCode{};
}
}
