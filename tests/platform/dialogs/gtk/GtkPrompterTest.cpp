/*
 * Opens real message boxes and a file picker through GtkPrompter and answers them from timers,
 * because the calls block until the user has chosen. A timer is started first, looks for the
 * mapped window every few milliseconds, acts on it and removes itself; the test then compares the
 * returned answer and the texts read from the window. The cases cover how closing is answered, the
 * language of the buttons, the owner window, and GTK's own translated texts.
 */
#include "../DialogTestTemplate.h"
#include "../RecordingProc.h"
#include "GtkTestSupport.h"
#include "platform/dialogs/GtkDialogHost.h"
#include "platform/dialogs/GtkPrompter.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

using namespace dialogs;

namespace
{
// Does `act` to the message box once it is on screen.
struct Answer
{
    // Has to answer or close the box, since poll() calls it once and the blocked messageBox()
    // returns only after that.
    std::function<void(GtkWidget* box)> act;
    int tries = 0;

    static gboolean poll(gpointer data)
    {
        auto* self = static_cast<Answer*>(data);
        GList* windows = gtk_window_list_toplevels();
        GtkWidget* box = nullptr;
        for (GList* w = windows; w; w = w->next)
            if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                box = GTK_WIDGET(w->data);
        g_list_free(windows);
        if (box)
        {
            self->act(box);
            return G_SOURCE_REMOVE;
        }
        // 2000 tries at 5 ms give the box about ten seconds to appear; after that the timer stops
        // without acting.
        return ++self->tries < 2000 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }
    // The timer keeps a bare pointer to this object, which must stay alive until poll() has
    // removed the source.
    void schedule() { g_timeout_add(5, poll, this); }
};

// The texts a window shows: its labels and the titles of its lists' columns.
void collectTexts(GtkWidget* widget, std::vector<std::string>& texts)
{
    if (GTK_IS_LABEL(widget))
        texts.push_back(gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_TREE_VIEW(widget))
    {
        GList* columns = gtk_tree_view_get_columns(GTK_TREE_VIEW(widget));
        for (GList* c = columns; c; c = c->next)
            if (const char* title = gtk_tree_view_column_get_title(GTK_TREE_VIEW_COLUMN(c->data)))
                texts.push_back(title);
        g_list_free(columns);
    }
    // forall also visits the internal children that a composite widget such as the file chooser is
    // built from; foreach would leave them out.
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer list) { collectTexts(child, *static_cast<std::vector<std::string>*>(list)); },
            &texts);
}

std::string buttonLabel(GtkWidget* box, int response)
{
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), response);
    // A box without a button for this response gives an empty string, so a missing button fails
    // the comparison and not the test program.
    return button ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}
}

TEST(GtkPrompter, AnswersWithTheButtonAndClosingAnswersAsWin32Does)
{
    struct Case
    {
        uint32_t type;
        std::function<void(GtkWidget*)> act;
        int expected;
    };
    const auto respond = [](int id) { return [id](GtkWidget* box) { gtk_dialog_response(GTK_DIALOG(box), id); }; };
    const auto close = [](GtkWidget* box) { gtk_window_close(GTK_WINDOW(box)); };
    const auto escape = [](GtkWidget* box) { sendKey(box, GDK_KEY_Escape); };
    // Closing gives the least committing answer the box offers: Cancel where there is such a
    // button, No for a plain Yes/No box, and OK where that is the only one. Escape is tried on the
    // box with all three buttons.
    const std::vector<Case> cases = {
        {MB_YESNO | MB_ICONQUESTION, respond(IDNO), IDNO},
        {MB_YESNOCANCEL, respond(IDYES), IDYES},
        {MB_OKCANCEL | MB_ICONEXCLAMATION, close, IDCANCEL},
        {MB_OK | MB_ICONERROR, close, IDOK},
        {MB_YESNO, close, IDNO},
        {MB_YESNOCANCEL, escape, IDCANCEL},
    };
    GtkPrompter prompter(0x409);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        Answer answer{cases[i].act};
        answer.schedule();
        EXPECT_EQ(prompter.messageBox(nullptr, "Question?", "Caption", cases[i].type), cases[i].expected) << i;
        EXPECT_EQ(viewableWindowCount(), 0) << i;
    }
}

