#pragma once

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_video.h>

// For the other platform libraries over SDL only (platform/input): the one
// event queue is shared, and the window layer's pump empties all of it. The
// events that are not the window layer's own (keyboard, mouse, text and every
// type the program does not use) go to one installed handler, so that input
// arriving while only the window layer pumps (the loading screen) reaches the
// input layer and nothing piles up in the queue. Without a handler they are
// dropped.
namespace window
{
class Window;

// Event types from this one on are not the window layer's; below it are
// quit, application, display and window events.
constexpr uint32_t FIRST_FOREIGN_EVENT = SDL_KEYDOWN;

using EventHandler = void (*)(const SDL_Event& event);
void setEventHandler(EventHandler handler);   // null drops them

SDL_Window* sdlWindow(Window* window);
}
