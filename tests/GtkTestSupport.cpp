/*
 * Gives GTK dialog tests a private X server, a controlled environment and ways to act on windows
 * as a user would. GtkEnvironment::SetUp() starts Xvfb, which sets DISPLAY, prepares the
 * environment and only then starts GTK; TearDown() goes the other way. Choices such as the screen
 * size sit in function-local statics and have to be made before SetUp() reads them. Scripts reach
 * a dialog through main loop callbacks, while widgets get GDK events made here. The window queries
 * and the faked pointer and keyboard input use X connections of their own, apart from GTK's.
 */
#include "GtkTestSupport.h"

#include "platform/dialogs/GtkDialogHost.h"
#include "platform/dialogs/GtkToolkit.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// One pattern a line, as LeakSanitizer reads them: a leak is left out of the report when a frame
// of its allocation stack matches, here by the library's name.
const char* gtkLeakSuppressions()
{
    return "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libfontconfig.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libcairo.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libX11.so\n"
           "leak:libatk-1.0.so\n"
           "leak:libgdk_pixbuf-2.0.so\n"
           "leak:libdbus-1.so\n";  // SDL's D-Bus looking for a session bus through the X server
}

// For the sanitizer build's leak check of the test program itself.
extern "C" const char* __lsan_default_suppressions()
{
    // The LeakSanitizer runtime looks this function up by its unmangled name, hence the C linkage.
    return gtkLeakSuppressions();
}

namespace
{
// An Xauthority file with one wildcard entry (any host, any display) for the cookie.
bool writeAuthority(const std::string& path, const unsigned char cookie[16])
{
    std::string entry;
    // Each field is a 16-bit length, high byte first, and then its bytes: the 18 characters of the
    // protocol name are preceded by 00 12. The order of the calls below is the order of the file
    // format.
    auto field = [&](const void* data, size_t size) {
        entry += char(size >> 8);
        entry += char(size & 0xFF);
        entry.append(static_cast<const char*>(data), size);
    };
    entry += '\xFF';  // family: FamilyWild
    entry += '\xFF';
    field("", 0);  // address
    field("", 0);  // display number
    field("MIT-MAGIC-COOKIE-1", 18);
    field(cookie, 16);
    std::ofstream out(path, std::ios::binary);
    out << entry;
    // Flushed before the result is taken, so that a write that fails only when the buffer is
    // emptied is reported too.
    return bool(out.flush());
}
}

