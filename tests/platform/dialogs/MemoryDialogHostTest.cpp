/*
 * Checks the in-memory dialog host against the behaviour expected of GTK, from parsing a template
 * to the result of a run. Some tests read and change a host that is never run; others give it a
 * script that acts as the user between the start message and the end, while a recorder or a small
 * procedure receives the messages. Template lookup by language and the toolkit that hands scripts
 * to the dialogs it creates are covered too.
 */
#include "DialogTestTemplate.h"
#include "RecordingProc.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/MemoryDialogHost.h"
#include "platform/dialogs/MemoryToolkit.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

#include <memory>

using namespace dialogs;

TEST(MemoryDialogHost, ReadsTheTemplateAsGtkBuildsIt)
{
    auto host = buildMemoryHost();
    EXPECT_EQ(host->dialogId(), 500);
    EXPECT_EQ(host->caption(), "Test & dialog");
    for (const TestControl& c : TEST_CONTROLS)
        EXPECT_EQ(host->itemKind(c.id), c.kind) << c.id;
    EXPECT_EQ(host->itemKind(999), ControlKind::NoControl);

    // The template's underscore comes back as an ampersand where underlines are in use. Frame 20
    // has a literal ampersand in its label, which comes back doubled so that it is not taken for a
    // mnemonic.
    EXPECT_EQ(host->itemText(10), "&Name:");
    EXPECT_EQ(host->itemText(11), "first");
    EXPECT_EQ(host->itemText(12), "&Loud");
    EXPECT_EQ(host->itemText(20), "Mode && more");
    EXPECT_EQ(host->itemText(21), "one");
    EXPECT_EQ(host->itemText(1), "&OK");

    // Hidden with their frame; GtkBuilder widgets start hidden, the window does not count.
    for (int id : {31, 32, 30})
        EXPECT_FALSE(host->isItemVisible(id)) << id;
    for (int id : {10, 11, 12, 20, 21, 40, 50, 1})
        EXPECT_TRUE(host->isItemVisible(id)) << id;
    EXPECT_FALSE(host->isItemEnabled(60));
    EXPECT_TRUE(host->isItemEnabled(1));

    // Radio groups: the member named active, else the one the others join.
    EXPECT_TRUE(host->isItemChecked(12));
    // 23 names 22 as its group and 22 names 21, so the three form one group, and the active 22 is
    // its checked member.
    EXPECT_FALSE(host->isItemChecked(21));
    EXPECT_TRUE(host->isItemChecked(22));
    EXPECT_FALSE(host->isItemChecked(23));
    EXPECT_TRUE(host->isItemChecked(31));
    EXPECT_FALSE(host->isItemChecked(32));

    EXPECT_EQ(host->comboCount(40), 3);
    EXPECT_EQ(host->comboSelection(40), 1);
    EXPECT_EQ(host->itemText(40), "beta");
    EXPECT_EQ(host->comboItemText(40, 2), "gamma");
    EXPECT_EQ(host->comboCount(41), 1);
    // Without an active property nothing is selected, and the entry starts empty although the list
    // has an item.
    EXPECT_EQ(host->comboSelection(41), -1);
    EXPECT_EQ(host->itemText(41), "");
    EXPECT_EQ(host->sliderPos(50), 40);
}

