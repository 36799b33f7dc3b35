/*
 * Drives one GTK dialog through sliders, time values, multi-line text, links and the busy cursor,
 * then checks which messages came of it. The links are made during WM_INITDIALOG and the rest runs
 * after the first draw, inside the dialog's own loop, until end(3) stops it.
 */
#include "../DialogHostAdditionsTemplate.h"
#include "../RecordingProc.h"
#include "GtkTestSupport.h"
#include "platform/dialogs/GtkDialogHost.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

using namespace dialogs;

TEST(GtkDialogHostAdditions, SlidersTimePickersTextLinksAndTheBusyCursor)
{
    std::string error;
    auto host = GtkDialogHost::create(ADDITIONS_TEMPLATE, nullptr, &error);
    ASSERT_NE(host, nullptr) << error;
    EXPECT_EQ(host->itemKind(73), ControlKind::TimePicker);
    EXPECT_EQ(host->itemKind(74), ControlKind::Edit);
    RecordingProc proc;
    proc.onInit = [&](DialogHost& h) {
        h.makeLink(70);
        // Item 72 is the slider, which cannot become a link: isLink(72) must stay false below.
        h.makeLink(72);
        afterFirstDraw(&h, [&](GtkDialogHost& g) {
            EXPECT_TRUE(g.isLink(70));
            EXPECT_FALSE(g.isLink(71));
            EXPECT_FALSE(g.isLink(72));
            EXPECT_TRUE(gtk_widget_get_can_focus(gtk_widget_get_parent(g.item(70))));

            g.setSliderPos(72, 30);  // the program's: not passed on
            gtk_range_set_value(GTK_RANGE(g.item(72)), 60);  // the user's
            EXPECT_EQ(g.sliderPos(72), 60);

            // 82800 + 3540 + 58 = 86398 seconds, two short of a full day; a negative time is held
            // at 0.
            g.setTimeValue(73, 23 * 3600 + 59 * 60 + 58);
            EXPECT_EQ(g.timeValue(73), 86398);
            g.setTimeValue(73, -5);
            EXPECT_EQ(g.timeValue(73), 0);

            g.setItemText(74, "a\r\nb\r\n");
            EXPECT_EQ(g.itemText(74), "a\r\nb\r\n");

            GdkWindow* window = gtk_widget_get_window(g.window());
            g.setBusy(true);
            EXPECT_NE(gdk_window_get_cursor(window), nullptr);
            g.setBusy(false);
            EXPECT_EQ(gdk_window_get_cursor(window), nullptr);

            // A focused link answers Enter.
            gtk_widget_grab_focus(gtk_widget_get_parent(g.item(70)));
            sendKey(g.item(70), GDK_KEY_Return);
            g.end(3);
        });
    };
    EXPECT_EQ(proc.run(*host), 3);
    // WM_COMMAND is kept with its wParam, other messages with their lParam, which is the slider's
    // id for WM_HSCROLL. A single WM_HSCROLL shows that only the second slider move was reported.
    std::vector<std::pair<uint32_t, intptr_t>> seen;
    for (const RecordingProc::Message& m : proc.messages)
        if (m.message != WM_INITDIALOG)
            seen.emplace_back(m.message, m.message == WM_COMMAND ? intptr_t(m.wParam) : m.lParam);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, intptr_t>>{{WM_HSCROLL, 72},
                                                                {WM_COMMAND, intptr_t(makeCommand(70, STN_CLICKED))}}));
}
