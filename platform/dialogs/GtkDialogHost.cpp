/*
 * Runs a dialog with GTK 3 widgets behind a Win32-style dialog procedure. create builds the
 * widgets from a template and records the controls that have a numeric id; GTK signals then reach
 * the procedure as messages through dispatch. runDialog sends WM_INITDIALOG, runs a nested event
 * loop until end or a quit request and destroys the window, while startEmbedded hands the content
 * to the caller and runs no loop. The item methods look controls up through find, and changes made
 * by the program are kept from the procedure by the m_quiet count.
 */
#include "platform/dialogs/GtkDialogHost.h"

#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/DialogText.h"
#include "platform/dialogs/GtkToolkit.h"
#include "platform/dialogs/QuitWatch.h"
#include "platform/dialogs/WorkArea.h"
#include "platform/window/Window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace dialogs
{
// While one of these lives, Signals::passOn holds back notifications, so a change made by the
// program does not come back to the procedure as if the user had made it. It counts instead of
// setting a flag, so scopes may nest and the inner one does not end the outer.
class GtkDialogHost::Quiet
{
public:
    explicit Quiet(GtkDialogHost& host) : m_host(host) { ++m_host.m_quiet; }
    ~Quiet() { --m_host.m_quiet; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    GtkDialogHost& m_host;
};

namespace
{
// Derived classes are tested before their bases: a GTK radio button is also a toggle button, and a
// toggle button is also a button. Asked in the other order, both would come out as push buttons. A
// spin button passes as an entry for the same reason.
ControlKind kindOf(GtkWidget* w)
{
    if (GTK_IS_RADIO_BUTTON(w))
        return ControlKind::RadioButton;
    if (GTK_IS_TOGGLE_BUTTON(w))
        return ControlKind::CheckBox;
    if (GTK_IS_BUTTON(w))
        return ControlKind::PushButton;
    if (GTK_IS_COMBO_BOX_TEXT(w))
        return ControlKind::ComboBox;
    if (GTK_IS_ENTRY(w))
        return ControlKind::Edit;
    if (GTK_IS_SCALE(w))
        return ControlKind::Slider;
    if (GTK_IS_LABEL(w))
        return ControlKind::Static;
    if (GTK_IS_FRAME(w))
        return ControlKind::GroupBox;
    if (GTK_IS_MENU_ITEM(w))
        return ControlKind::MenuItem;
    if (GTK_IS_TEXT_VIEW(w))
        return ControlKind::Edit;
    if (GTK_IS_BOX(w) && std::strcmp(gtk_widget_get_name(w), "time-picker") == 0)
        return ControlKind::TimePicker;
    return ControlKind::NoControl;
}

// Takes over a string that GLib allocated: copies it, frees it, and turns null into an empty
// string.
std::string takeString(gchar* text)
{
    std::string s = text ? text : "";
    g_free(text);
    return s;
}

// Win32's "\r\n" line breaks and GTK's "\n".
std::string toLineFeeds(const std::string& text)
{
    std::string s;
    // Just a '\r' directly before a '\n' is dropped; one standing alone stays.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            s += text[i];
    return s;
}

std::string toCrLf(const std::string& text)
{
    std::string s;
    // Expects GTK's form: "a\nb" becomes "a\r\nb", but a break that already has its '\r' would get
    // a second one.
    for (char c : text)
    {
        if (c == '\n')
            s += '\r';
        s += c;
    }
    return s;
}

std::string textViewText(GtkWidget* view)
{
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    return toCrLf(takeString(gtk_text_buffer_get_text(buffer, &start, &end, FALSE)));
}

// Underlines a link's text, or takes the underline away.
void underline(GtkWidget* label, bool on)
{
    // The new list replaces the label's old one, so an empty list is what removes the underline.
    // The label keeps its own reference, and ours is given back below.
    PangoAttrList* list = pango_attr_list_new();
    if (on)
        pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    gtk_label_set_attributes(GTK_LABEL(label), list);
    pango_attr_list_unref(list);
}

// Null means a drop-down list without a text field; callers use this to tell the two sorts of
// combo box apart.
GtkEntry* comboEntry(GtkWidget* combo)
{
    if (!gtk_combo_box_get_has_entry(GTK_COMBO_BOX(combo)))
        return nullptr;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(combo));
    return child && GTK_IS_ENTRY(child) ? GTK_ENTRY(child) : nullptr;
}

int itemCount(GtkWidget* combo)
{
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    // With a null parent the model counts its top-level rows, which are the items.
    return model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
}


// What a template that failed half-way has made: its windows belong to GTK, not to the builder.
void destroyWindows(GtkBuilder* builder)
{
    // The list is ours to free, the objects are not. The builder still holds references to them,
    // so the pointers stay valid while windows are being destroyed.
    GSList* objects = gtk_builder_get_objects(builder);
    for (GSList* o = objects; o; o = o->next)
        if (GTK_IS_WINDOW(o->data) && !gtk_widget_get_parent(GTK_WIDGET(o->data)))
            gtk_widget_destroy(GTK_WIDGET(o->data));
    g_slist_free(objects);
}
}

// GTK's signal handlers: only what the user does reaches the dialog procedure.
struct GtkDialogHost::Signals
{
    // Both conditions matter: the change must not come from the program itself, and the dialog
    // must be running, since GTK may send signals before it starts and while it is being taken
    // down.
    static bool passOn(const Control* c) { return c->host->m_quiet == 0 && c->host->isRunning(); }

    static void clicked(GtkWidget* widget, Control* c)
    {
        // Clicking a radio button also "clicks" the one it unchecks; only the checked one counts.
        if (!passOn(c) || (GTK_IS_RADIO_BUTTON(widget) && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget))))
            return;
        c->host->dispatch(WM_COMMAND, makeCommand(c->id, BN_CLICKED));
    }

    static void menuActivated(GtkWidget*, Control* c)
    {
        if (passOn(c))
            c->host->dispatch(WM_COMMAND, makeCommand(c->id, BN_CLICKED));
    }

    static void comboChanged(GtkWidget* widget, Control* c)
    {
        if (!passOn(c))
            return;
        // Choosing an item gives an index of 0 or more. Typing into the entry leaves no active
        // item, so -1 together with an entry means that the text was edited.
        if (gtk_combo_box_get_active(GTK_COMBO_BOX(widget)) >= 0)
        {
            // The procedure may end the dialog on the first message; dispatch checks this again
            // before it passes on the second.
            c->host->dispatch(WM_COMMAND, makeCommand(c->id, CBN_SELCHANGE));
            c->host->dispatch(WM_COMMAND, makeCommand(c->id, CBN_SELENDOK));
        }
        else if (comboEntry(widget))
            c->host->dispatch(WM_COMMAND, makeCommand(c->id, CBN_EDITCHANGE));
    }

    static void entryChanged(GtkWidget*, Control* c)
    {
        if (passOn(c))
            c->host->dispatch(WM_COMMAND, makeCommand(c->id, EN_CHANGE));
    }

    // This signal comes from the text buffer and not from the view, so the first parameter differs
    // from that of entryChanged.
    static void textChanged(GtkTextBuffer*, Control* c)
    {
        if (passOn(c))
            c->host->dispatch(WM_COMMAND, makeCommand(c->id, EN_CHANGE));
    }

    static void sliderMoved(GtkRange*, Control* c)
    {
        // The control's id travels in lParam, where Win32 would put the window handle of the
        // slider.
        if (passOn(c))
            c->host->dispatch(WM_HSCROLL, 0, c->id);
    }

    // A link: the pointer over it underlines it and shows the hand.
    static gboolean linkEntered(GtkWidget*, GdkEventCrossing* event, Control* c)
    {
        // The cursor may be missing from the theme, in which case the link is just underlined.
        if (GdkCursor* hand = gdk_cursor_new_from_name(gdk_window_get_display(event->window), "pointer"))
        {
            gdk_window_set_cursor(event->window, hand);
            g_object_unref(hand);
        }
        underline(c->widget, true);
        return FALSE;
    }

    static gboolean linkLeft(GtkWidget*, GdkEventCrossing* event, Control* c)
    {
        // Leaving into the label itself is no leaving.
        if (event->detail != GDK_NOTIFY_INFERIOR)
            underline(c->widget, false);
        return FALSE;
    }

    static gboolean linkReleased(GtkWidget* box, GdkEventButton* event, Control* c)
    {
        GtkAllocation area;
        gtk_widget_get_allocation(box, &area);
        // GTK sends the release to the box that got the press, wherever the pointer is by then.
        // Testing the position lets the user drag off the link to call the click off.
        const bool inside = event->x >= 0 && event->y >= 0 && event->x < area.width && event->y < area.height;
        if (event->button == GDK_BUTTON_PRIMARY && inside && passOn(c) && gtk_widget_is_sensitive(c->widget))
            c->host->dispatch(WM_COMMAND, makeCommand(c->id, STN_CLICKED));
        return TRUE;
    }

    static gboolean linkKey(GtkWidget*, GdkEventKey* event, Control* c)
    {
        // keyPress lets Enter through to a focused link so that it arrives here. The key counts as
        // handled even when the link is insensitive and no command is sent.
        if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter && event->keyval != GDK_KEY_space)
            return FALSE;
        if (passOn(c) && gtk_widget_is_sensitive(c->widget))
            c->host->dispatch(WM_COMMAND, makeCommand(c->id, STN_CLICKED));
        return TRUE;
    }

    // GTK finishes the drop itself (GTK_DEST_DEFAULT_DROP).
    static void dropped(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                        GtkDialogHost* host)
    {
        // The whole path of the first local file.
        std::string path;
        // The result is null when the data is no list of addresses; otherwise it is ours to free.
        if (gchar** uris = gtk_selection_data_get_uris(data))
        {
            for (gchar** uri = uris; *uri && path.empty(); ++uri)
                if (gchar* file = g_filename_from_uri(*uri, nullptr, nullptr))
                {
                    path = file;
                    g_free(file);
                }
            g_strfreev(uris);
        }
        // The drop target is set up for every dialog, so whether the dialog wants files is decided
        // here. The pointer is valid just during the call; a procedure that needs the path later
        // must copy it.
        if (!path.empty() && host->m_acceptFiles && host->isRunning())
            host->dispatch(WM_DROPFILES, 0, reinterpret_cast<intptr_t>(path.c_str()));
    }

    static gboolean deleteEvent(GtkWidget*, GdkEvent*, GtkDialogHost* host)
    {
        // The dialog decides whether closing ends it.
        if (host->isRunning())
            host->dispatch(WM_SYSCOMMAND, SC_CLOSE);
        // TRUE keeps GTK from destroying the window itself.
        return TRUE;
    }

    static gboolean keyPress(GtkWidget*, GdkEventKey* event, GtkDialogHost* host)
    {
        // A key pressed with Ctrl, Alt or Shift is left to GTK. The default mask leaves out Caps
        // Lock and Num Lock, so these do not get in the way.
        if (!host->isRunning() || (event->state & gtk_accelerator_get_default_mod_mask()) != 0)
            return FALSE;
        switch (event->keyval)
        {
        case GDK_KEY_Escape:
            // Escape sends IDCANCEL whether or not the template has such a button.
            host->dispatch(WM_COMMAND, makeCommand(IDCANCEL, BN_CLICKED));
            return TRUE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        {
            // A focused push button presses itself, as in Win32.
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(host->m_window));
            // A check box or radio button is a GTK button too, but Enter on it presses the
            // dialog's default button, hence the second test.
            if (focus && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus))
                return FALSE;
            // So does a focused link.
            if (focus && g_object_get_data(G_OBJECT(focus), "glimmerhold-link"))
                return FALSE;
            host->pressDefault();
            return TRUE;
        }
        default:
            return FALSE;
        }
    }

    static void destroyed(GtkWidget*, GtkDialogHost* host)
    {
        // Destroyed by someone else: the dialog cannot go on. Its controls go
        // after this, so their records stay until the dialog returns.
        host->m_window = nullptr;
        // The loop in runDialog sees m_ended and returns -1. A result that end has already stored
        // is kept.
        if (host->m_running && !host->m_ended)
        {
            host->m_ended = true;
            host->m_result = -1;
        }
    }
};

