#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Windows, displays, the GL context, timers, message boxes and the event
// pump. Everything that touches the window system goes through here; the
// graphics layer reaches its GL context only through these calls.
namespace window
{
struct DisplayMode
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;  // Hz, 0 when unknown
};

struct Rect
{
    int x = 0, y = 0, width = 0, height = 0;
};

enum class MessageIcon
{
    Error,
    Warning,
    Information,
};

// What happened to an output window, as the main loop's window procedure
// sees it: it was activated (focused, or restored from the task bar), or
// it was minimised.
enum class WindowEvent
{
    Activated,
    Minimised,
};

enum class Cursor
{
    Arrow,
    Crosshair,
    Hidden,
};

class Window;  // opaque: one top-level window
class GlContext;  // opaque: the one GL context all windows share

bool init();                                          // starts the video system; false with `lastError()` set
void shutdown();                                      // after every context is gone; destroys windows still open
std::string lastError();                              // text of the last failure

// A display as a test describes it (see `setDisplayList`).
struct DisplayDescription
{
    std::string name;
    Rect bounds;
    DisplayMode desktop;
    std::vector<DisplayMode> modes;   // largest first
};
// Replaces the displays the window system reports by these, for tests of
// setups with more monitors than the test's display server has; an empty
// list gives the window system's back. Windows still open where the window
// system puts them.
void setDisplayList(std::vector<DisplayDescription> displays);

int displayCount();                                   // displays (monitors), 0 when none
std::string displayName(int display);
Rect displayBounds(int display);                      // in desktop coordinates
DisplayMode desktopMode(int display);                 // the mode the display runs now
std::vector<DisplayMode> displayModes(int display);   // every mode, largest first

// Creates a hidden window with the given client size, ready for GL drawing.
Window* createWindow(const char* caption, int x, int y, int clientWidth, int clientHeight);
void destroyWindow(Window* window);
void showWindow(Window* window);
void hideWindow(Window* window);
void setCaption(Window* window, const char* caption);
void setClientSize(Window* window, int width, int height);
void clientSize(Window* window, int* width, int* height);
Rect windowRect(Window* window);                       // position and client size
void setWindowPosition(Window* window, int x, int y);  // of the client area, in desktop coordinates
bool isMinimised(Window* window);
bool isCloseRequested(Window* window);                 // the user closed it since the last call
void setFullscreen(Window* window, bool fullscreen, int width, int height);

// The shared GL context: created once on any window (a 3.3 core context
// with 8-bit colour channels), current on one window at a time.
GlContext* createGlContext(Window* window);
void destroyGlContext(GlContext* context);
bool makeCurrent(Window* window, GlContext* context);
void swapBuffers(Window* window);
void drawableSize(Window* window, int* width, int* height);
// Whether `swapBuffers` on this window waits for the display's vertical
// sync; taken over at the next swap. Off until asked for.
void setVerticalSync(Window* window, bool wait);

void showCursor(bool show);                            // the mouse cursor over the program's windows
void setCursor(Cursor cursor);                         // its shape over the program's windows; Hidden hides it

uint32_t milliseconds();                               // since `init`
void pumpEvents();                                     // empties the queue: handles window events, passes input events on
// Waits until an event arrives, the quit request is set or `timeoutMs`
// passes (a negative timeout waits without end), then handles what arrived
// as `pumpEvents` does. True when an event had arrived. For the main loop
// while nothing may be drawn (device lost, window minimised).
bool waitEvents(int timeoutMs);
// Called from `pumpEvents` and `waitEvents` for each activation or
// minimisation of a window; null for none.
using WindowEventHandler = void (*)(Window* window, WindowEvent event);
void setWindowEventHandler(WindowEventHandler handler);

// The quit request: set by the session's quit event, by closing any window
// and by `requestQuit`; it stays set until cleared.
bool quitRequested();
void requestQuit();                                    // safe to call from a signal handler
void clearQuitRequest();
// A descriptor that is readable while the quit request is set (now and then
// also for a moment after it was cleared), for a loop that sleeps in poll
// and must wake when the program is told to quit; -1 when none can be made.
int quitRequestFd();
// SIGINT, SIGTERM and SIGHUP set the quit request from then on instead of
// ending the process at once, so that the program can shut down in order.
// They are unblocked on the calling thread: one already sent while they
// were blocked sets the request at once.
void catchQuitSignals();

// Shows a modal message box (no owner window) and waits for it to be closed.
void showMessageBox(const char* text, const char* caption, MessageIcon icon);
}
