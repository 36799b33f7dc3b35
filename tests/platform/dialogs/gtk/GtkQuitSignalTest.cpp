#include "../DialogTestTemplate.h"
#include "../RecordingProc.h"
#include "GtkTestSupport.h"
#include "platform/dialogs/GtkDialogHost.h"
#include "platform/dialogs/GtkPrompter.h"
#include "platform/window/Window.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

// A quit signal while a dialog, a message box or a picker is open, or
// before one opens: each ends as its close box or Cancel would, at once.
using namespace dialogs;

namespace
{
class GtkQuitSignal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window::catchQuitSignals();
        window::clearQuitRequest();
    }
    void TearDown() override { window::clearQuitRequest(); }

    static std::unique_ptr<GtkDialogHost> build(GtkDialogHost* parent = nullptr)
    {
        std::string error;
        auto host = GtkDialogHost::create(TEST_TEMPLATE, parent, &error);
        EXPECT_NE(host, nullptr) << error;
        return host;
    }
};

// Runs `act` once a GTK dialog window of the kind `is` is on screen.
void whenMapped(bool (*is)(GtkWidget*), std::function<void()> act)
{
    struct Wait
    {
        bool (*is)(GtkWidget*);
        std::function<void()> act;
        int tries = 0;
    };
    g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
            auto* wait = static_cast<Wait*>(data);
            GList* windows = gtk_window_list_toplevels();
            bool shown = false;
            for (GList* w = windows; w && !shown; w = w->next)
                shown = wait->is(GTK_WIDGET(w->data)) && gtk_widget_get_mapped(GTK_WIDGET(w->data));
            g_list_free(windows);
            if (!shown && ++wait->tries < 4000)
                return G_SOURCE_CONTINUE;
            if (shown)
                wait->act();
            else
                ADD_FAILURE() << "nothing was shown";
            delete wait;
            return G_SOURCE_REMOVE;
        },
        new Wait{is, std::move(act)});
}

// For its lifetime: a GTK dialog still open 20 s on is cancelled, and the test fails.
class Watchdog
{
public:
    Watchdog() : m_source(g_timeout_add_seconds(20, cancelOpenDialogs, nullptr)) {}
    ~Watchdog() { g_source_remove(m_source); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static gboolean cancelOpenDialogs(gpointer)
    {
        ADD_FAILURE() << "a dialog was still open 20 s after the signal";
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next)
            if (GTK_IS_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }
    guint m_source;
};

bool isMessageBox(GtkWidget* w)
{
    return GTK_IS_MESSAGE_DIALOG(w);
}

bool isPicker(GtkWidget* w)
{
    return GTK_IS_FILE_CHOOSER_DIALOG(w);
}

// The mapped GTK window of the kind `is`, or null.
GtkWidget* mappedWindow(bool (*is)(GtkWidget*))
{
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w && !found; w = w->next)
        if (is(GTK_WIDGET(w->data)) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

bool isClose(const RecordingProc::Message& m)
{
    return m.message == WM_SYSCOMMAND && m.wParam == SC_CLOSE;
}

// A dialog procedure that records and ends on nothing.
intptr_t stubborn(DialogHost* host, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_INITDIALOG)
        host->setUserData(reinterpret_cast<RecordingProc*>(lParam));
    static_cast<RecordingProc*>(host->userData())->messages.push_back({message, wParam, lParam});
    return 0;
}
}

TEST_F(GtkQuitSignal, EachSignalSendsTheOpenDialogItsCloseBox)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
    {
        window::clearQuitRequest();
        auto host = build();
        RecordingProc recorder;
        afterFirstDraw(host.get(), [&](GtkDialogHost&) { raise(sig); });
        EXPECT_EQ(recorder.run(*host), -1) << sig;
        ASSERT_FALSE(recorder.messages.empty());
        EXPECT_TRUE(isClose(recorder.messages.back())) << sig;
        EXPECT_EQ(viewableWindowCount(), 0) << sig;
    }
}