// The template is read twice: TemplateDescription supplies the window's id and the list of control
// ids, then GtkBuilder makes the widgets. Null is returned on failure, with the reason in `error`
// if the caller gave one.
std::unique_ptr<GtkDialogHost> GtkDialogHost::create(std::string_view templateText, GtkDialogHost* parent,
                                                     std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!gtkStarted())
        return fail("GTK has not been started");
    TemplateDescription description;
    std::string why;
    if (!description.parse(templateText, &why))
        return fail(why);

    // Owned from here on, so a later failure runs the destructor, which releases the builder and,
    // once m_window is set, the window.
    std::unique_ptr<GtkDialogHost> host(new GtkDialogHost);
    host->m_builder = gtk_builder_new();
    GError* failure = nullptr;
    if (!gtk_builder_add_from_string(host->m_builder, templateText.data(), templateText.size(), &failure))
    {
        why = failure ? failure->message : "the template does not build";
        g_clear_error(&failure);
        // The destructor knows just m_window, which is not set yet, so windows that were already
        // made have to be destroyed here.
        destroyWindows(host->m_builder);
        return fail(why);
    }
    GObject* window = gtk_builder_get_object(host->m_builder, description.id.text().c_str());
    if (!window || !GTK_IS_WINDOW(window))
        return fail("the template has no window");
    host->m_window = GTK_WIDGET(window);
    // A template may mark its window as visible. It stays hidden until the dialog procedure has
    // filled it, so the user does not see it half set up.
    gtk_widget_hide(host->m_window);
    // The handlers keep the bare host pointer. destroyWindow disconnects them before the host goes
    // away.
    g_signal_connect(window, "destroy", G_CALLBACK(Signals::destroyed), host.get());
    g_signal_connect(window, "delete-event", G_CALLBACK(Signals::deleteEvent), host.get());
    g_signal_connect(window, "key-press-event", G_CALLBACK(Signals::keyPress), host.get());
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    if (parent && parent->m_window)
        gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(parent->m_window));
    host->m_parent = parent;
    // Dropped files arrive as a list of addresses.
    GtkTargetEntry uriList{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(host->m_window, GtkDestDefaults(GTK_DEST_DEFAULT_MOTION | GTK_DEST_DEFAULT_HIGHLIGHT | GTK_DEST_DEFAULT_DROP),
                      &uriList, 1, GDK_ACTION_COPY);
    g_signal_connect(window, "drag-data-received", G_CALLBACK(Signals::dropped), host.get());

    GtkWidget* defaultWidget = gtk_window_get_default_widget(GTK_WINDOW(window));
    for (const TemplateControl& c : description.controls)
    {
        // A description without a numeric id has 0 and is not looked up. For an id that occurs
        // twice the first record stays.
        GObject* object = c.id ? gtk_builder_get_object(host->m_builder, std::to_string(c.id).c_str()) : nullptr;
        if (!object || !GTK_IS_WIDGET(object) || host->m_controls.count(c.id))
            continue;
        GtkWidget* widget = GTK_WIDGET(object);
        // The kind is taken from the real widget and not from the description, because the item
        // methods cast the widget according to it.
        const ControlKind kind = kindOf(widget);
        if (kind == ControlKind::NoControl)
            continue;
        // connect gives GTK the address of this record, so the record must stay in place while the
        // widget can still send signals.
        Control& control = host->m_controls[c.id] = Control{host.get(), c.id, kind, widget};
        host->connect(control);
        if (widget == defaultWidget)
            host->m_defaultId = c.id;
    }
    return host;
}