bool XvfbServer::start(const std::string& screen)
{
    // mkdtemp replaces the six X's in place, so this has to be a writable array. The folder it
    // makes is open to its owner only.
    char dir[] = "/tmp/glimxvfb-XXXXXX";
    if (!mkdtemp(dir))
    {
        m_error = "no temporary folder for the X server";
        return false;
    }
    m_dir = dir;
    const std::string authority = m_dir + "/Xauthority";
    const std::string log = m_dir + "/Xvfb.log";
    // 16 bytes is the length of a MIT-MAGIC-COOKIE-1 key. The server and its clients read the same
    // file: the server through -auth, the clients through XAUTHORITY.
    unsigned char cookie[16];
    std::random_device random;
    for (unsigned char& c : cookie)
        c = static_cast<unsigned char>(random());
    if (!writeAuthority(authority, cookie))
    {
        m_error = "cannot write " + authority;
        return false;
    }

    int pipeFds[2];
    // Made without close-on-exec, because the server must inherit the write end: -displayfd is
    // given its number.
    if (pipe(pipeFds) != 0)
    {
        m_error = std::strerror(errno);
        return false;
    }
    const std::string fd = std::to_string(pipeFds[1]);
    // With -displayfd the server picks a free display itself, so test programs can run side by
    // side. -noreset keeps it from resetting when its last client disconnects.
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                          "-auth", authority.c_str(), "-noreset", nullptr};
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0)
    {
        // The server goes when the test program goes, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended before prctl took effect, and then no signal would come. A
        // changed parent id shows that.
        if (getppid() != parent)
            _exit(1);
        close(pipeFds[0]);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0)
        {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execvp("Xvfb", const_cast<char* const*>(argv));
        // Reached only when Xvfb cannot be run. _exit skips the exit handlers and stream buffers
        // inherited from the test program; the pipe closes with the child, which the parent sees
        // as an empty display number.
        _exit(127);
    }
    // While the parent held a write end, read() would not see the end of the pipe after the
    // server's death, and a failed start would take the whole timeout.
    close(pipeFds[1]);
    if (m_pid < 0)
    {
        close(pipeFds[0]);
        m_error = std::strerror(errno);
        return false;
    }

    // The server writes its display number when it accepts connections.
    std::string number;
    pollfd p{pipeFds[0], POLLIN, 0};
    // Reads up to the line break after the number. The 20 s apply to each wait for a byte, not to
    // the whole start.
    while (poll(&p, 1, 20000) > 0)
    {
        char c;
        if (read(pipeFds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(pipeFds[0]);
    if (number.empty())
    {
        // The log is read before stop(), which deletes the folder it is in.
        std::ifstream in(log);
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        m_error = "Xvfb did not start (the package xvfb provides it; scripts/install-deps.sh installs it): " + said;
        stop();
        return false;
    }
    // From here on, X connections opened by this process and by programs it starts go to the new
    // server. WAYLAND_DISPLAY goes because GDK could otherwise choose a Wayland session over it.
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("XAUTHORITY", authority.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    return true;
}

void XvfbServer::stop()
{
    // The check matters beyond tidiness: kill() with -1 would signal every process the user may
    // signal. Waiting reaps the server before its folder is removed. With both members reset at
    // the end, a second call does nothing.
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
    if (!m_dir.empty())
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    m_dir.clear();
}

namespace
{
// Set from other files' static initialisers (useXvfbScreen), so built on
// first use rather than in this file's own turn.
std::string& screenSize()
{
    static std::string size = "1280x1024x24";
    return size;
}
}

// Takes effect only before GtkEnvironment::SetUp() starts the server. The result is always true,
// so that a static variable's initialiser can make the call. 640 and 480 give "640x480x24", the
// last number being the colour depth.
bool useXvfbScreen(int width, int height)
{
    screenSize() = std::to_string(width) + "x" + std::to_string(height) + "x24";
    return true;
}

namespace
{
bool& desktopWithoutHandlers()
{
    static bool wanted = false;
    return wanted;
}

// The machine's data folders again inside `root`, each a folder of links to
// its entries but its applications: GTK still finds the MIME database,
// icons and schemas there, GLib no program to open an address with.
std::string dataFoldersWithoutApplications(const std::string& root)
{
    namespace fs = std::filesystem;
    const char* machine = std::getenv("XDG_DATA_DIRS");
    // The fallback is the default that the XDG base directory specification gives for an unset or
    // empty variable.
    std::string folders = machine && *machine ? machine : "/usr/local/share:/usr/share";
    std::string mirrors;
    size_t start = 0;
    // "<=" lets the last folder be followed by one more step at most: in
    // "/usr/local/share:/usr/share", 27 characters long, `start` goes 0, 17, 28 and the loop ends.
    // `n` also counts folders that are skipped, so the mirrors' numbers can have gaps.
    for (int n = 0; start <= folders.size(); ++n)
    {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path folder = folders.substr(start, end - start);
        start = end + 1;
        std::error_code ec;
        if (folder.empty() || !fs::is_directory(folder, ec))
            continue;
        const fs::path mirror = fs::path(root) / ("data" + std::to_string(n));
        fs::create_directory(mirror, ec);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
            if (entry.path().filename() != "applications")
                fs::create_symlink(entry.path(), mirror / entry.path().filename(), ec);
        mirrors += (mirrors.empty() ? "" : ":") + mirror.string();
    }
    // An empty list would send GLib back to the default machine folders, applications included, so
    // `root` stands in when nothing was mirrored.
    return mirrors.empty() ? root : mirrors;
}

// Points every folder GLib looks for applications and associations in at
// `root` (empty but for the data folders' mirrors): the home folder, the
// user's data and configuration folders and the machine's.
void useEmptyDesktop(const std::string& root)
{
    // This comes first, while XDG_DATA_DIRS still names the machine's folders that the mirrors are
    // made from. All of it has to precede GLib's first look at these folders, because GLib
    // remembers what it found.
    setenv("XDG_DATA_DIRS", dataFoldersWithoutApplications(root).c_str(), 1);
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
        setenv(name, root.c_str(), 1);
    for (const char* name : {"BROWSER", "GTK_USE_PORTAL"})
        unsetenv(name);
}
}

bool useDesktopWithoutHandlers()
{
    desktopWithoutHandlers() = true;
    return true;
}

// The variables have to be set before startGtk(), since GTK and GLib read them as they start. A
// failed ASSERT returns from here and leaves the later steps undone.
void GtkEnvironment::SetUp()
{
    // The accessibility bridge wants a session bus that a test machine does not have.
    setenv("NO_AT_BRIDGE", "1", 1);
    // Settings stay in this process's memory, so tests neither read nor change those of the user.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    ASSERT_TRUE(m_server.start(screenSize())) << m_server.error();
    if (desktopWithoutHandlers())
    {
        char dir[] = "/tmp/glimdesktop-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_desktop = dir;
        useEmptyDesktop(m_desktop);
    }
    // A German user's locale, which GTK must leave unapplied.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    std::string reason;
    ASSERT_TRUE(dialogs::startGtk(&reason)) << reason;
    // From here on a GLib, GDK or GTK warning or critical message aborts the test program, so
    // misuse of the toolkit cannot pass unnoticed.
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL));
}

void GtkEnvironment::TearDown()
{
    // Pending events are handled while the server is still there: the pump makes a round trip to
    // it, and GDK ends the program when its connection breaks.
    pumpEvents();
    m_server.stop();
    if (!m_desktop.empty())
    {
        std::error_code ec;
        std::filesystem::remove_all(m_desktop, ec);
    }
}

namespace
{
// State shared by the callbacks of one afterFirstDraw() call. It belongs to the window:
// windowDestroyed() deletes it, after removing the sources that still point at it.
struct FirstDraw
{
    dialogs::GtkDialogHost* host;
    std::function<void(dialogs::GtkDialogHost&)> script;
    gulong drawHandler = 0;
    guint watchdog = 0;
};

gboolean runScript(gpointer data)
{
    auto* d = static_cast<FirstDraw*>(data);
    d->script(*d->host);
    return G_SOURCE_REMOVE;
}

gboolean drawn(GtkWidget* window, cairo_t*, gpointer data)
{
    auto* d = static_cast<FirstDraw*>(data);
    // Disconnected at the first draw so that the script is queued once. It runs from an idle
    // callback rather than here, where it could change or close the window in the middle of its
    // drawing.
    g_signal_handler_disconnect(window, d->drawHandler);
    g_idle_add(runScript, d);
    return FALSE;
}

gboolean timedOut(gpointer data)
{
    auto* d = static_cast<FirstDraw*>(data);
    // Returning G_SOURCE_REMOVE already drops this timer. The id is cleared before end(), which
    // may lead to windowDestroyed(); removing a source that no longer exists would log a critical
    // message, fatal after SetUp().
    d->watchdog = 0;
    ADD_FAILURE() << "the dialog was still open after 20 s";
    d->host->end(-99);
    return G_SOURCE_REMOVE;
}

void windowDestroyed(GtkWidget*, gpointer data)
{
    auto* d = static_cast<FirstDraw*>(data);
    if (d->watchdog)
        g_source_remove(d->watchdog);
    d->watchdog = 0;
    g_idle_remove_by_data(d);
    delete d;
}
}

// Returns at once; the script runs later, from the dialog's main loop. The 20 s count from this
// call and go on until the window is destroyed, so they cover a window that is not drawn as well
// as a script that leaves it open.
void afterFirstDraw(dialogs::DialogHost* dialog, std::function<void(dialogs::GtkDialogHost&)> script)
{
    auto* host = dynamic_cast<dialogs::GtkDialogHost*>(dialog);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->window(), nullptr);
    auto* d = new FirstDraw{host, std::move(script)};
    // Connected after the default handler, so the window has drawn its content by the time drawn()
    // is called.
    d->drawHandler = g_signal_connect_after(host->window(), "draw", G_CALLBACK(drawn), d);
    d->watchdog = g_timeout_add_seconds(20, timedOut, d);
    g_signal_connect(host->window(), "destroy", G_CALLBACK(windowDestroyed), d);
}