TEST_F(GtkQuitSignal, ASignalHandledOnAnotherThreadWakesTheIdleDialog)
{
    // The handler runs on the thread the signal is sent to, so the dialog's
    // loop, asleep in poll on the main thread, is not interrupted: only the
    // quit request's descriptor can wake it.
    auto host = build();
    RecordingProc recorder;
    std::atomic<bool> drawn{false};
    afterFirstDraw(host.get(), [&](GtkDialogHost&) { drawn = true; });
    std::thread sender([&] {
        while (!drawn)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Time for the loop to go back to sleep after the drawing.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pthread_kill(pthread_self(), SIGTERM);
    });
    const intptr_t result = recorder.run(*host);
    sender.join();
    EXPECT_EQ(result, -1);
    ASSERT_FALSE(recorder.messages.empty());
    EXPECT_TRUE(isClose(recorder.messages.back()));
    EXPECT_EQ(viewableWindowCount(), 0);
}

TEST_F(GtkQuitSignal, ADialogThatStaysOpenOnItsCloseBoxIsEndedWithMinusOne)
{
    auto host = build();
    RecordingProc recorder;
    afterFirstDraw(host.get(), [&](GtkDialogHost&) { raise(SIGTERM); });
    EXPECT_EQ(host->runDialog(&stubborn, reinterpret_cast<intptr_t>(&recorder)), -1);
    ASSERT_FALSE(recorder.messages.empty());
    EXPECT_TRUE(isClose(recorder.messages.back()));
}

TEST_F(GtkQuitSignal, OfNestedDialogsTheInnerEndsBeforeTheOuterHearsOfIt)
{
    auto outer = build();
    std::unique_ptr<GtkDialogHost> inner;
    RecordingProc outerRecorder, innerRecorder;
    std::optional<intptr_t> innerResult;
    size_t outerMessagesWhenInnerEnded = 0;
    afterFirstDraw(outer.get(), [&](GtkDialogHost& h) {
        inner = build(&h);
        afterFirstDraw(inner.get(), [&](GtkDialogHost&) { raise(SIGINT); });
        const size_t before = outerRecorder.messages.size();
        innerResult = innerRecorder.run(*inner);
        outerMessagesWhenInnerEnded = outerRecorder.messages.size() - before;
    });
    EXPECT_EQ(outerRecorder.run(*outer), -1);
    EXPECT_EQ(innerResult, -1);
    ASSERT_FALSE(innerRecorder.messages.empty());
    EXPECT_TRUE(isClose(innerRecorder.messages.back()));
    EXPECT_EQ(outerMessagesWhenInnerEnded, 0u);
    EXPECT_TRUE(isClose(outerRecorder.messages.back()));
    EXPECT_EQ(viewableWindowCount(), 0);
}

TEST_F(GtkQuitSignal, ADialogAfterTheSignalEndsWithoutShowing)
{
    raise(SIGHUP);
    auto host = build();
    RecordingProc recorder;
    afterFirstDraw(host.get(), [](GtkDialogHost&) { ADD_FAILURE() << "the dialog was shown"; });
    bool mapped = false;
    recorder.onInit = [&](DialogHost& h) {
        g_signal_connect(dynamic_cast<GtkDialogHost&>(h).window(), "map", G_CALLBACK(+[](GtkWidget*, bool* flag) {
                             *flag = true;
                         }),
                         &mapped);
    };
    EXPECT_EQ(recorder.run(*host), -1);
    ASSERT_EQ(recorder.messages.size(), 2u);
    EXPECT_EQ(recorder.messages[0].message, WM_INITDIALOG);
    EXPECT_TRUE(isClose(recorder.messages[1]));
    EXPECT_FALSE(mapped);
}