// Signals go out with the record as their data, which is how a handler finds the host and the id
// to report.
void GtkDialogHost::connect(Control& c)
{
    switch (c.kind)
    {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        // "clicked" also comes when the program sets a toggle button, not just from the user; that
        // is why setItemChecked works under Quiet.
        g_signal_connect(c.widget, "clicked", G_CALLBACK(Signals::clicked), &c);
        break;
    case ControlKind::ComboBox:
        g_signal_connect(c.widget, "changed", G_CALLBACK(Signals::comboChanged), &c);
        break;
    case ControlKind::Edit:
        if (GTK_IS_TEXT_VIEW(c.widget))
            g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c.widget)), "changed",
                             G_CALLBACK(Signals::textChanged), &c);
        else
            g_signal_connect(c.widget, "changed", G_CALLBACK(Signals::entryChanged), &c);
        break;
    case ControlKind::MenuItem:
        g_signal_connect(c.widget, "activate", G_CALLBACK(Signals::menuActivated), &c);
        break;
    case ControlKind::Slider:
        // Keeps GTK from drawing the number beside the slider.
        gtk_scale_set_draw_value(GTK_SCALE(c.widget), FALSE);
        g_signal_connect(c.widget, "value-changed", G_CALLBACK(Signals::sliderMoved), &c);
        break;
    // No signal is connected for a time picker: the procedure is not told of changes and the time
    // is read with timeValue.
    case ControlKind::TimePicker:
        buildTimePicker(c);
        break;
    default:
        break;
    }
}