namespace
{
struct Search
{
    const char* id;
    GtkWidget* found = nullptr;
};

void searchIn(GtkWidget* widget, gpointer data)
{
    auto* search = static_cast<Search*>(data);
    // gtk_container_forall cannot be stopped early, so once there is a match the remaining visits
    // return here. With a repeated id the first one met, depth first, wins.
    if (search->found)
        return;
    const char* name = gtk_buildable_get_name(GTK_BUILDABLE(widget));
    // Compares the GtkBuilder id, which may be absent, not the widget's CSS name. The walk uses
    // forall rather than foreach to reach a container's internal children too.
    if (name && std::strcmp(name, search->id) == 0)
        search->found = widget;
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), searchIn, data);
}

// Owns a copy of the id, because the search goes on after whenShown() has returned and the
// caller's string may be gone.
struct Shown
{
    std::string id;
    std::function<void(GtkWidget*)> action;
    int tries = 0;
};

gboolean lookForWindow(gpointer data)
{
    auto* shown = static_cast<Shown*>(data);
    // The list is the caller's to free but the windows in it are not, so only the list is freed
    // below. A window has to be mapped as well as hold the control, since a dialog can exist
    // before it is shown.
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* window = nullptr;
    for (GList* w = windows; w && !window; w = w->next)
        if (gtk_widget_get_mapped(GTK_WIDGET(w->data)) && findControl(GTK_WIDGET(w->data), shown->id.c_str()))
            window = GTK_WIDGET(w->data);
    g_list_free(windows);
    // At 5 ms a try, 4000 tries take at least 20 s before the test fails.
    if (!window && ++shown->tries < 4000)
        return G_SOURCE_CONTINUE;
    if (window)
        shown->action(window);
    else
        ADD_FAILURE() << "no window with control " << shown->id << " was shown";
    delete shown;
    return G_SOURCE_REMOVE;
}
}

