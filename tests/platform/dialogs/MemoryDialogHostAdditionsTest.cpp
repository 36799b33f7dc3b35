/*
 * Runs in-memory dialogs built from the additions template and checks both what their controls
 * hold and which messages reach the dialog procedure. A script plays the user while runDialog is
 * active, and the procedure appends what it receives to one global list. Tests that read the list
 * clear it before the run and look at it afterwards.
 */
#include "DialogHostAdditionsTemplate.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/MemoryDialogHost.h"
#include "platform/dialogs/MemoryPrompter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dialogs;

namespace
{
struct Seen
{
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    std::string path;
};
std::vector<Seen> g_seen;

intptr_t record(DialogHost*, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // lParam is a pointer to the path only for WM_DROPFILES and a plain number otherwise, so it is
    // read as text for that message alone. The text is copied so that it can be compared after the
    // run.
    g_seen.push_back({message, wParam, lParam,
                      message == WM_DROPFILES ? std::string(reinterpret_cast<const char*>(lParam)) : std::string()});
    return 0;
}

TemplateDescription additions()
{
    TemplateDescription d;
    std::string error;
    EXPECT_TRUE(d.parse(ADDITIONS_TEMPLATE, &error)) << error;
    return d;
}
}

TEST(MemoryDialogHostAdditions, LinksSlidersTimePickersAndMultiLineText)
{
    g_seen.clear();
    MemoryDialogHost host(additions(), nullptr, [](MemoryDialogHost& h) {
        EXPECT_EQ(h.itemKind(73), ControlKind::TimePicker);
        EXPECT_EQ(h.itemKind(74), ControlKind::Edit);
        // Clicking a label is refused until makeLink has turned it into a link; 71 never becomes
        // one and stays refused.
        EXPECT_FALSE(h.click(70));  // not a link yet
        h.makeLink(70);
        h.makeLink(72);  // only statics become links
        EXPECT_TRUE(h.isLink(70));
        EXPECT_FALSE(h.isLink(71));
        EXPECT_FALSE(h.isLink(72));
        EXPECT_TRUE(h.click(70));
        EXPECT_FALSE(h.click(71));

        h.setSliderPos(72, 50);  // the program's change: no notification
        // The user's move is cut to the adjustment's upper end, 100, and is the one slider step
        // that sends a message.
        EXPECT_TRUE(h.slide(72, 500));
        EXPECT_EQ(h.sliderPos(72), 100);

        // Times are seconds since midnight: 90000 is past the day's end and becomes 86399, or
        // 23:59:59, while 3723 is 01:02:03.
        h.setTimeValue(73, 90000);
        EXPECT_EQ(h.timeValue(73), 86399);
        EXPECT_TRUE(h.setTime(73, 3723));
        EXPECT_EQ(h.timeValue(73), 3723);

        h.setItemText(74, "a\r\nb");
        EXPECT_EQ(h.itemText(74), "a\r\nb");

        EXPECT_FALSE(h.dropFile("/x/y.qzp"));  // the dialog does not take files
        h.acceptFiles(true);
        EXPECT_TRUE(h.dropFile("/x/y.qzp"));
        h.setBusy(true);
        EXPECT_TRUE(h.isBusy());
        h.end(0);
    });
    EXPECT_EQ(host.runDialog(record, 0), 0);
    // The start message, the link click, the slide and the accepted drop. Refused actions, the
    // program's own changes and the time picked by the user add nothing.
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(g_seen[1].message, WM_COMMAND);
    EXPECT_EQ(g_seen[1].wParam, makeCommand(70, STN_CLICKED));
    EXPECT_EQ(g_seen[2].message, WM_HSCROLL);
    EXPECT_EQ(g_seen[2].lParam, 72);
    EXPECT_EQ(g_seen[3].message, WM_DROPFILES);
    EXPECT_EQ(g_seen[3].path, "/x/y.qzp");
}

TEST(MemoryDialogHostAdditions, TheDialogUnderARunningOneCannotBeUsed)
{
    MemoryDialogHost under(additions(), nullptr, [](MemoryDialogHost& u) {
        // Passing the outer host as parent and running inside its script puts one dialog over the
        // other; the outer one is disabled until the inner run returns.
        MemoryDialogHost over(additions(), &u, [&u](MemoryDialogHost& o) {
            EXPECT_FALSE(u.isWindowEnabled());
            EXPECT_FALSE(u.click(1));
            EXPECT_TRUE(o.click(1));
            o.end(0);
        });
        EXPECT_EQ(over.runDialog(record, 0), 0);
        EXPECT_TRUE(u.isWindowEnabled());
        EXPECT_TRUE(u.click(1));
        u.end(5);
    });
    EXPECT_EQ(under.runDialog(record, 0), 5);
}

TEST(MemoryPrompter, APickersExtraPartRunsWithItsScriptBeforeTheAnswer)
{
    MemoryPrompter prompter;
    FileRequest r;
    r.kind = FileRequest::Kind::Save;
    r.defaultExtension = "avi";
    r.extraTemplate = ADDITIONS_TEMPLATE;
    r.extraProc = record;
    r.extraParam = 42;
    g_seen.clear();
    // Queued before chooseFile, which runs the extra template as a dialog with this script while
    // it works out its answer.
    prompter.extraScripts.push_back([](MemoryDialogHost& extra) { extra.notify(WM_COMMAND, makeCommand(IDHELP, 0)); });
    prompter.pickerAnswers = {std::string("film")};
    EXPECT_EQ(prompter.chooseFile(nullptr, r), "film.avi");
    // Only the first two messages are fixed, so more may follow. The start message carries
    // extraParam as its lParam.
    ASSERT_GE(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, WM_INITDIALOG);
    EXPECT_EQ(g_seen[0].lParam, 42);
    EXPECT_EQ(g_seen[1].wParam, makeCommand(IDHELP, 0));
}
