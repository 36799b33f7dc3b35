/*
 * Asks the user through GTK dialogs (message boxes, file and folder pickers) and opens addresses
 * with the desktop's default handler. No GTK object is made before `startGtk` succeeds; when it
 * fails, the caller gets 0, an empty optional or false. The three dialog methods share one path:
 * build the dialog, run it through `runUntilAnswered`, destroy it, then `settle` before returning.
 * `m_language` picks German labels when it is 0x407, English ones otherwise. `chooseFile` also
 * calls `messageBox` for its overwrite question and can hold the content of an embedded
 * `GtkDialogHost`.
 */
#include "platform/dialogs/GtkPrompter.h"

#include "platform/dialogs/DialogHost.h"
#include "platform/dialogs/DialogText.h"
#include "platform/dialogs/GtkDialogHost.h"
#include "platform/dialogs/GtkToolkit.h"
#include "platform/dialogs/QuitWatch.h"
#include "platform/dialogs/WorkArea.h"
#include "platform/window/Window.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace dialogs
{
namespace
{
// The underscore marks the letter that works as the button's mnemonic. Ids without a case of their
// own get "_OK", which reads the same in both languages.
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

// Null for a null owner, for a host that is not a GTK one and for a dialog that has already ended,
// so the new window then simply has no parent.
GtkWindow* parentWindow(DialogHost* owner)
{
    auto* host = dynamic_cast<GtkDialogHost*>(owner);
    return host && host->window() ? GTK_WINDOW(host->window()) : nullptr;
}

// Lets GTK take the closed window off the screen before the caller goes on.
void settle()
{
    // The sync waits until the display has handled the requests sent so far; the loop then handles
    // what is pending without blocking for more.
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_sync(display);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

// Runs a GTK dialog, whole on the screen, until it is answered. When the
// program is told to quit (before it shows, or while it is open) it answers
// as closed.
int runUntilAnswered(GtkWidget* dialog)
{
    if (window::quitRequested())
        return GTK_RESPONSE_DELETE_EVENT;
    fitToWorkArea(GTK_WINDOW(dialog));
    // The response makes `gtk_dialog_run` return. The watch is a local, so it covers the whole run
    // and is gone before the caller destroys the dialog.
    QuitWatch watch([dialog] { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT); });
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    // A quit outranks the user's answer: even an accepted dialog counts as closed. `chooseFile`
    // relies on this to leave its loop.
    return window::quitRequested() ? GTK_RESPONSE_DELETE_EVENT : response;
}

// GLib's strings must go back through `g_free`, not `delete`.
struct GFreeDeleter
{
    void operator()(char* text) const { g_free(text); }
};
using GString = std::unique_ptr<char, GFreeDeleter>;

gboolean matchesCustom(const GtkFileFilterInfo* info, gpointer data)
{
    const auto* patterns = static_cast<const std::string*>(data);
    return info->display_name && matchesFilter(info->display_name, *patterns);
}

void addFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters)
{
    for (const FileFilter& filter : filters)
    {
        // The chooser takes over the filter, and the filter owns its copy of the patterns, freed
        // by the lambda when the filter goes. Nothing here points into `filters` after the call.
        GtkFileFilter* gtkFilter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtkFilter, filter.name.c_str());
        // A custom match: GTK's own patterns are case-sensitive.
        gtk_file_filter_add_custom(gtkFilter, GTK_FILE_FILTER_DISPLAY_NAME, matchesCustom,
                                   new std::string(filter.patterns),
                                   [](gpointer data) { delete static_cast<std::string*>(data); });
        gtk_file_chooser_add_filter(chooser, gtkFilter);
    }
}

