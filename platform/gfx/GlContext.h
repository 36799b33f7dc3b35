#pragma once

namespace window
{
class Window;
class GlContext;
}

// The one GL context of the process (internal to the graphics layer). It is
// made on a hidden window of its own the first time anything needs GL, and
// every device draws through it; devices draw into frame buffers of their
// own and only borrow their window to present.
namespace gfx
{
class Device;

namespace glcontext
{
bool ensure();                                 // false when no GL 3.3 context can be made
void release();                                // ends the context and its hidden window; `ensure` makes them anew
bool makeCurrentOn(window::Window* window);    // for presenting into that window
void makeCurrentHidden();                      // back on the hidden window
// The device whose states GL holds now; a draw by another device re-applies all of its own.
Device*& stateOwner();
}
}
