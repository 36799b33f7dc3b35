#include "frontend/Dialog.h"
#include "platform/dialogs/MemoryToolkit.h"
#include "platform/resources/Resources.h"
#include "player/LocalizedString.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dialogs;

namespace
{
const char* const BASE_TEMPLATE = R"(<interface>
  <object class="GtkWindow" id="9001">
    <property name="title">Base</property>
    <child>
      <object class="GtkBox">
        <property name="visible">True</property>
        <child>
          <object class="GtkMenuBar">
            <property name="visible">True</property>
            <child>
              <object class="GtkMenuItem">
                <property name="visible">True</property>
                <property name="label">View</property>
                <child type="submenu">
                  <object class="GtkMenu">
                    <child>
                      <object class="GtkCheckMenuItem" id="300">
                        <property name="visible">True</property>
                        <property name="label">Grid</property>
                      </object>
                    </child>
                  </object>
                </child>
              </object>
            </child>
          </object>
        </child>
        <child><object class="GtkEntry" id="11"><property name="visible">True</property></object></child>
        <child><object class="GtkComboBoxText" id="40"><property name="visible">True</property></object></child>
        <child><object class="GtkCheckButton" id="12"><property name="visible">True</property></object></child>
        <child><object class="GtkButton" id="1"><property name="visible">True</property></object></child>
        <child><object class="GtkButton" id="2"><property name="visible">True</property></object></child>
        <child><object class="GtkButton" id="3"><property name="visible">True</property></object></child>
        <child><object class="GtkButton" id="6"><property name="visible">True</property></object></child>
        <child><object class="GtkButton" id="7"><property name="visible">True</property></object></child>
        <child><object class="GtkButton" id="8"><property name="visible">True</property></object></child>
      </object>
    </child>
  </object>
</interface>)";

struct DialogFixture : ::testing::Test
{
    void SetUp() override
    {
        g_language = LANGUAGE_ENGLISH;
        resources::add("DIALOG", 9001, reinterpret_cast<const uint8_t*>(BASE_TEMPLATE), std::strlen(BASE_TEMPLATE));
        resources::add("DIALOG", 9002, reinterpret_cast<const uint8_t*>("<interface/>"), 12);
    }
    MemoryToolkit toolkit;
};

// Records the commands it is given and what the base made of them.
class RecordingDialog : public Dialog
{
public:
    using Dialog::Dialog;
    bool onCommand(uint16_t id, uint16_t code) override
    {
        const bool handled = Dialog::onCommand(id, code);
        commands.push_back({id, handled});
        return handled;
    }
    std::vector<std::pair<int, bool>> commands;
};
}

TEST_F(DialogFixture, TheBaseEndsOnTheStandardButtonsAndTheCloseBox)
{
    struct Case
    {
        std::function<void(MemoryDialogHost&)> act;
        int result;
    } cases[] = {
        {[](MemoryDialogHost& h) { h.click(1); }, 0},
        {[](MemoryDialogHost& h) { h.pressEscape(); }, 2},
        {[](MemoryDialogHost& h) { h.click(3); }, 3},
        {[](MemoryDialogHost& h) { h.click(6); }, 6},
        {[](MemoryDialogHost& h) { h.click(7); }, 7},
        {[](MemoryDialogHost& h) { h.close(); }, -1},
        {[](MemoryDialogHost& h) { h.pressEnter(); }, 0},  // no default named: IDOK
    };
    RecordingDialog dialog(9001, &toolkit);
    for (const Case& c : cases)
    {
        toolkit.onRun(9001, c.act);
        EXPECT_EQ(dialog.doModal(nullptr), c.result);
        EXPECT_EQ(dialog.window, nullptr) << "the window is valid only while the dialog runs";
    }

    // Another id is not handled and the dialog goes on until it is closed.
    toolkit.onRun(9001, [&](MemoryDialogHost& h) {
        h.click(8);
        EXPECT_TRUE(h.isRunning());
    });
    dialog.commands.clear();
    EXPECT_EQ(dialog.doModal(nullptr), -1);
    EXPECT_EQ(dialog.commands, (std::vector<std::pair<int, bool>>{{8, false}}));
}

TEST_F(DialogFixture, WithoutATemplateTheDialogCannotRun)
{
    Dialog missing(9999, &toolkit);
    EXPECT_FALSE(missing.dialogTemplate.has_value());
    EXPECT_EQ(missing.doModal(nullptr), -1);
    Dialog unreadable(9002, &toolkit);
    EXPECT_EQ(unreadable.doModal(nullptr), -1);
    EXPECT_TRUE(toolkit.built.empty());
}

TEST_F(DialogFixture, MessagesBeforeInitialisationReachNoObject)
{
    std::string error;
    std::unique_ptr<DialogHost> host = toolkit.createHost(BASE_TEMPLATE, nullptr, &error);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(Dialog::staticDialogProc(host.get(), WM_COMMAND, makeCommand(IDOK, BN_CLICKED), 0), 0);
    EXPECT_EQ(Dialog::staticDialogProc(host.get(), WM_SYSCOMMAND, SC_CLOSE, 0), 0);
}

TEST_F(DialogFixture, ControlOperationsActOnTheRunningDialog)
{
    Dialog dialog(9001, &toolkit);
    toolkit.onRun(9001, [&](MemoryDialogHost& h) {
        EXPECT_EQ(dialog.window, &h);
        EXPECT_EQ(dialog.getComboSelection(40), 0) << "an empty list reads as its first item";
        EXPECT_EQ(dialog.getComboCount(40), 0);
        dialog.addComboString(40, "a");
        dialog.addComboString(40, "b");
        dialog.setComboSelection(40, 1);
        EXPECT_EQ(dialog.getComboSelection(40), 1);
        EXPECT_EQ(dialog.getComboItemText(40, 0), "a");
        dialog.clearCombo(40);
        EXPECT_EQ(dialog.getComboCount(40), 0);

        const std::pair<const char*, uint32_t> numbers[] = {
            {"42", 42}, {" 7 ", 7}, {"4294967295", 4294967295u}, {"4294967296", 0},
            {"-1", 0},  {"12abc", 0}, {"", 0}, {"1.5", 0},
        };
        for (const auto& [text, value] : numbers)
        {
            dialog.setItemText(11, text);
            EXPECT_EQ(dialog.getItemInt(11), value) << text;
        }
        dialog.setItemInt(11, 1234);
        EXPECT_EQ(dialog.getItemText(11), "1234");

        dialog.setItemChecked(12, true);
        EXPECT_TRUE(dialog.isItemChecked(12));
        dialog.enableItem(12, false);
        EXPECT_FALSE(dialog.isItemEnabled(12));
        dialog.showItem(12, false);
        EXPECT_FALSE(h.isItemVisible(12));

        dialog.setMenuItemState(true, 300);
        EXPECT_TRUE(h.isItemChecked(300));
        dialog.setMenuItemState(false, 12);  // not a menu item
        EXPECT_TRUE(h.isItemChecked(12));
        dialog.setText("Other");
        EXPECT_EQ(h.caption(), "Other");
        dialog.end(4);
    });
    EXPECT_EQ(dialog.doModal(nullptr), 4);

    // Outside the dialog nothing happens and everything reads empty.
    dialog.setItemText(11, "x");
    EXPECT_EQ(dialog.getItemText(11), "");
    EXPECT_EQ(dialog.getComboSelection(40), 0);
    EXPECT_FALSE(dialog.isItemChecked(12));
}