GtkDialogHost::~GtkDialogHost()
{
    // After runDialog this is the second call. It finds the members already cleared and has just
    // the display's events left to handle.
    destroyWindow();
}

void GtkDialogHost::buildTimePicker(Control& c)
{
    // Hours, minutes and seconds, each a spin button, with colons between.
    static const int limits[3] = {23, 59, 59};
    std::array<GtkWidget*, 3> fields{};
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
        {
            GtkWidget* colon = gtk_label_new(":");
            // Widgets made in code start hidden, and showing the window does not show them.
            gtk_widget_show(colon);
            gtk_box_pack_start(GTK_BOX(c.widget), colon, FALSE, FALSE, 0);
        }
        fields[size_t(i)] = gtk_spin_button_new_with_range(0, limits[i], 1);
        // Stepping up from 59 goes to 0 and does not carry into the field before it.
        gtk_spin_button_set_wrap(GTK_SPIN_BUTTON(fields[size_t(i)]), TRUE);
        gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(fields[size_t(i)]), TRUE);
        gtk_entry_set_width_chars(GTK_ENTRY(fields[size_t(i)]), 2);
        gtk_widget_show(fields[size_t(i)]);
        gtk_box_pack_start(GTK_BOX(c.widget), fields[size_t(i)], FALSE, FALSE, 0);
    }
    // The order hours, minutes, seconds is what timeValue and setTimeValue rely on.
    m_timeFields[c.id] = fields;
}

void GtkDialogHost::destroyWindow()
{
    // The style sheet is registered for the whole screen, so without this it would go on colouring
    // windows opened later.
    if (m_style)
    {
        gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(m_style));
        g_object_unref(m_style);
        m_style = nullptr;
    }
    m_timeFields.clear();
    if (m_window)
    {
        GtkWidget* window = m_window;
        // Disconnected before the window is destroyed, so that `destroyed` does not take our own
        // clearing up for an outside event.
        g_signal_handlers_disconnect_by_data(window, this);
        // Cleared first, so item methods called while the widgets go find nothing instead of a
        // widget that is half destroyed.
        m_window = nullptr;
        gtk_widget_destroy(window);
    }
    // The widgets' handlers hold the addresses of these records, so they are cleared after the
    // window has been destroyed.
    m_controls.clear();
    if (m_builder)
        g_object_unref(m_builder);
    m_builder = nullptr;
    // Let the window system take the window away before anything else is
    // shown, and handle what its going left behind (exposures of others).
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_sync(display);
    // FALSE means that the call does not wait when the queue runs empty.
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