GtkWidget* findControl(GtkWidget* root, const char* controlId)
{
    Search search{controlId};
    searchIn(root, &search);
    return search.found;
}

// Does not wait: the action runs from the main loop, so it can be set up before a call that blocks
// in a dialog's own loop.
void whenShown(const char* controlId, std::function<void(GtkWidget* window)> action)
{
    g_timeout_add(5, lookForWindow, new Shown{controlId, std::move(action)});
}

void sendKey(GtkWidget* widget, unsigned keyval)
{
    // Queued as GDK events of the keyboard on the widget's window, the way
    // the window system's events arrive, so they take GTK's whole path (the
    // window, its focus widget, key bindings).
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    ASSERT_NE(window, nullptr);
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // An event carries the physical key as well as its symbol. The first key that yields the
    // symbol is used, or 0 for both fields when the layout has none.
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
    {
        GdkEvent* event = gdk_event_new(type);
        // gdk_event_free drops a reference to the window, so the event needs one of its own.
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.hardware_keycode = count ? guint16(keys[0].keycode) : 0;
        event->key.group = count ? guint8(keys[0].group) : 0;
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        // The queue gets a copy, so this event is still ours to free. Press and release are both
        // queued before the pump below handles them.
        gdk_event_put(event);
        gdk_event_free(event);
    }
    g_free(keys);
    pumpEvents();
}

// Unlike sendKey(), this hands a press and a release of the left button directly to the widget,
// past the queue, so its handlers have run on return. The coordinates are relative to the widget's
// GDK window, which has to exist already.
void clickAt(GtkWidget* widget, double x, double y)
{
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE})
    {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        event->button.button = 1;
        event->button.x = x;
        event->button.y = y;
        gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget))));
        gtk_widget_event(widget, event);
        gdk_event_free(event);
    }
}

