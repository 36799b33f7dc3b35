#include "platform/dialogs/GtkPrompter.h"

#include "platform/dialogs/DialogHost.h"
#include "platform/dialogs/DialogText.h"
#include "platform/dialogs/GtkDialogHost.h"
#include "platform/dialogs/GtkToolkit.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace dialogs
{
namespace
{
const char* buttonLabel(int id, bool german)
{
    switch (id)
    {
    case IDCANCEL:
        return german ? "_Abbrechen" : "_Cancel";
    case IDYES:
        return german ? "_Ja" : "_Yes";
    case IDNO:
        return german ? "_Nein" : "_No";
    default:
        return "_OK";
    }
}

GtkMessageType messageType(uint32_t type)
{
    switch (type & 0xF0)
    {
    case MB_ICONERROR:
        return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION:
        return GTK_MESSAGE_QUESTION;
    case MB_ICONEXCLAMATION:
        return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION:
        return GTK_MESSAGE_INFO;
    default:
        return GTK_MESSAGE_OTHER;
    }
}
}

int GtkPrompter::messageBox(DialogHost* owner, const char* text, const char* caption, uint32_t type)
{
    const std::string message = toUtf8(text);
    const std::string title = toUtf8(caption);
    std::string reason;
    if (!startGtk(&reason))
    {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
        return 0;
    }
    auto* host = dynamic_cast<GtkDialogHost*>(owner);
    GtkWindow* parent = host && host->window() ? GTK_WINDOW(host->window()) : nullptr;
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, messageType(type), GTK_BUTTONS_NONE, "%s",
                                            message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    int buttons[3];
    const int count = messageBoxButtons(type, buttons);
    for (int i = 0; i < count; ++i)
        gtk_dialog_add_button(GTK_DIALOG(box), buttonLabel(buttons[i], m_language == 0x407), buttons[i]);
    gtk_dialog_set_default_response(GTK_DIALOG(box), buttons[0]);

    // Closing the box (or Escape) answers with a negative response.
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_sync(display);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    return response > 0 ? response : messageBoxCloseAnswer(type);
}
}
