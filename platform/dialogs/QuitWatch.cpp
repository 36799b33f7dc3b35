#include "platform/dialogs/QuitWatch.h"

#include "platform/window/Window.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <utility>

namespace dialogs
{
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
        return G_SOURCE_REMOVE;
    }
};

QuitWatch::QuitWatch(std::function<void()> onQuit) : m_onQuit(std::move(onQuit))
{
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