bool fileExists(const std::string& path)
{
    // Follows symbolic links, and a directory counts as existing too. Any failure of `stat`, not
    // just a missing file, gives false.
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

GtkMessageType messageType(uint32_t type)
{
    // The mask keeps only the icon bits, so button flags do not disturb the choice: MB_YESNO |
    // MB_ICONEXCLAMATION is 0x34, which leaves 0x30 and gives a warning.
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
    // The text goes in through "%s" so that a percent sign in it is shown as it is. The box starts
    // without buttons because they are added below with their own ids.
    GtkWidget* box = gtk_message_dialog_new(parentWindow(owner), GTK_DIALOG_MODAL, messageType(type), GTK_BUTTONS_NONE, "%s",
                                            message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    int buttons[3];
    const int count = messageBoxButtons(type, buttons);
    // The button ids double as GTK response codes. They are positive (IDYES is 6) while GTK's own
    // codes are negative, which is how the return line tells a pressed button from a closed box.
    for (int i = 0; i < count; ++i)
        gtk_dialog_add_button(GTK_DIALOG(box), buttonLabel(buttons[i], m_language == 0x407), buttons[i]);
    gtk_dialog_set_default_response(GTK_DIALOG(box), buttons[0]);

    // Closing the box (or Escape) answers with a negative response.
    const int response = runUntilAnswered(box);
    gtk_widget_destroy(box);
    settle();
    return response > 0 ? response : messageBoxCloseAnswer(type);
}
}

namespace dialogs
{
// Gives the chosen path, or nothing when the user cancels or closes the picker or the program
// quits. An answer that cannot be used leads back to the same picker, which keeps its state
// between rounds.
std::optional<std::string> GtkPrompter::chooseFile(DialogHost* owner, const FileRequest& request)
{
    if (!startGtk(nullptr))
        return std::nullopt;
    const bool german = m_language == 0x407;
    const bool save = request.kind == FileRequest::Kind::Save;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        request.title.c_str(), parentWindow(owner), save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        german ? "_Abbrechen" : "_Cancel", GTK_RESPONSE_CANCEL, save ? (german ? "_Speichern" : "_Save")
                                                                     : (german ? "_\u00d6ffnen" : "_Open"),
        GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    addFilters(chooser, request.filters);
    // Without a requested folder the picker starts in the process's current directory instead of a
    // place of GTK's choosing.
    if (!request.folder.empty())
        gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
    else if (GString cwd{g_get_current_dir()})
        gtk_file_chooser_set_current_folder(chooser, cwd.get());
    if (save && !request.name.empty())
        gtk_file_chooser_set_current_name(chooser, request.name.c_str());
    if (request.helpButton)
        gtk_dialog_add_button(GTK_DIALOG(dialog), german ? "_Hilfe" : "_Help", GTK_RESPONSE_HELP);
    // The extra part: a dialog of its own whose content sits in the picker.
    std::unique_ptr<GtkDialogHost> extra;
    if (!request.extraTemplate.empty() && request.extraProc)
    {
        std::string error;
        extra = GtkDialogHost::create(request.extraTemplate, nullptr, &error);
        if (GtkWidget* content = extra ? extra->startEmbedded(request.extraProc, request.extraParam) : nullptr)
        {
            // The picker takes its own reference to the content, so the one `startEmbedded` handed
            // over is dropped here. If the part cannot be made, the picker still opens without it.
            gtk_file_chooser_set_extra_widget(chooser, content);
            g_object_unref(content);
        }
        else
            std::fprintf(stderr, "the picker's extra part cannot be made: %s\n", error.c_str());
    }

    std::optional<std::string> chosen;
    for (;;)
    {
        const int response = runUntilAnswered(dialog);
        if (response == GTK_RESPONSE_HELP)
        {
            // Help reaches the extra part as a click on its IDHELP button. `gtk_dialog_run`
            // returns for this response too, so the loop has to run the picker again.
            if (extra)
                extra->notify(WM_COMMAND, makeCommand(IDHELP, BN_CLICKED));
            continue;
        }
        if (response != GTK_RESPONSE_ACCEPT)
            break;
        GString file{gtk_file_chooser_get_filename(chooser)};
        // An accepted answer can come without a file name; the picker then just stays in use.
        if (!file)
            continue;
        std::string path = save ? withDefaultExtension(file.get(), request.defaultExtension) : file.get();
        if (request.mustExist && !fileExists(path))
            continue;
        // The question comes after the default extension is appended, so it
        // names the file that would really be replaced.
        if (save && request.overwritePrompt && fileExists(path))
        {
            const std::string question = path + (german ? " existiert bereits.\nSoll die Datei ersetzt werden?"
                                                        : " already exists.\nDo you want to replace it?");
            // Any answer but Yes returns to the picker. If that answer came from a quit, the next
            // `runUntilAnswered` reports the picker as closed at once, and nothing is chosen.
            if (messageBox(nullptr, question.c_str(), request.title.c_str(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
                continue;
        }
        chosen = std::move(path);
        break;
    }
    // The embedded dialog ends while its widgets still exist, since destroying the picker destroys
    // the content inside it. The host object is freed last.
    if (extra)
        extra->endEmbedded();
    gtk_widget_destroy(dialog);
    extra.reset();
    settle();
    return chosen;
}

// The folder comes back with a slash at its end, so a file name can be appended directly:
// "/home/me" becomes "/home/me/", while "/" stays as it is.
std::optional<std::string> GtkPrompter::chooseFolder(DialogHost* owner, const std::string& title)
{
    if (!startGtk(nullptr))
        return std::nullopt;
    const bool german = m_language == 0x407;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parentWindow(owner),
                                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                    german ? "_Abbrechen" : "_Cancel", GTK_RESPONSE_CANCEL,
                                                    german ? "_Ausw\u00e4hlen" : "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    std::optional<std::string> chosen;
    if (runUntilAnswered(dialog) == GTK_RESPONSE_ACCEPT)
    {
        GString folder{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))};
        // The check for an empty name also keeps `back()` below valid.
        if (folder && folder.get()[0])
        {
            chosen = folder.get();
            if (chosen->back() != '/')
                chosen->push_back('/');
        }
    }
    gtk_widget_destroy(dialog);
    settle();
    return chosen;
}

// True means a handler was launched, not that it managed to show the address.
bool GtkPrompter::openUri(DialogHost* owner, const std::string& uri)
{
    if (!startGtk(nullptr))
        return false;
    // Launched here and now rather than through gtk_show_uri_on_window: given
    // a parent window, that one launches later and answers true at once, so a
    // desktop without a handler for the address would open nothing and say
    // nothing. This answers false when no handler can be found or started.
    GtkWindow* parent = parentWindow(owner);
    GdkDisplay* display = parent ? gtk_widget_get_display(GTK_WIDGET(parent)) : gdk_display_get_default();
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(display);
    gdk_app_launch_context_set_timestamp(context, GDK_CURRENT_TIME);
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(context), &error);
    // The context belongs to this function and is released whether or not the launch worked. The
    // error's text is dropped; the caller learns only the result.
    g_object_unref(context);
    if (error)
        g_error_free(error);
    return opened;
}
}
