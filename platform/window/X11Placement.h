#pragma once

#include "platform/window/Window.h"

#include <SDL2/SDL_video.h>

// The window's real place on an X server. SDL takes a full-screen window to
// be as large as the screen at once, but on an X display without a window
// manager nobody acts on its request and the window keeps its size: the
// window layer then moves and sizes it itself. Kept apart from Window.cpp
// because the X headers define names that clash with the program's.
namespace window::x11
{
// Where the X server shows the window (desktop coordinates); false when it
// is not an X window or the server does not answer.
bool placeOnServer(SDL_Window* window, Rect* out);
// Asks the X server to show the window at `place`, unless it is there
// already. True when a request was made.
bool moveTo(SDL_Window* window, const Rect& place);
}
