/*
 * Runs real GTK dialogs and checks them against the in-memory host, the Win32 messages expected of
 * them, and the windows on the screen. Since running a dialog blocks, a test first schedules its
 * actions with afterFirstDraw and then calls run(); the actions work inside the dialog's loop and
 * have to end it, and the results are compared after run() returns. The later tests cover building
 * from a template, placing the window on the screen or in its work area, and the locale that GTK's
 * start leaves behind.
 */
#include "../DialogTestTemplate.h"
#include "../RecordingProc.h"
#include "GtkTestSupport.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/GtkDialogHost.h"
#include "platform/dialogs/GtkToolkit.h"
#include "platform/dialogs/MemoryDialogHost.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <vector>

using namespace dialogs;

namespace
{
// A failed build is reported here with the parser's error text, but the test goes on with a null
// host; a caller that wants to stop there needs its own ASSERT.
std::unique_ptr<GtkDialogHost> buildGtk(const char* text = TEST_TEMPLATE)
{
    std::string error;
    std::unique_ptr<GtkDialogHost> host = GtkDialogHost::create(text, nullptr, &error);
    EXPECT_NE(host, nullptr) << error;
    return host;
}

// Everything the program can read of a control, from either host.
std::string state(const DialogHost& host, int id)
{
    // One string for the whole control lets a single comparison cover every property, and a
    // failure prints both sides. Kind, text, visibility, enabling, check mark, slider position and
    // combo selection are asked of each control whatever its kind, so both hosts must also agree
    // on the answers for properties a control does not have.
    std::string s = std::to_string(int(host.itemKind(id))) + "|" + host.itemText(id) + "|" +
                    (host.isItemVisible(id) ? "shown" : "hidden") + "|" + (host.isItemEnabled(id) ? "on" : "off") +
                    "|" + (host.isItemChecked(id) ? "checked" : "-") + "|" + std::to_string(host.sliderPos(id)) +
                    "|" + std::to_string(host.comboSelection(id)) + "|";
    for (int i = 0; i < host.comboCount(id); ++i)
        s += host.comboItemText(id, i) + ",";
    return s;
}

}

TEST(GtkDialogHost, BothHostsReadAndChangeTheTemplateAlike)
{
    auto gtk = buildGtk();
    auto memory = buildMemoryHost();
    ASSERT_TRUE(gtk && memory);
    for (const TestControl& c : TEST_CONTROLS)
    {
        EXPECT_EQ(gtk->itemKind(c.id), c.kind) << c.id;
        EXPECT_EQ(state(*gtk, c.id), state(*memory, c.id)) << c.id;
    }
    // Both hosts get the same calls, so a difference that appears only now comes from a setter and
    // not from reading the template.
    makeProgramChanges(*gtk);
    makeProgramChanges(*memory);
    for (const TestControl& c : TEST_CONTROLS)
        EXPECT_EQ(state(*gtk, c.id), state(*memory, c.id)) << "after changes: " << c.id;
    EXPECT_EQ(gtk->itemText(40), "y");
    // The literal is split before the "e" because a hex escape takes all hex digits that follow
    // it: \x9Fe would be read as one value.
    EXPECT_EQ(gtk->itemText(12), "Gr\xC3\xB6\xC3\x9F" "e");
    EXPECT_FALSE(gtk_scale_get_draw_value(GTK_SCALE(gtk->item(50)))) << "sliders draw no value";
}

TEST(GtkDialogHost, ChangesTheProgramMakesSendNothing)
{
    auto host = buildGtk();
    RecordingProc recorder;
    // The changes are made twice, once while the dialog is being set up and once when it is on the
    // screen, because GTK signals could leak out as commands at either time.
    recorder.onInit = [](DialogHost& h) { makeProgramChanges(h); };
    afterFirstDraw(host.get(), [&](GtkDialogHost& h) {
        makeProgramChanges(h);
        // Events still queued are handled before the dialog ends; otherwise a command sent late
        // would go unnoticed.
        pumpEvents();
        h.end(7);
    });
    EXPECT_EQ(recorder.run(*host), 7);
    EXPECT_EQ(recorder.commands(), Commands{});
}