intptr_t GtkDialogHost::runDialog(DialogProc proc, intptr_t param)
{
    // A host runs one dialog: destroyWindow clears m_window at the end, so a second call returns
    // -1 here, as does a call while the dialog is running.
    if (!proc || !m_window || m_running)
        return -1;
    m_proc = proc;
    m_running = true;
    // The dialog under this one cannot be used while this one runs.
    GtkWidget* under = m_parent ? m_parent->m_window : nullptr;
    // Remembered so that a window that was already insensitive does not become usable when this
    // dialog closes.
    const bool underSensitive = under && gtk_widget_get_sensitive(under);
    if (under)
        gtk_widget_set_sensitive(under, FALSE);
    // Sent directly and before the window is shown. If the procedure calls end here, the loop is
    // skipped and the dialog does not appear.
    m_proc(this, WM_INITDIALOG, 0, param);
    if (!m_ended && m_window && !window::quitRequested())
    {
        // As the dialog procedure has filled it: whole on the screen.
        scrollWhereItMust(GTK_WINDOW(m_window));
        fitToWorkArea(GTK_WINDOW(m_window));
        gtk_window_present(GTK_WINDOW(m_window));
        // The watch wakes the loop; the request is looked at here, so that
        // of nested dialogs the innermost ends first.
        QuitWatch watch;
        while (!m_ended && !window::quitRequested())
            gtk_main_iteration();
    }
    // Also reached without the loop, when the quit request came before the window was shown.
    if (!m_ended && window::quitRequested())
        endForQuit();
    destroyWindow();
    // The parent's window may have been destroyed while this dialog ran; the old pointer is used
    // just if the parent still has it.
    if (under && m_parent->m_window == under)
        gtk_widget_set_sensitive(under, underSensitive);
    m_running = false;
    const intptr_t result = m_ended ? m_result : -1;
    // Stays set, so a late call to end changes nothing.
    m_ended = true;
    return result;
}

void GtkDialogHost::endForQuit()
{
    // As the close box would: the dialog ends as its Exit or Cancel does,
    // and one that would not close is ended as closed.
    dispatch(WM_SYSCOMMAND, SC_CLOSE);
    if (isRunning())
        end(-1);
}

void GtkDialogHost::end(intptr_t result)
{
    // The first result counts: a second call, or one while no dialog is running, is ignored.
    if (!m_running || m_ended)
        return;
    m_ended = true;
    m_result = result;
    // Wake the modal loop, which may be waiting for an event.
    g_main_context_wakeup(nullptr);
}

GtkWidget* GtkDialogHost::startEmbedded(DialogProc proc, intptr_t param)
{
    if (!proc || !m_window || m_running)
        return nullptr;
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(m_window));
    if (!content)
        return nullptr;
    // Removing the content drops the window's reference to it. The reference taken here keeps it
    // alive and goes out with the returned pointer.
    g_object_ref(content);
    gtk_container_remove(GTK_CONTAINER(m_window), content);
    // There is no loop of its own here: after WM_INITDIALOG the messages come from whatever main
    // loop the caller runs. The emptied window stays, since find gives nothing once m_window is
    // null.
    m_proc = proc;
    m_running = true;
    m_proc(this, WM_INITDIALOG, 0, param);
    return content;
}

void GtkDialogHost::endEmbedded()
{
    // There is no loop to wake and no result to store, so the flag alone is enough to stop further
    // messages.
    m_ended = true;
}

void GtkDialogHost::dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The gate for messages after WM_INITDIALOG. The procedure may end the dialog while handling
    // one message, and what follows must then be dropped.
    if (m_proc && isRunning())
        m_proc(this, message, wParam, lParam);
}

void GtkDialogHost::pressDefault()
{
    const Control* button = find(m_defaultId, ControlKind::PushButton);
    // Just a push button that is disabled or hidden blocks the command. If the default id belongs
    // to no push button, the command is sent all the same.
    if (button && (!gtk_widget_get_sensitive(button->widget) || !isItemVisible(m_defaultId)))
        return;
    dispatch(WM_COMMAND, makeCommand(m_defaultId, BN_CLICKED));
}

// The common lookup of the item methods. NoControl as the kind accepts any control; another kind
// must match, so a combo box call on a button gives null. m_window is tested because the records
// can outlive their widgets when GTK destroys the window from outside.
const GtkDialogHost::Control* GtkDialogHost::find(int id, ControlKind kind) const
{
    const auto it = m_controls.find(id);
    if (!m_window || it == m_controls.end() || (kind != ControlKind::NoControl && it->second.kind != kind))
        return nullptr;
    return &it->second;
}

GtkWidget* GtkDialogHost::item(int id) const
{
    const Control* c = find(id, ControlKind::NoControl);
    return c ? c->widget : nullptr;
}

void GtkDialogHost::setCaption(const char* text)
{
    // Does nothing once the window is gone.
    if (m_window)
        gtk_window_set_title(GTK_WINDOW(m_window), toUtf8(text).c_str());
}

void GtkDialogHost::show(bool show)
{
    if (m_window)
        gtk_widget_set_visible(m_window, show);
}

ControlKind GtkDialogHost::itemKind(int id) const
{
    const Control* c = find(id, ControlKind::NoControl);
    return c ? c->kind : ControlKind::NoControl;
}

