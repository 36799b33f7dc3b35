#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace dialogs
{
class DialogHost;
class GtkDialogHost;
}
typedef struct _GtkWidget GtkWidget;

// What GTK and the libraries under it allocate once and keep until the
// program ends (type registrations, caches, the display connection), as
// LeakSanitizer suppressions, one "leak:" line each: the sanitizer build's
// leak check leaves them to their libraries, in a test program and in the
// programs it starts. Our own objects are C++ and still checked.
const char* gtkLeakSuppressions();

// A private X server (Xvfb) for one test program: it picks a free display
// number itself (-displayfd), accepts only clients with its cookie, dies with
// the program, and DISPLAY and XAUTHORITY point at it while it runs.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // False with `error()` set when Xvfb cannot be started. `screen` is
    // the screen's width × height × depth, as Xvfb's -screen takes it.
    bool start(const std::string& screen = "1280x1024x24");
    void stop();
    const std::string& error() const { return m_error; }

private:
    pid_t m_pid = -1;
    std::string m_dir, m_error;
};

// Starts the server before the first test of a program and GTK on it, with
// warnings and criticals fatal as under G_DEBUG=fatal-warnings.
class GtkEnvironment : public testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

private:
    XvfbServer m_server;
    std::string m_desktop;  // the empty desktop of useDesktopWithoutHandlers
};

// Every GTK test program that includes this header gets the environment.
inline testing::Environment* const gtkEnvironment = testing::AddGlobalTestEnvironment(new GtkEnvironment);
// A screen of another size than 1280 × 1024 for the program's X server,
// asked for before its first test starts (from a namespace-scope
// initializer: `const bool small = useXvfbScreen(1024, 768);`).
bool useXvfbScreen(int width, int height);
// A desktop without a handler for any address for the program's GTK,
// whatever the machine has installed: the machine's data folders without
// their applications, an empty home, data and configuration folder of the
// user's (no applications, no associations), no BROWSER and no portal.
// Asked for like useXvfbScreen, before GTK starts; GLib reads those folders
// once.
bool useDesktopWithoutHandlers();

// Runs `script` from the main loop once the dialog's window has been drawn
// for the first time; a dialog still open 20 s later is ended with -99.
void afterFirstDraw(dialogs::DialogHost* dialog, std::function<void(dialogs::GtkDialogHost&)> script);
// Runs `action` from the main loop once a window holding the control named
// `controlId` (its GtkBuilder id) is on screen, for dialogs the test has no
// handle on; gives up after 20 s.
void whenShown(const char* controlId, std::function<void(GtkWidget* window)> action);
// The widget named `controlId` inside `root`, or null.
GtkWidget* findControl(GtkWidget* root, const char* controlId);
// Presses and releases a key in the widget's window (to its focus widget) and handles what follows.
void sendKey(GtkWidget* widget, unsigned keyval);
// Presses and releases the first mouse button at (x, y) of the widget's window, straight to the widget.
void clickAt(GtkWidget* widget, double x, double y);
// Handles every pending event, after a round trip to the server.
void pumpEvents();
// The number of top-level windows the X server shows (viewable children of the root).
int viewableWindowCount();
// A top-level window the X server shows: its title and where it is, border
// included, in the root window's coordinates; transient when it stands for
// another window (WM_TRANSIENT_FOR), as a dialog's box does.
struct ShownWindow
{
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
    bool transient = false;
};
std::vector<ShownWindow> shownWindows();
// The root window's size.
std::pair<int, int> rootSize();

// Input as a person gives it at the X server's keyboard and mouse (XTest),
// so it reaches the windows of programs the test starts too. Without a
// window manager the keys go to the window under the pointer (or to the
// menu that holds the keyboard).
// Moves the pointer to the middle of the shown window titled `title`;
// false when none is shown.
bool pointAt(const std::string& title);
// Presses the keys named (X keysym names: "Alt_L", "f", "Return") in
// order, then lets them go in the reverse order.
void pressKeys(const std::vector<std::string>& keys);
// Types printable ASCII text key by key, with Shift where a character needs it.
void typeText(const std::string& text);