TEST_F(GtkQuitSignal, AMessageBoxAnswersAsClosed)
{
    GtkPrompter prompter(0x409);
    struct Case
    {
        int sig;
        uint32_t type;
        int answer;
    };
    for (const Case& c : {Case{SIGTERM, MB_YESNO | MB_ICONQUESTION, IDNO}, Case{SIGINT, MB_OKCANCEL, IDCANCEL},
                          Case{SIGHUP, MB_YESNOCANCEL, IDCANCEL}, Case{SIGTERM, MB_OK, IDOK}})
    {
        window::clearQuitRequest();
        whenMapped(isMessageBox, [sig = c.sig] { raise(sig); });
        Watchdog watchdog;
        EXPECT_EQ(prompter.messageBox(nullptr, "Replace it?", "Save", c.type), c.answer) << c.sig;
        EXPECT_EQ(viewableWindowCount(), 0);
    }
    // Told before: answered at once, nothing shown.
    EXPECT_TRUE(window::quitRequested());
    Watchdog watchdog;
    EXPECT_EQ(prompter.messageBox(nullptr, "Replace it?", "Save", MB_YESNO), IDNO);
}

TEST_F(GtkQuitSignal, APickerChoosesNothing)
{
    GtkPrompter prompter(0x409);
    FileRequest open;
    open.title = "Open";
    FileRequest save;
    save.kind = FileRequest::Kind::Save;
    save.title = "Save";
    save.name = "film.avi";
    // With an extra part, as the video picker has.
    save.extraTemplate = TEST_TEMPLATE;
    RecordingProc extra;
    save.extraProc = &RecordingProc::proc;
    save.extraParam = reinterpret_cast<intptr_t>(&extra);
    for (const auto& [sig, request] : {std::pair{SIGTERM, &open}, std::pair{SIGHUP, &save}})
    {
        window::clearQuitRequest();
        whenMapped(isPicker, [sig = sig] { raise(sig); });
        Watchdog watchdog;
        EXPECT_EQ(prompter.chooseFile(nullptr, *request), std::nullopt) << request->title;
        EXPECT_EQ(viewableWindowCount(), 0);
    }
    window::clearQuitRequest();
    whenMapped(isPicker, [] { raise(SIGINT); });
    {
        Watchdog watchdog;
        EXPECT_EQ(prompter.chooseFolder(nullptr, "Folder"), std::nullopt);
    }
    // Told before: nothing shown, nothing chosen.
    EXPECT_TRUE(window::quitRequested());
    Watchdog watchdog;
    EXPECT_EQ(prompter.chooseFile(nullptr, open), std::nullopt);
    EXPECT_EQ(prompter.chooseFolder(nullptr, "Folder"), std::nullopt);
    EXPECT_EQ(viewableWindowCount(), 0);
}

// GTK runs dialogs of its own over a picker (an error box, after a name in
// a folder that does not exist) in loops nested in the picker's: one on the
// screen when the signal comes is answered as closed, and so is one that
// shows after the picker's watch has woken, so that the picker ends.
TEST_F(GtkQuitSignal, GtksOwnBoxOverAPickerIsAnsweredAsClosed)
{
    GtkPrompter prompter(0x409);
    FileRequest open;
    open.title = "Open";
    for (const bool signalFirst : {false, true})
    {
        SCOPED_TRACE(signalFirst ? "the box shows after the signal" : "the box is open when the signal comes");
        window::clearQuitRequest();
        std::optional<int> boxAnswer;
        whenMapped(isPicker, [&] {
            GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(mappedWindow(isPicker)), GTK_DIALOG_MODAL,
                                                    GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                                    "The folder contents could not be displayed");
            if (signalFirst)
            {
                raise(SIGTERM);
                // The picker's watch wakes and answers for it.
                while (g_main_context_iteration(nullptr, FALSE))
                {
                }
            }
            else
            {
                whenMapped(isMessageBox, [] { raise(SIGTERM); });
            }
            boxAnswer = gtk_dialog_run(GTK_DIALOG(box));
            gtk_widget_destroy(box);
        });
        Watchdog watchdog;
        EXPECT_EQ(prompter.chooseFile(nullptr, open), std::nullopt);
        EXPECT_EQ(boxAnswer, GTK_RESPONSE_DELETE_EVENT);
        EXPECT_EQ(viewableWindowCount(), 0);
    }
}