std::string GtkDialogHost::itemText(int id) const
{
    const Control* c = find(id, ControlKind::NoControl);
    if (!c)
        return {};
    GtkWidget* w = c->widget;
    switch (c->kind)
    {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    {
        const char* label = gtk_button_get_label(GTK_BUTTON(w));
        // The result is in the Win32 form whichever way GTK holds the label: "_Open" with
        // underline marks gives "&Open", while a plain "A_B" stays "A_B".
        return gtk_button_get_use_underline(GTK_BUTTON(w)) ? mnemonicFromGtk(label ? label : "")
                                                           : plainToMnemonic(label ? label : "");
    }
    case ControlKind::Static:
        return gtk_label_get_use_underline(GTK_LABEL(w)) ? mnemonicFromGtk(gtk_label_get_label(GTK_LABEL(w)))
                                                         : plainToMnemonic(gtk_label_get_label(GTK_LABEL(w)));
    case ControlKind::GroupBox:
    {
        // GTK gives null for a frame without a label, which reads as an empty text.
        const char* label = gtk_frame_get_label(GTK_FRAME(w));
        return plainToMnemonic(label ? label : "");
    }
    case ControlKind::MenuItem:
        return gtk_menu_item_get_use_underline(GTK_MENU_ITEM(w)) ? mnemonicFromGtk(gtk_menu_item_get_label(GTK_MENU_ITEM(w)))
                                                                 : plainToMnemonic(gtk_menu_item_get_label(GTK_MENU_ITEM(w)));
    case ControlKind::Edit:
        if (GTK_IS_TEXT_VIEW(w))
            return textViewText(w);
        return gtk_entry_get_text(GTK_ENTRY(w));
    case ControlKind::ComboBox:
        // With an entry the text is what the user typed, which need not be one of the items.
        // Without one it is the selected item, or empty when none is selected.
        if (GtkEntry* entry = comboEntry(w))
            return gtk_entry_get_text(entry);
        return takeString(gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(w)));
    default:
        return {};
    }
}

void GtkDialogHost::setItemText(int id, const char* text)
{
    const Control* c = find(id, ControlKind::NoControl);
    if (!c)
        return;
    // Setting the text of an entry, a text buffer or a combo box emits "changed", which must not
    // reach the procedure as typing.
    Quiet quiet(*this);
    const std::string utf8 = toUtf8(text);
    GtkWidget* w = c->widget;
    switch (c->kind)
    {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        // Label and underline flag belong together: mnemonicToGtk doubles underscores, and without
        // the flag "A__B" would be shown with both.
        gtk_button_set_label(GTK_BUTTON(w), mnemonicToGtk(utf8).c_str());
        gtk_button_set_use_underline(GTK_BUTTON(w), TRUE);
        break;
    case ControlKind::Static:
        gtk_label_set_text_with_mnemonic(GTK_LABEL(w), mnemonicToGtk(utf8).c_str());
        break;
    case ControlKind::GroupBox:
    {
        // The frame shows its label literally, so the marks are taken out: "&Sound" becomes
        // "Sound". An empty text removes the label altogether instead of leaving an empty one.
        const std::string plain = mnemonicToPlain(utf8);
        gtk_frame_set_label(GTK_FRAME(w), plain.empty() ? nullptr : plain.c_str());
        break;
    }
    case ControlKind::MenuItem:
        gtk_menu_item_set_label(GTK_MENU_ITEM(w), mnemonicToGtk(utf8).c_str());
        gtk_menu_item_set_use_underline(GTK_MENU_ITEM(w), TRUE);
        break;
    case ControlKind::Edit:
        if (GTK_IS_TEXT_VIEW(w))
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), toLineFeeds(utf8).c_str(), -1);
        else
            gtk_entry_set_text(GTK_ENTRY(w), utf8.c_str());
        break;
    case ControlKind::ComboBox:
        // An editable combo box takes the text; a drop-down list selects the item that has it.
        if (GtkEntry* entry = comboEntry(w))
            gtk_entry_set_text(entry, utf8.c_str());
        else
        {
            // The first item with exactly this text is selected; if none has it, -1 clears the
            // selection.
            int match = -1;
            for (int i = 0, n = itemCount(w); i < n && match < 0; ++i)
                if (comboItemText(id, i) == utf8)
                    match = i;
            gtk_combo_box_set_active(GTK_COMBO_BOX(w), match);
        }
        break;
    default:
        break;
    }
}

bool GtkDialogHost::isItemEnabled(int id) const
{
    const Control* c = find(id, ControlKind::NoControl);
    // Tells the control's own flag, so a control inside a disabled container still counts as
    // enabled.
    return c && gtk_widget_get_sensitive(c->widget);
}

void GtkDialogHost::enableItem(int id, bool enable)
{
    if (const Control* c = find(id, ControlKind::NoControl))
        gtk_widget_set_sensitive(c->widget, enable);
}

