#include "platform/dialogs/GtkToolkit.h"

#include "platform/dialogs/GtkDialogHost.h"

#include <gtk/gtk.h>

#include <cstdlib>

namespace dialogs
{
namespace
{
bool started = false;
bool localeLeftAlone = false;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}
}

bool startGtk(std::string* reason)
{
    if (started)
        return true;
    const std::string x11 = environment("DISPLAY");
    const std::string wayland = environment("WAYLAND_DISPLAY");
    if (x11.empty() && wayland.empty())
    {
        if (reason)
            *reason = "no graphical display is set (DISPLAY and WAYLAND_DISPLAY are empty)";
        return false;
    }
    // Numbers are read and written the same way under every locale; GTK must
    // not switch the process to the user's. It may be said only once, before
    // the first start.
    if (!localeLeftAlone)
    {
        gtk_disable_setlocale();
        localeLeftAlone = true;
    }
    if (!gtk_init_check(nullptr, nullptr))
    {
        if (reason)
            *reason = "the display \"" + (x11.empty() ? wayland : x11) + "\" cannot be opened";
        return false;
    }
    started = true;
    return true;
}

bool gtkStarted()
{
    return started;
}

std::unique_ptr<DialogHost> GtkToolkit::createHost(std::string_view templateText, DialogHost* parent,
                                                   std::string* error)
{
    return GtkDialogHost::create(templateText, dynamic_cast<GtkDialogHost*>(parent), error);
}
}