TEST(GtkDialogHost, WhatTheUserDoesArrivesOnceAsWin32Commands)
{
    auto host = buildGtk();
    RecordingProc recorder;
    std::vector<Commands> seen;
    afterFirstDraw(host.get(), [&](GtkDialogHost& h) {
        // Each step starts with an empty record and handles the pending events before reading it,
        // so that seen holds one list of commands per user action and a command sent twice shows
        // up in its own step.
        auto step = [&](const std::function<void()>& act) {
            recorder.clear();
            act();
            pumpEvents();
            seen.push_back(recorder.commands());
        };
        step([&] { gtk_button_clicked(GTK_BUTTON(h.item(12))); });
        step([&] { gtk_button_clicked(GTK_BUTTON(h.item(23))); });
        step([&] {
            gtk_widget_grab_focus(h.item(40));
            sendKey(h.item(40), GDK_KEY_Down);
        });
        step([&] {
            gtk_widget_grab_focus(h.item(11));
            // Position -1 is the end of the text. Setting it also drops a selection that taking
            // the focus may have made, so the typed "a" is added to "first" and does not replace
            // it.
            gtk_editable_set_position(GTK_EDITABLE(h.item(11)), -1);
            sendKey(h.item(11), GDK_KEY_a);
        });
        step([&] { sendKey(h.item(11), GDK_KEY_Escape); });
        EXPECT_TRUE(h.isItemChecked(23));
        EXPECT_FALSE(h.isItemChecked(22));
        EXPECT_EQ(h.itemText(40), "gamma");
        EXPECT_EQ(h.itemText(11), "firsta");
        // Enter in a text field presses the default button, which ends the dialog.
        recorder.clear();
        sendKey(h.item(11), GDK_KEY_Return);
    });
    // The result 1 comes from RecordingProc's answer to IDOK, so it proves that Enter reached the
    // procedure as that command. Escape before it sent IDCANCEL, which the procedure only records,
    // and so left the dialog open.
    EXPECT_EQ(recorder.run(*host), 1);
    const std::vector<Commands> expected = {
        {{12, BN_CLICKED}},
        {{23, BN_CLICKED}},
        {{40, CBN_SELCHANGE}, {40, CBN_SELENDOK}},
        {{11, EN_CHANGE}},
        {{IDCANCEL, BN_CLICKED}},
    };
    EXPECT_EQ(seen, expected);
    // The record was cleared just before Enter, so IDOK must be the only command since then.
    EXPECT_EQ(recorder.commands(), (Commands{{IDOK, BN_CLICKED}}));
}

TEST(GtkDialogHost, EnterOnAFocusedPushButtonPressesThatButton)
{
    auto host = buildGtk();
    RecordingProc recorder;
    afterFirstDraw(host.get(), [&](GtkDialogHost& h) {
        gtk_widget_grab_focus(h.item(2));
        sendKey(h.item(2), GDK_KEY_Return);
        pumpEvents();
        // Item 2 is the Cancel button. Its command does not end this dialog, which is why the
        // window is still there to be closed on the next line.
        EXPECT_EQ(recorder.commands(), (Commands{{IDCANCEL, BN_CLICKED}}));
        gtk_window_close(GTK_WINDOW(h.window()));
    });
    EXPECT_EQ(recorder.run(*host), -1) << "the close box";
    ASSERT_EQ(recorder.messages.back().message, WM_SYSCOMMAND);
    EXPECT_EQ(recorder.messages.back().wParam, SC_CLOSE);
}

TEST(GtkDialogHost, NoWindowIsLeftAfterTheEnd)
{
    // The counts below mean something only if no window of an earlier test is still on the screen.
    ASSERT_EQ(viewableWindowCount(), 0);
    // Starts at a value no count can have, so a callback that never ran cannot pass for a count.
    int whileRunning = -1;
    {
        auto host = buildGtk();
        RecordingProc recorder;
        afterFirstDraw(host.get(), [&](GtkDialogHost& h) {
            whileRunning = viewableWindowCount();
            h.end(3);
        });
        EXPECT_EQ(recorder.run(*host), 3);
        // Checked while the host still exists: the window goes with the end of the run, not with
        // the host's destructor.
        EXPECT_EQ(host->window(), nullptr);
        EXPECT_EQ(viewableWindowCount(), 0) << "gone as soon as the dialog returns";
    }
    EXPECT_EQ(whileRunning, 1);
}

TEST(GtkDialogHost, AWindowDestroyedFromOutsideEndsTheDialogWithMinusOne)
{
    auto host = buildGtk();
    RecordingProc recorder;
    // Nothing calls end() here and no close message is asked for; the loop has to notice by itself
    // that its window is gone, or run() would not return.
    afterFirstDraw(host.get(), [&](GtkDialogHost& h) { gtk_widget_destroy(h.window()); });
    EXPECT_EQ(recorder.run(*host), -1);
}