bool GtkDialogHost::isItemVisible(int id) const
{
    const Control* c = find(id, ControlKind::NoControl);
    if (!c)
        return false;
    // The control and every container up to the window; the window itself
    // does not count. A menu counts as shown: it pops up from the item it
    // hangs on, which is looked at in its place.
    for (GtkWidget* w = c->widget; w && w != m_window;)
    {
        if (GTK_IS_MENU(w))
        {
            // A menu's parent is its own popup window, so the way up goes on at the widget it is
            // attached to. Without such a widget the walk ends and the item counts as visible.
            w = gtk_menu_get_attach_widget(GTK_MENU(w));
            continue;
        }
        if (!gtk_widget_get_visible(w))
            return false;
        w = gtk_widget_get_parent(w);
    }
    return true;
}

void GtkDialogHost::showItem(int id, bool show)
{
    if (const Control* c = find(id, ControlKind::NoControl))
        gtk_widget_set_visible(c->widget, show);
}

bool GtkDialogHost::isItemChecked(int id) const
{
    const Control* c = find(id, ControlKind::NoControl);
    if (!c)
        return false;
    if (c->kind == ControlKind::CheckBox || c->kind == ControlKind::RadioButton)
        return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->widget));
    // A plain menu item has no check mark and reads as unchecked.
    if (c->kind == ControlKind::MenuItem && GTK_IS_CHECK_MENU_ITEM(c->widget))
        return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(c->widget));
    return false;
}

void GtkDialogHost::setItemChecked(int id, bool checked)
{
    const Control* c = find(id, ControlKind::NoControl);
    if (!c)
        return;
    // GTK emits the same signals for these calls as for a click by the user.
    Quiet quiet(*this);
    // GTK keeps the checked member of a radio group checked until another is checked.
    if (c->kind == ControlKind::CheckBox || (c->kind == ControlKind::RadioButton && checked))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->widget), checked);
    else if (c->kind == ControlKind::MenuItem && GTK_IS_CHECK_MENU_ITEM(c->widget))
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(c->widget), checked);
}

int GtkDialogHost::comboCount(int id) const
{
    const Control* c = find(id, ControlKind::ComboBox);
    return c ? itemCount(c->widget) : 0;
}

int GtkDialogHost::comboSelection(int id) const
{
    const Control* c = find(id, ControlKind::ComboBox);
    return c ? gtk_combo_box_get_active(GTK_COMBO_BOX(c->widget)) : -1;
}

void GtkDialogHost::setComboSelection(int id, int index)
{
    const Control* c = find(id, ControlKind::ComboBox);
    if (!c)
        return;
    Quiet quiet(*this);
    // An index outside the list clears the selection: with three items, 3 and -1 both select
    // nothing.
    gtk_combo_box_set_active(GTK_COMBO_BOX(c->widget), index >= 0 && index < itemCount(c->widget) ? index : -1);
}

int GtkDialogHost::addComboString(int id, const char* text)
{
    const Control* c = find(id, ControlKind::ComboBox);
    if (!c)
        return -1;
    Quiet quiet(*this);
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c->widget), toUtf8(text).c_str());
    // New items go to the end, so the last index is that of the one just added.
    return itemCount(c->widget) - 1;
}

std::string GtkDialogHost::comboItemText(int id, int index) const
{
    const Control* c = find(id, ControlKind::ComboBox);
    if (!c || index < 0)
        return {};
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(c->widget));
    GtkTreeIter iter;
    // Fails when the index lies past the last item, which gives an empty text.
    if (!model || !gtk_tree_model_iter_nth_child(model, &iter, nullptr, index))
        return {};
    gchar* text = nullptr;
    // The model hands out a copy of the string, which takeString frees. The final -1 ends the list
    // of columns.
    gtk_tree_model_get(model, &iter, gtk_combo_box_get_entry_text_column(GTK_COMBO_BOX(c->widget)), &text, -1);
    return takeString(text);
}

void GtkDialogHost::clearCombo(int id)
{
    const Control* c = find(id, ControlKind::ComboBox);
    if (!c)
        return;
    Quiet quiet(*this);
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(c->widget));
    // What stands in the entry is no part of the list, so it has to be emptied separately.
    if (GtkEntry* entry = comboEntry(c->widget))
        gtk_entry_set_text(entry, "");
}

int GtkDialogHost::sliderPos(int id) const
{
    const Control* c = find(id, ControlKind::Slider);
    // GTK keeps the position as a double; it is rounded to the nearest whole number, not cut off.
    return c ? int(std::lround(gtk_range_get_value(GTK_RANGE(c->widget)))) : 0;
}

void GtkDialogHost::setSliderPos(int id, int position)
{
    if (const Control* c = find(id, ControlKind::Slider))
    {
        Quiet quiet(*this);
        gtk_range_set_value(GTK_RANGE(c->widget), position);
    }
}

void GtkDialogHost::setSliderRange(int id, int minimum, int maximum)
{
    if (const Control* c = find(id, ControlKind::Slider))
    {
        // A new range can push the position to one of its ends, which GTK reports as a movement.
        Quiet quiet(*this);
        // A maximum below the minimum is raised to it, because GTK wants an ordered range: 5 and 3
        // become 5 to 5.
        gtk_range_set_range(GTK_RANGE(c->widget), minimum, std::max(minimum, maximum));
    }
}
}

