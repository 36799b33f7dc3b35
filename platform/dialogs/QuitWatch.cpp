#include "platform/dialogs/QuitWatch.h"

#include "platform/window/Window.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <utility>

namespace dialogs
{
namespace
{
// Answers the dialog as its close box would, which ends the loop that
// `gtk_dialog_run` runs for it.
void answerAsClosed(GtkWidget* dialog)
{
    if (gtk_widget_get_visible(dialog))
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
}

void answerOpenDialogs()
{
    GList* windows = gtk_window_list_toplevels();
    // Held: answering one may destroy another.
    for (GList* w = windows; w; w = w->next)
        g_object_ref(w->data);
    for (GList* w = windows; w; w = w->next)
        if (GTK_IS_DIALOG(w->data))
            answerAsClosed(GTK_WIDGET(w->data));
    g_list_free_full(windows, g_object_unref);
}

gboolean answerLater(gpointer dialog)
{
    if (window::quitRequested())
        answerAsClosed(GTK_WIDGET(dialog));
    g_object_unref(dialog);
    return G_SOURCE_REMOVE;
}

// A dialog that shows while the program is told to quit is answered from
// the loop that runs it: an answer before that loop runs would be lost.
gboolean dialogMapped(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    GObject* widget = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (GTK_IS_DIALOG(widget) && window::quitRequested())
        g_idle_add(answerLater, g_object_ref(widget));
    return TRUE;
}

void answerDialogsThatShowOnQuit()
{
    static bool hooked = false;
    if (hooked)
        return;
    hooked = true;
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, dialogMapped, nullptr, nullptr);
}
}

// GLib's side of the watch.
struct QuitWatchSource
{
    static gboolean fire(gint, GIOCondition, gpointer self)
    {
        auto* watch = static_cast<QuitWatch*>(self);
        // Once: the descriptor stays readable until the request is cleared.
        watch->m_source = 0;
        if (watch->m_onQuit)
            watch->m_onQuit();
        answerOpenDialogs();
        return G_SOURCE_REMOVE;
    }
};

QuitWatch::QuitWatch(std::function<void()> onQuit) : m_onQuit(std::move(onQuit))
{
    answerDialogsThatShowOnQuit();
    const int fd = window::quitRequestFd();
    if (fd >= 0)
        m_source = g_unix_fd_add(fd, G_IO_IN, &QuitWatchSource::fire, this);
}

QuitWatch::~QuitWatch()
{
    if (m_source)
        g_source_remove(m_source);
}
}