TEST(GtkDialogHost, ATemplateThatDoesNotBuildLeavesNothingBehind)
{
    // Counts all of GTK's toplevels, shown or not, so that a window built before the unknown class
    // was met would be found too. The list is the caller's to free, the windows in it are not.
    GList* before = gtk_window_list_toplevels();
    const guint count = g_list_length(before);
    g_list_free(before);
    const char* broken = R"(<interface>
  <object class="GtkWindow" id="9"><child><object class="GtkNoSuchWidget" id="3"/></child></object>
</interface>)";
    std::string error;
    EXPECT_EQ(GtkDialogHost::create(broken, nullptr, &error), nullptr);
    // The message has to name the class that could not be built, so that a broken template can be
    // found from it.
    EXPECT_NE(error.find("GtkNoSuchWidget"), std::string::npos) << error;
    GList* after = gtk_window_list_toplevels();
    EXPECT_EQ(g_list_length(after), count);
    g_list_free(after);
}

TEST(GtkDialogHost, ANamedTemplateBuildsItsWindow)
{
    // The window's id is a word here and not a number, while its controls keep numeric ids.
    const char* named = R"(<interface>
  <object class="GtkWindow" id="SETUP"><property name="title">Named</property>
    <child><object class="GtkButton" id="1"><property name="label">OK</property><property name="visible">True</property></object></child>
  </object>
</interface>)";
    std::string error;
    auto host = GtkDialogHost::create(named, nullptr, &error);
    ASSERT_NE(host, nullptr) << error;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(host->window())), "Named");
    EXPECT_EQ(host->itemKind(1), ControlKind::PushButton);
}

// A dialog whose content cannot shrink to the screen opens whole on it and
// scrolls; one that fits does not scroll.
TEST(GtkDialogHost, ADialogLargerThanTheScreenOpensOnItAndScrolls)
{
    const auto [rootWidth, rootHeight] = rootSize();
    // Builds a dialog whose button asks for at least width by height. With resizable off, GTK
    // sizes the window by its content, so the button alone decides whether the dialog fits on the
    // screen.
    const auto dialogOf = [](int width, int height) {
        return "<interface><object class=\"GtkWindow\" id=\"600\"><property name=\"title\">Big</property>"
               "<property name=\"resizable\">False</property>"
               "<child><object class=\"GtkBox\"><property name=\"visible\">True</property>"
               "<property name=\"orientation\">vertical</property>"
               "<child><object class=\"GtkEntry\" id=\"11\"><property name=\"visible\">True</property>"
               "<property name=\"text\">inside</property></object></child>"
               "<child><object class=\"GtkButton\" id=\"1\"><property name=\"visible\">True</property>"
               "<property name=\"label\">OK</property><property name=\"width-request\">" +
               std::to_string(width) + "</property><property name=\"height-request\">" + std::to_string(height) +
               "</property></object></child></object></child></object></interface>";
    };
    // The small dialog is the counter-check: without it, a host that put every dialog into a
    // scrolled window would pass.
    for (const bool larger : {true, false})
    {
        SCOPED_TRACE(larger ? "larger than the screen" : "smaller");
        const std::string text = larger ? dialogOf(rootWidth + 300, rootHeight + 200) : dialogOf(300, 200);
        auto host = buildGtk(text.c_str());
        ASSERT_NE(host, nullptr);
        RecordingProc recorder;
        std::vector<ShownWindow> shown;
        bool scrolls = false;
        std::string entry;
        afterFirstDraw(host.get(), [&](GtkDialogHost& h) {
            shown = shownWindows();
            // The entry has a scrolled window above it only if the host put one around the
            // content. Reading its text next shows that controls are still found by id inside it.
            scrolls = gtk_widget_get_ancestor(h.item(11), GTK_TYPE_SCROLLED_WINDOW) != nullptr;
            entry = h.itemText(11);
            h.end(1);
        });
        EXPECT_EQ(recorder.run(*host), 1);
        ASSERT_EQ(shown.size(), 1u);
        const ShownWindow& w = shown[0];
        // All four edges are checked, since a window could have a fitting size and still hang over
        // the right or bottom edge.
        EXPECT_TRUE(w.x >= 0 && w.y >= 0 && w.x + w.width <= rootWidth && w.y + w.height <= rootHeight)
            << w.width << " x " << w.height << " at " << w.x << ", " << w.y;
        EXPECT_EQ(scrolls, larger);
        EXPECT_EQ(entry, "inside");
    }
}