namespace dialogs
{
int GtkDialogHost::timeValue(int id) const
{
    const auto it = m_timeFields.find(id);
    if (!find(id, ControlKind::TimePicker) || it == m_timeFields.end())
        return 0;
    int seconds = 0;
    // Each field counts sixty times the next: 1:02:03 gives (1 * 60 + 2) * 60 + 3 = 3723.
    for (GtkWidget* field : it->second)
        seconds = seconds * 60 + gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(field));
    return seconds;
}

void GtkDialogHost::setTimeValue(int id, int seconds)
{
    const auto it = m_timeFields.find(id);
    if (!find(id, ControlKind::TimePicker) || it == m_timeFields.end())
        return;
    Quiet quiet(*this);
    // 86399 is 23:59:59, the last value the fields can show. Negative values become midnight.
    seconds = std::clamp(seconds, 0, 86399);
    // 3723 gives 3723 / 3600 = 1, 62 % 60 = 2 and 3723 % 60 = 3.
    const int parts[3] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    for (size_t i = 0; i < 3; ++i)
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(it->second[i]), parts[i]);
}

void GtkDialogHost::makeLink(int id)
{
    const Control* c = find(id, ControlKind::Static);
    // The handlers below must be connected once; a second set would send STN_CLICKED twice for one
    // click.
    if (!c || isLink(id))
        return;
    GtkWidget* label = c->widget;
    GtkCssProvider* colour = gtk_css_provider_new();
    gtk_css_provider_load_from_data(colour, "label { color: #00005C; }", -1, nullptr);
    // Above the dialog's own colours for its statics.
    gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(colour),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    g_object_unref(colour);
    // This style class is also the mark by which isLink knows a link.
    gtk_style_context_add_class(gtk_widget_get_style_context(label), "link");
    // The label has no window of its own: the event box around it takes the pointer and the keys.
    GtkWidget* box = gtk_widget_get_parent(label);
    // Without an event box around it the label has the look of a link but receives neither pointer
    // nor keys.
    if (!box || !GTK_IS_EVENT_BOX(box))
        return;
    // find gives a const record, but the handlers take a plain one. The entry exists, as find has
    // just returned it, so nothing is inserted here.
    Control& control = m_controls[id];
    // The box just catches events; it paints no background of its own behind the label.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_widget_add_events(box, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_BUTTON_PRESS_MASK |
                                   GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK);
    // Lets the user reach the link with the Tab key, without which linkKey would get no keys.
    gtk_widget_set_can_focus(box, TRUE);
    g_signal_connect(box, "enter-notify-event", G_CALLBACK(Signals::linkEntered), &control);
    g_signal_connect(box, "leave-notify-event", G_CALLBACK(Signals::linkLeft), &control);
    g_signal_connect(box, "button-release-event", G_CALLBACK(Signals::linkReleased), &control);
    g_signal_connect(box, "key-press-event", G_CALLBACK(Signals::linkKey), &control);
    // keyPress looks for this mark on the focused widget and then leaves Enter to linkKey instead
    // of pressing the default button.
    g_object_set_data(G_OBJECT(box), "glimmerhold-link", label);
}

bool GtkDialogHost::isLink(int id) const
{
    const Control* c = find(id, ControlKind::Static);
    return c && gtk_style_context_has_class(gtk_widget_get_style_context(c->widget), "link");
}

void GtkDialogHost::setBusy(bool busy)
{
    // There is no GdkWindow until the dialog has been realized, and before that no cursor can be
    // set.
    GdkWindow* window = m_window ? gtk_widget_get_window(m_window) : nullptr;
    if (!window)
        return;
    // A null cursor gives the window back the one it inherits.
    GdkCursor* cursor = busy ? gdk_cursor_new_from_name(gdk_window_get_display(window), "wait") : nullptr;
    gdk_window_set_cursor(window, cursor);
    if (cursor)
        g_object_unref(cursor);
    // Sends the request at once: a program that is about to be busy may not get back to its event
    // loop for a while, and the cursor would change too late.
    gdk_display_flush(gdk_window_get_display(window));
}

void GtkDialogHost::acceptFiles(bool accept)
{
    // Just stores the wish; Signals::dropped looks at it when files arrive.
    m_acceptFiles = accept;
}

void GtkDialogHost::setStyleSheet(const char* css)
{
    if (!m_window)
        return;
    // The old sheet is taken away first, or its rules would go on applying beside the new ones.
    if (m_style)
    {
        gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(m_style));
        g_object_unref(m_style);
    }
    m_style = gtk_css_provider_new();
    // Null counts as an empty sheet, so passing it removes the dialog's colours.
    gtk_css_provider_load_from_data(m_style, css ? css : "", -1, nullptr);
    // Applies to the whole screen and not just to this window, which is why destroyWindow has to
    // remove it. makeLink goes one step above this priority.
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(m_style),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}
}