TEST(MemoryDialogHost, TemplatesThatAreNotDialogsAreRefused)
{
    // Refused are text that is not complete XML, a top object that is no window, and an id that is
    // absent, empty, mixes a leading digit with letters, contains a hyphen, starts with a zero or
    // is as large as 70000.
    const char* bad[] = {
        "",
        "<interface><object class=\"GtkWindow\" id=\"7\">",
        "<interface><object class=\"GtkWindow\" id=\"7even\"/></interface>",
        "<interface><object class=\"GtkWindow\" id=\"se-ven\"/></interface>",
        "<interface><object class=\"GtkWindow\" id=\"\"/></interface>",
        "<interface><object class=\"GtkWindow\"/></interface>",
        "<interface><object class=\"GtkWindow\" id=\"0120\"/></interface>",
        "<interface><object class=\"GtkWindow\" id=\"70000\"/></interface>",
        "<interface><object class=\"GtkBox\" id=\"7\"/></interface>",
        "not xml at all",
    };
    for (const char* text : bad)
    {
        // Fresh in each round, so an error text left by the previous case cannot satisfy the
        // check.
        TemplateDescription d;
        std::string error;
        EXPECT_FALSE(d.parse(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(MemoryDialogHost, TemplatesAreFoundByLanguageThenLanguageNeutral)
{
    static const uint8_t german[] = "german", neutral[] = "neutral", other[] = "other";
    // The lengths leave out the terminating zero, so the text found equals the word exactly.
    // Nothing here removes an entry again, so a new test should use an id of its own.
    resources::add("DIALOG1031", 7001, german, 6);
    resources::add("DIALOG", 7001, neutral, 7);
    resources::add("DIALOG", 7002, other, 5);
    EXPECT_EQ(findTemplate(7001, 1031), "german");
    // There is no entry under DIALOG1033, so the lookup falls back to the plain DIALOG type; 7002
    // takes the same way from 1031.
    EXPECT_EQ(findTemplate(7001, 1033), "neutral");
    EXPECT_EQ(findTemplate(7002, 1031), "other");
    EXPECT_FALSE(findTemplate(7003, 1033).has_value());
}

TEST(MemoryDialogHost, TemplatesMayBeNamedByAString)
{
    // An id of digits alone parses to a number, anything else accepted here to a name; text()
    // gives back the spelling in the template either way.
    struct Case
    {
        const char* id;
        TemplateName name;
        bool isNumber;
    } cases[] = {{"SETUP", "SETUP", false}, {"seven", "seven", false}, {"_A1", "_A1", false}, {"120", 120, true}};
    for (const Case& c : cases)
    {
        const std::string text = std::string("<interface><object class=\"GtkWindow\" id=\"") + c.id +
                                 "\"><property name=\"title\">T</property></object></interface>";
        TemplateDescription d;
        std::string error;
        ASSERT_TRUE(d.parse(text, &error)) << c.id << ": " << error;
        EXPECT_EQ(d.id, c.name) << c.id;
        EXPECT_EQ(d.id.text(), c.id);
        EXPECT_EQ(d.id.isNumber(), c.isNumber) << c.id;
    }
    EXPECT_NE(TemplateName("120"), TemplateName(121));
    // Parsing id="120" gives the number 120, but constructing from the string "120" gives a name,
    // whose number reads as 0.
    EXPECT_EQ(TemplateName("120").number(), 0) << "a name that looks like a number stays a name";

    // Found by name, in a language or language-neutral, the name without regard to case.
    static const uint8_t german[] = "german", neutral[] = "neutral";
    resources::add("DIALOG1031", "NAMED", german, 6);
    resources::add("DIALOG", "NAMED", neutral, 7);
    EXPECT_EQ(findTemplate("NAMED", 1031), "german");
    EXPECT_EQ(findTemplate("named", 1033), "neutral");
    EXPECT_FALSE(findTemplate("NAMED2", 1033).has_value());
    // A default-constructed name finds nothing.
    EXPECT_FALSE(findTemplate(TemplateName(), 1033).has_value());

    // The in-memory toolkit runs and records named dialogs as numbered ones.
    MemoryToolkit toolkit;
    int ran = 0;
    // The script is registered under the name before the host is created. Its end(4) becomes the
    // result of runDialog, as the procedure itself does nothing.
    toolkit.onRun("seven", [&](MemoryDialogHost& h) {
        ++ran;
        EXPECT_EQ(h.dialogId(), TemplateName("seven"));
        h.end(4);
    });
    std::string error;
    auto host = toolkit.createHost("<interface><object class=\"GtkWindow\" id=\"seven\"/></interface>", nullptr, &error);
    ASSERT_NE(host, nullptr) << error;
    EXPECT_EQ(host->runDialog([](DialogHost*, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; }, 0), 4);
    EXPECT_EQ(ran, 1);
    // Creating the host is what the toolkit records here, by the id parsed from the template.
    EXPECT_EQ(toolkit.built, std::vector<TemplateName>{"seven"});
}

TEST(MemoryDialogHost, ChangesTheProgramMakesSendNothing)
{
    RecordingProc recorder;
    auto host = buildMemoryHost([](MemoryDialogHost& h) {
        // The script runs after the start message, so anything these changes sent would be in the
        // recording. The click on OK is the one command expected, and it ends the dialog with 1.
        makeProgramChanges(h);
        h.click(1);
    });
    EXPECT_EQ(recorder.run(*host), 1);
    EXPECT_EQ(recorder.messages.front().message, WM_INITDIALOG);
    EXPECT_EQ(recorder.commands(), (Commands{{1, BN_CLICKED}}));
}

TEST(MemoryDialogHost, WhatTheUserDoesSendsWhatGtkSends)
{
    // One user action, whether the host lets it happen, and the commands it must send. The last
    // two are separate: choosing the item already selected succeeds but sends nothing.
    struct Step
    {
        std::function<bool(MemoryDialogHost&)> act;
        bool acted;
        Commands sent;
    };
    // The steps share one dialog, so their order matters: the second select(40, 2) is silent
    // because the first already chose gamma. Clicking the checked radio button 23 again still
    // sends a click. Index 3 is refused because 40 holds three items, and typing into 41 sends the
    // combo box's own edit message instead of EN_CHANGE.
    const std::vector<Step> steps = {
        {[](MemoryDialogHost& h) { return h.click(12); }, true, {{12, BN_CLICKED}}},
        {[](MemoryDialogHost& h) { return h.click(23); }, true, {{23, BN_CLICKED}}},
        {[](MemoryDialogHost& h) { return h.click(23); }, true, {{23, BN_CLICKED}}},
        {[](MemoryDialogHost& h) { return h.select(40, 2); }, true, {{40, CBN_SELCHANGE}, {40, CBN_SELENDOK}}},
        {[](MemoryDialogHost& h) { return h.select(40, 2); }, true, {}},
        {[](MemoryDialogHost& h) { return h.select(40, 3); }, false, {}},
        {[](MemoryDialogHost& h) { return h.type(11, "x"); }, true, {{11, EN_CHANGE}}},
        {[](MemoryDialogHost& h) { return h.type(41, "y"); }, true, {{41, CBN_EDITCHANGE}}},
        {[](MemoryDialogHost& h) { return h.click(60); }, false, {}},  // disabled
        {[](MemoryDialogHost& h) { return h.click(31); }, false, {}},  // hidden
        {[](MemoryDialogHost& h) { return h.click(10); }, false, {}},  // a label
        {[](MemoryDialogHost& h) { h.pressEscape(); return true; }, true, {{IDCANCEL, BN_CLICKED}}},
    };
    RecordingProc recorder;
    auto host = buildMemoryHost([&](MemoryDialogHost& h) {
        for (size_t i = 0; i < steps.size(); ++i)
        {
            // Drops the start message and what earlier steps sent, so each comparison sees its own
            // step alone.
            recorder.clear();
            EXPECT_EQ(steps[i].act(h), steps[i].acted) << "step " << i;
            EXPECT_EQ(recorder.commands(), steps[i].sent) << "step " << i;
        }
        // State left by the steps: 12 began checked and was clicked once, 23 took the check from
        // 22, and typing left 41 without a selection.
        EXPECT_FALSE(h.isItemChecked(12));
        EXPECT_TRUE(h.isItemChecked(23));
        EXPECT_FALSE(h.isItemChecked(22));
        EXPECT_EQ(h.itemText(40), "gamma");
        EXPECT_EQ(h.comboSelection(41), -1);
        h.pressEnter();  // the default button, IDOK, ends it
    });
    EXPECT_EQ(recorder.run(*host), 1);
    // The script ended the dialog, so even the visible, enabled OK button refuses the click.
    EXPECT_FALSE(host->click(1)) << "nothing happens after the end";
}

TEST(MemoryDialogHost, RadioGroupsAlwaysKeepOneChecked)
{
    auto host = buildMemoryHost();
    // No run is needed: the host answers and changes from the moment it is built.
    host->setItemChecked(22, false);
    EXPECT_TRUE(host->isItemChecked(22)) << "the checked member cannot be unchecked alone";
    host->setItemChecked(21, true);
    EXPECT_TRUE(host->isItemChecked(21));
    EXPECT_FALSE(host->isItemChecked(22));
    EXPECT_FALSE(host->isItemChecked(23));
    EXPECT_TRUE(host->isItemChecked(31)) << "another group is left alone";
}

TEST(MemoryDialogHost, ComboBoxesSlidersAndTextsBehaveAsInGtk)
{
    auto host = buildMemoryHost();
    host->setComboSelection(40, 7);
    EXPECT_EQ(host->comboSelection(40), -1) << "out of range clears";
    EXPECT_EQ(host->itemText(40), "");
    // The three items of the template hold indexes 0 to 2, so the new one gets 3, which is also
    // what setting its text selects.
    EXPECT_EQ(host->addComboString(40, "delta"), 3);
    host->setItemText(40, "delta");
    EXPECT_EQ(host->comboSelection(40), 3) << "a drop-down list selects the item with the text";
    EXPECT_EQ(host->comboItemText(40, 4), "");
    EXPECT_EQ(host->comboItemText(40, -1), "");
    host->clearCombo(40);
    EXPECT_EQ(host->comboCount(40), 0);
    EXPECT_EQ(host->comboSelection(40), -1);

    host->setComboSelection(41, 0);
    EXPECT_EQ(host->itemText(41), "scene.scr");
    // The text is the same as item 0, yet the selection still goes: in a box with an entry, text
    // set by the program is not looked up in the list.
    host->setItemText(41, "scene.scr");
    EXPECT_EQ(host->comboSelection(41), -1) << "typing into an editable combo box drops the selection";

    host->setSliderRange(50, 10, 20);
    // The position was 40 and is cut to the new upper end, 20; asking for 5 below then gives the
    // lower end, 10.
    EXPECT_EQ(host->sliderPos(50), 20);
    host->setSliderPos(50, 5);
    EXPECT_EQ(host->sliderPos(50), 10);

    host->setItemText(20, "&Frame && more");
    // The single ampersand is dropped, while the doubled one stands for a literal character and is
    // doubled again when read.
    EXPECT_EQ(host->itemText(20), "Frame && more") << "a frame has no mnemonic";
    host->setItemText(1, "Gr\xF6\xDF" "e");
    EXPECT_EQ(host->itemText(1), "Gr\xC3\xB6\xC3\x9F" "e");
    host->setCaption("Neu");
    EXPECT_EQ(host->caption(), "Neu");

    // Operations on what is not there, or of another kind, do nothing.
    host->setItemText(999, "x");
    // 12 is a check box, so the string goes nowhere. Questions put to a control of the wrong kind
    // get neutral answers: 0, -1, false or empty text.
    host->addComboString(12, "x");
    EXPECT_EQ(host->itemText(999), "");
    EXPECT_EQ(host->comboCount(12), 0);
    EXPECT_EQ(host->comboSelection(12), -1);
    EXPECT_EQ(host->sliderPos(40), 0);
    EXPECT_FALSE(host->isItemChecked(40));
}

TEST(MemoryDialogHost, ADialogLeftOpenIsClosedAndOneEndedAtItsStartNeverRuns)
{
    RecordingProc closes;
    auto host = buildMemoryHost();
    // No script ends the dialog, so after the start message the host sends the close command
    // itself, and the run gives -1.
    EXPECT_EQ(closes.run(*host), -1);
    ASSERT_EQ(closes.messages.size(), 2u);
    EXPECT_EQ(closes.messages[1].message, WM_SYSCOMMAND);
    EXPECT_EQ(closes.messages[1].wParam, SC_CLOSE);

    // A procedure that ignores the close box still gets -1.
    auto ignoring = buildMemoryHost();
    auto ignore = [](DialogHost*, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; };
    EXPECT_EQ(ignoring->runDialog(ignore, 0), -1);

    bool scripted = false;
    RecordingProc early;
    // Ending during the start message is enough to skip both the script and showing the window,
    // and 5 is still returned.
    early.onInit = [](DialogHost& h) { h.end(5); };
    auto ended = buildMemoryHost([&](MemoryDialogHost&) { scripted = true; });
    EXPECT_EQ(early.run(*ended), 5);
    EXPECT_FALSE(scripted);
    EXPECT_FALSE(ended->isShown());
}

TEST(MemoryToolkit, RunsEachDialogsScriptsInTurn)
{
    MemoryToolkit toolkit;
    std::vector<int> order;
    // Two scripts are queued for the same id; each run of a dialog with that id uses up the next
    // one.
    toolkit.onRun(500, [&](MemoryDialogHost& h) {
        order.push_back(1);
        h.click(1);
    });
    toolkit.onRun(500, [&](MemoryDialogHost& h) {
        order.push_back(2);
        h.close();
    });
    std::string error;
    // The first run clicks OK and gives 1, the second closes the dialog and gives -1. The third
    // has no script left and is closed as one left open, also with -1.
    for (intptr_t expected : {1, -1, -1})
    {
        std::unique_ptr<DialogHost> host = toolkit.createHost(TEST_TEMPLATE, nullptr, &error);
        ASSERT_NE(host, nullptr);
        RecordingProc recorder;
        EXPECT_EQ(recorder.run(*host), expected);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(toolkit.built, (std::vector<TemplateName>{500, 500, 500}));
    // The root has no window in it, so no host is made, and the reason is written to error.
    EXPECT_EQ(toolkit.createHost("<interface/>", nullptr, &error), nullptr);
    EXPECT_FALSE(error.empty());
}