namespace
{
// While it lives, the screen has a work area short of its left and top
// edges, as panels there make it, announced as a window manager does.
class PanelsOnTheScreen
{
public:
    explicit PanelsOnTheScreen(const GdkRectangle& area)
    {
        GdkWindowAttr attributes{};
        attributes.wclass = GDK_INPUT_ONLY;
        attributes.window_type = GDK_WINDOW_TOPLEVEL;
        attributes.width = attributes.height = 1;
        // A tiny input-only window stands for the window manager. By the EWMH convention the check
        // property names this window both on the root and on the window itself, and clients
        // believe the announcement only if the two agree.
        m_check = gdk_window_new(nullptr, &attributes, 0);
        const gulong check[] = {gdk_x11_window_get_xid(m_check)};
        change(m_check, "_NET_SUPPORTING_WM_CHECK", "WINDOW", check, 1);
        change(root(), "_NET_SUPPORTING_WM_CHECK", "WINDOW", check, 1);
        const GdkAtom supported[] = {gdk_atom_intern_static_string("_NET_WORKAREA")};
        gdk_property_change(root(), gdk_atom_intern_static_string("_NET_SUPPORTED"), GDK_SELECTION_TYPE_ATOM, 32,
                            GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(supported), 1);
        // X properties of format 32 are passed as C longs, also where a long has 64 bits, hence
        // gulong and not a 32-bit type. The order is x, y, width, height.
        const gulong workArea[] = {gulong(area.x), gulong(area.y), gulong(area.width), gulong(area.height)};
        change(root(), "_NET_WORKAREA", "CARDINAL", workArea, 4);
        // Waits until the X server has handled the requests, so that the work area is in place
        // when the constructor returns.
        gdk_display_sync(gdk_display_get_default());
    }
    ~PanelsOnTheScreen()
    {
        // The properties sit on the root window and would outlast this object, leaving later tests
        // with a smaller work area.
        for (const char* name : {"_NET_WORKAREA", "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK"})
            gdk_property_delete(root(), gdk_atom_intern_static_string(name));
        gdk_window_destroy(m_check);
        gdk_display_sync(gdk_display_get_default());
    }
    PanelsOnTheScreen(const PanelsOnTheScreen&) = delete;
    PanelsOnTheScreen& operator=(const PanelsOnTheScreen&) = delete;

private:
    static GdkWindow* root() { return gdk_get_default_root_window(); }
    static void change(GdkWindow* window, const char* name, const char* type, const gulong* values, int count)
    {
        gdk_property_change(window, gdk_atom_intern_static_string(name), gdk_atom_intern_static_string(type), 32,
                            GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(values), count);
    }

    GdkWindow* m_check = nullptr;
};
}

// A dialog without a parent opens inside the work area of the screen, not
// under the panels beside it.
TEST(GtkDialogHost, ADialogWithoutAParentOpensInsideTheWorkArea)
{
    const auto [rootWidth, rootHeight] = rootSize();
    // Leaves 200 pixels free on the left and 100 on each other side: on a 1280 x 1024 screen the
    // area runs from 200 to 1180 and from 100 to 924.
    const GdkRectangle area{200, 100, rootWidth - 300, rootHeight - 200};
    // Declared before the host, so it is destroyed after it and the work area holds for the
    // dialog's whole life.
    PanelsOnTheScreen panels(area);
    GdkRectangle seen{};
    gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &seen);
    // Makes sure GDK has taken up the announced area; otherwise the check at the end would say
    // nothing about the dialog.
    ASSERT_EQ(std::vector<int>({seen.x, seen.y, seen.width, seen.height}),
              std::vector<int>({area.x, area.y, area.width, area.height}));
    auto host = buildGtk();
    ASSERT_NE(host, nullptr);
    RecordingProc recorder;
    std::vector<ShownWindow> shown;
    afterFirstDraw(host.get(), [&](GtkDialogHost& h) {
        shown = shownWindows();
        h.end(1);
    });
    EXPECT_EQ(recorder.run(*host), 1);
    ASSERT_EQ(shown.size(), 1u);
    const ShownWindow& w = shown[0];
    EXPECT_TRUE(w.x >= area.x && w.y >= area.y && w.x + w.width <= area.x + area.width &&
                w.y + w.height <= area.y + area.height)
        << w.width << " x " << w.height << " at " << w.x << ", " << w.y;
}

TEST(GtkToolkit, StartingGtkTakesOnlyTheUsersLanguageForItsTexts)
{
    // The environment names a German locale and GTK has started: its
    // messages are the user's, in UTF-8; numbers, times and the rest of the
    // locale stay "C".
    EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "de_DE.UTF-8");
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
    for (const int category : {LC_NUMERIC, LC_TIME, LC_COLLATE, LC_MONETARY})
        EXPECT_STREQ(std::setlocale(category, nullptr), "C") << category;
    char text[16];
    // Tries the effect and not only the category's name: a German LC_NUMERIC would write "1,5"
    // here.
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
    EXPECT_TRUE(gtkStarted());
}