void pumpEvents()
{
    // The round trip makes the server finish the requests sent so far, so the events they cause
    // have arrived before the queue is emptied. Without a display only the loop below runs.
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_sync(display);
    // FALSE keeps an iteration from blocking when nothing is ready. Timers and idle callbacks that
    // are due run here too.
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

// Connects once just to tell a missing server, -1, from one that shows no windows, 0;
// shownWindows() returns an empty list for both.
int viewableWindowCount()
{
    ::Display* display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    XCloseDisplay(display);
    return int(shownWindows().size());
}

namespace
{
// The title as UTF-8 (_NET_WM_NAME), else as the old property has it.
std::string windowTitle(::Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The 1024 counts 32-bit units, so up to 4096 bytes of title are read. A property of another
    // type still gives Success but no data, which leaves the title empty and leads to the older
    // property below.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    char* name = nullptr;
    if (title.empty() && XFetchName(display, window, &name) && name)
        title = name;
    if (name)
        XFree(name);
    return title;
}
}

// Windows come in the server's stacking order, bottom first. Those that are not viewable are left
// out.
std::vector<ShownWindow> shownWindows()
{
    std::vector<ShownWindow> shown;
    ::Display* display = XOpenDisplay(nullptr);
    if (!display)
        return shown;
    Window root = DefaultRootWindow(display), parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count))
    {
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes a;
            if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable)
                continue;
            ShownWindow w;
            w.title = windowTitle(display, children[i]);
            // Without a window manager the children of the root are the
            // windows themselves; their place is the outer corner of the border.
            w.x = a.x;
            w.y = a.y;
            // X reports the size without the border: 200 wide with a border of 1 takes up 202.
            // pointAt() relies on this outer size to find the middle.
            w.width = a.width + 2 * a.border_width;
            w.height = a.height + 2 * a.border_width;
            Window owner = 0;
            w.transient = XGetTransientForHint(display, children[i], &owner) && owner;
            shown.push_back(w);
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return shown;
}

std::pair<int, int> rootSize()
{
    ::Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {0, 0};
    const std::pair<int, int> size(DisplayWidth(display, DefaultScreen(display)),
                                   DisplayHeight(display, DefaultScreen(display)));
    XCloseDisplay(display);
    return size;
}

namespace
{
// A connection of the test's own for the input it fakes; every event has
// reached the server when it goes.
class InputConnection
{
public:
    InputConnection() : m_display(XOpenDisplay(nullptr)) {}
    ~InputConnection()
    {
        if (m_display)
        {
            // Waits until the server has processed the faked events, so a caller that pumps GTK's
            // events next can expect their effect.
            XSync(m_display, False);
            XCloseDisplay(m_display);
        }
    }
    InputConnection(const InputConnection&) = delete;
    InputConnection& operator=(const InputConnection&) = delete;

    ::Display* display() const { return m_display; }

    void key(KeySym keysym, bool press)
    {
        // A keysym for which the layout has no key gives code 0 and is skipped.
        if (const KeyCode code = XKeysymToKeycode(m_display, keysym))
            XTestFakeKeyEvent(m_display, code, press ? True : False, CurrentTime);
    }

private:
    ::Display* m_display;
};
}

// Moves the pointer to the middle of the lowest window with exactly this title: one at x 100, 300
// wide, gets it at x 250. False means no such window or no connection.
bool pointAt(const std::string& title)
{
    for (const ShownWindow& w : shownWindows())
        if (w.title == title)
        {
            InputConnection input;
            if (!input.display())
                return false;
            XTestFakeMotionEvent(input.display(), DefaultScreen(input.display()), w.x + w.width / 2,
                                 w.y + w.height / 2, CurrentTime);
            return true;
        }
    return false;
}

// Presses in the given order and releases in reverse, so modifiers enclose the key they modify:
// "Control_L", "s" gives Control down, s down, s up, Control up. The names are those
// XStringToKeysym knows.
void pressKeys(const std::vector<std::string>& keys)
{
    InputConnection input;
    if (!input.display())
        return;
    for (const std::string& name : keys)
        input.key(XStringToKeysym(name.c_str()), true);
    for (auto name = keys.rbegin(); name != keys.rend(); ++name)
        input.key(XStringToKeysym(name->c_str()), false);
}

void typeText(const std::string& text)
{
    InputConnection input;
    if (!input.display())
        return;
    for (const char c : text)
    {
        // The keysym of a printable ASCII character is its code.
        const KeySym keysym = KeySym(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(input.display(), keysym);
        // Shift is needed when the key's unshifted symbol is another one. On a US layout 'a' is
        // what its key gives by itself, while 'A' shares that key and differs from it, so Shift is
        // held around it.
        const bool shifted = code && XkbKeycodeToKeysym(input.display(), code, 0, 0) != keysym;
        if (shifted)
            input.key(XK_Shift_L, true);
        input.key(keysym, true);
        input.key(keysym, false);
        if (shifted)
            input.key(XK_Shift_L, false);
    }
}