TEST(GtkPrompter, ShowsTextCaptionAndButtonsInTheLanguageOverItsOwner)
{
    auto host = GtkDialogHost::create(TEST_TEMPLATE, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    GtkPrompter prompter(0x407);
    std::string title, text, yes, no, cancel;
    GtkWindow* owner = nullptr;
    int answer = 0;
    RecordingProc recorder;
    afterFirstDraw(host.get(), [&](GtkDialogHost& h) {
        // Runs in the message box's loop, which is nested in the dialog's. Everything is read
        // before the response is sent, because the box may be gone afterwards.
        Answer reply{[&](GtkWidget* box) {
            title = gtk_window_get_title(GTK_WINDOW(box));
            gchar* shown = nullptr;
            g_object_get(box, "text", &shown, nullptr);
            text = shown ? shown : "";
            g_free(shown);
            yes = buttonLabel(box, IDYES);
            no = buttonLabel(box, IDNO);
            cancel = buttonLabel(box, IDCANCEL);
            owner = gtk_window_get_transient_for(GTK_WINDOW(box));
            gtk_dialog_response(GTK_DIALOG(box), IDCANCEL);
        }};
        reply.schedule();
        // The text goes in with the single byte FC for its umlaut and must be shown as the UTF-8
        // pair C3 BC, as compared below.
        answer = prompter.messageBox(&h, "Datei \xFC" "berschreiben?", "Speichern", MB_YESNOCANCEL);
        EXPECT_EQ(owner, GTK_WINDOW(h.window()));
        h.end(0);
    });
    EXPECT_EQ(recorder.run(*host), 0);
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(title, "Speichern");
    EXPECT_EQ(text, "Datei \xC3\xBC" "berschreiben?");
    EXPECT_EQ(yes, "_Ja");
    EXPECT_EQ(no, "_Nein");
    EXPECT_EQ(cancel, "_Abbrechen");
}

// Under a German user's locale (the test environment's) a picker shows
// GTK's own texts in German, while numbers are still written and read with
// a point.
TEST(GtkPrompter, APickerShowsGtksOwnTextsInTheUsersLanguage)
{
    std::vector<std::string> texts;
    // The function has no captures, as GLib's C callback requires, so the list of texts travels as
    // the data pointer. Until a picker is mapped it keeps polling; then it collects the texts and
    // cancels, which lets chooseFile() return.
    const guint poll = g_timeout_add(5, [](gpointer data) -> gboolean {
        GList* windows = gtk_window_list_toplevels();
        GtkWidget* picker = nullptr;
        for (GList* w = windows; w; w = w->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                picker = GTK_WIDGET(w->data);
        g_list_free(windows);
        if (!picker)
            return G_SOURCE_CONTINUE;
        collectTexts(picker, *static_cast<std::vector<std::string>*>(data));
        gtk_dialog_response(GTK_DIALOG(picker), GTK_RESPONSE_CANCEL);
        return G_SOURCE_REMOVE;
    }, &texts);
    GtkPrompter prompter(0x407);
    FileRequest open;
    open.title = "Projekt \xC3\xB6" "ffnen";
    EXPECT_EQ(prompter.chooseFile(nullptr, open), std::nullopt);
    // No texts means the poll never found a picker and is still running; it must go before the
    // list it points to does. Otherwise it has removed itself, and removing it again would make
    // GLib complain.
    if (texts.empty())
        g_source_remove(poll);
    const auto shows = [&texts](const char* text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    for (const char* german : {"Andere Orte", "Gr\xC3\xB6\xC3\x9F" "e"})
        EXPECT_TRUE(shows(german)) << german;
    // The untranslated text must be absent as well, so finding the German words elsewhere in the
    // picker is not enough.
    EXPECT_FALSE(shows("Other Locations"));

    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
}
