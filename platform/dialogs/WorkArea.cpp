#include "platform/dialogs/WorkArea.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace dialogs
{
namespace
{
GdkRectangle workArea(GtkWindow* window)
{
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor = nullptr;
    GtkWindow* parent = gtk_window_get_transient_for(window);
    if (GdkWindow* under = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr)
        monitor = gdk_display_get_monitor_at_window(display, under);
    if (!monitor)
        monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area{0, 0, 0, 0};
    if (monitor)
        gdk_monitor_get_workarea(monitor, &area);
    return area;
}
}

void fitToWorkArea(GtkWindow* window)
{
    const GdkRectangle area = workArea(window);
    if (area.width <= 0 || area.height <= 0)
        return;
    GdkGeometry limits{};
    limits.max_width = area.width;
    limits.max_height = area.height;
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MAX_SIZE);
    if (gtk_window_get_transient_for(window))
    {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
        return;
    }
    // Without a parent GTK would leave the place to the window manager (or,
    // centring, pick the monitor in the middle of the screen): centred on
    // the work area it was sized to, at the size GTK will give it.
    GtkRequisition natural;
    gtk_widget_get_preferred_size(GTK_WIDGET(window), nullptr, &natural);
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    width = std::min(width > 0 ? width : natural.width, area.width);
    height = std::min(height > 0 ? height : natural.height, area.height);
    gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

bool scrollWhereItMust(GtkWindow* window)
{
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
    const GdkRectangle area = workArea(window);
    if (!content || area.width <= 0 || area.height <= 0)
        return false;
    GtkRequisition smallest;
    gtk_widget_get_preferred_size(GTK_WIDGET(window), &smallest, nullptr);
    if (smallest.width <= area.width && smallest.height <= area.height)
        return false;
    // The scrolled window asks for the content's natural size, so it shows
    // as large as the work area lets it and scrolls only the rest.
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    g_object_ref(content);
    gtk_container_remove(GTK_CONTAINER(window), content);
    gtk_container_add(GTK_CONTAINER(scroller), content);
    g_object_unref(content);
    gtk_widget_show(scroller);
    gtk_container_add(GTK_CONTAINER(window), scroller);
    return true;
}
}
