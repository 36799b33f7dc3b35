#pragma once

#include "platform/input/KeyCodes.h"

#include <SDL2/SDL_keyboard.h>

// How SDL's keys become the program's key codes.
namespace input
{
// The DirectInput code of the key at this position; NO_KEY when it has none.
Key keyAtPosition(SDL_Scancode scancode);

// The key as a window message names it.
struct VirtualKeyCode
{
    VirtualKey key = VK_NONE;
    bool extended = false;   // the message's extended-key bit
};

// Letters and digits by the character the layout gives the key, and the
// punctuation that names the same virtual key on every layout (+ , - .) as
// well; every other key by its position, as a US layout names it. Both Shift
// keys give VK_SHIFT; right Ctrl and right Alt give VK_CONTROL and VK_MENU
// with the extended bit, as window messages carry them.
VirtualKeyCode virtualKeyOf(SDL_Scancode scancode, SDL_Keycode keycode);
}
