#include "platform/dialogs/GtkToolkit.h"

#include "platform/dialogs/GtkDialogHost.h"

#include <gtk/gtk.h>

#include <clocale>
#include <cstdlib>

namespace dialogs
{
namespace
{
bool started = false;
bool localeSettled = false;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// GTK's own texts (a picker's "Name", "Size", "Other Locations", its error
// boxes) in the user's language: the messages as the environment names them
// (LC_ALL, LC_MESSAGES, LANG), in UTF-8 with the character classes of the C
// locale, so that names compare without regard to case as they always do.
// Everything else, numbers first of all, stays in the C locale.
void speakTheUsersLanguage()
{
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "C.UTF-8");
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
    if (!localeSettled)
    {
        gtk_disable_setlocale();
        speakTheUsersLanguage();
        localeSettled = true;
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
