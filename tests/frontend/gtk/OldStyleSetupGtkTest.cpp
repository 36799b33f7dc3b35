/*
 * Checks the old-style setup dialog on real GTK widgets, in two ways. The template test builds the
 * same template text once as GTK widgets and once as a memory host, and holds both to one table of
 * controls. The behaviour test runs the dialog itself through a subclass that logs a command
 * before passing it on and starts a script after the first draw. The script plays program and user
 * by turns inside the modal run, so what it leaves in the logs and the display settings is
 * compared after run returns.
 */
#include "../OldStyleSetupSupport.h"
#include "GtkTestSupport.h"
#include "frontend/OldStyleSetupDialog.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/GtkDialogHost.h"
#include "platform/dialogs/GtkToolkit.h"
#include "platform/dialogs/MemoryDialogHost.h"
#include "player/LocalizedString.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

using namespace dialogs;
using D = OldStyleSetupDialog;

namespace
{
using Commands = std::vector<std::pair<int, int>>;

// The old-style dialog that records its commands and hands the running dialog to a script once drawn.
class RecordingOldStyle : public OldStyleSetupDialog
{
public:
    using OldStyleSetupDialog::OldStyleSetupDialog;
    bool onInitDialog() override
    {
        const bool result = OldStyleSetupDialog::onInitDialog();
        // An unset script is skipped, since calling an empty std::function would throw.
        if (script)
            afterFirstDraw(window, script);
        return result;
    }
    bool onCommand(uint16_t id, uint16_t code) override
    {
        // Logged before the base class acts, so commands stand in the order they arrive even if
        // handling one leads to another.
        commands.emplace_back(id, code);
        return OldStyleSetupDialog::onCommand(id, code);
    }
    std::function<void(GtkDialogHost&)> script;
    Commands commands;
};

struct OldStyleGtkFixture : OldStyleFixture
{
    void SetUp() override
    {
        OldStyleFixture::SetUp();
        // 800 x 600 comes with two rates and the resolution list counts both, which gives the 4
        // entries the test expects.
        setModes(0, {{640, 480, 60}, {800, 600, 60}, {800, 600, 75}, {1024, 768, 60}}, "DP-1");
        // This adapter lacks 1024 x 768, so a change to it cannot keep the size chosen on the
        // first one.
        setModes(1, {{800, 600, 60}, {1280, 1024, 60}, {1920, 1080, 60}}, "DP-2");
    }

    GtkToolkit gtk;
};

struct Expected
{
    int id;
    ControlKind kind;
    const char* text;
};
}

TEST(OldStyleTemplateGtk, SetupBuildsWithEveryControlOfItsKind)
{
    const std::vector<Expected> controls = {
        {103, ControlKind::ComboBox, ""},
        {104, ControlKind::CheckBox, "Windowed"},
        {106, ControlKind::GroupBox, "Resolution"},
        {107, ControlKind::Static, "Resolution"},
        {108, ControlKind::ComboBox, ""},
        {109, ControlKind::Static, "Width"},
        {110, ControlKind::Edit, ""},
        {111, ControlKind::Static, "Height"},
        {112, ControlKind::Edit, ""},
        {118, ControlKind::Static, "Rate"},
        {119, ControlKind::ComboBox, ""},
        {113, ControlKind::GroupBox, "Format"},
        {114, ControlKind::ComboBox, ""},
        {277, ControlKind::ComboBox, ""},
        {180, ControlKind::ComboBox, ""},
        {117, ControlKind::CheckBox, "Reference Rasterizer"},
        {276, ControlKind::CheckBox, "Force Software Vertexprocessing"},
        {310, ControlKind::Edit, ""},
        {1073, ControlKind::CheckBox, "Pure Device"},
        {1074, ControlKind::CheckBox, "No Sound"},
        {1084, ControlKind::CheckBox, "Stereo"},
        {1099, ControlKind::CheckBox, "No Dynamic Depth"},
        {1111, ControlKind::CheckBox, "FFP"},
        {120, ControlKind::Static, "Texture"},
        {121, ControlKind::ComboBox, ""},
        {122, ControlKind::Static, "Render Target"},
        {123, ControlKind::ComboBox, ""},
        {275, ControlKind::ComboBox, ""},
        {124, ControlKind::Static, "DnS Buffer"},
        {125, ControlKind::ComboBox, ""},
        {126, ControlKind::Static, "Sar-Archive"},
        {127, ControlKind::ComboBox, ""},
        {149, ControlKind::Static, "Scriptfile"},
        {170, ControlKind::ComboBox, ""},
        {128, ControlKind::Static, "Video Output"},
        {129, ControlKind::ComboBox, ""},
        {100, ControlKind::PushButton, "&Start"},
        {101, ControlKind::PushButton, "E&xit"},
    };
    // One table serves both lookups, so the texts have to be the same for German and for English.
    for (uint16_t language : {LANGUAGE_GERMAN, LANGUAGE_ENGLISH})
    {
        const std::optional<std::string_view> text = findTemplate(D::TEMPLATE, language);
        ASSERT_TRUE(text.has_value());
        std::string error;
        auto host = GtkDialogHost::create(*text, nullptr, &error);
        ASSERT_NE(host, nullptr) << error;
        TemplateDescription description;
        ASSERT_TRUE(description.parse(*text, &error)) << error;
        // Built from the parsed form of the same text, so a difference between the two hosts lies
        // in how they build, not in their input.
        MemoryDialogHost memory(description, nullptr, {});
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(host->window())), "Oqr Duskwheel 3D Setup");
        EXPECT_EQ(memory.caption(), "Oqr Duskwheel 3D Setup");
        for (const Expected& c : controls)
            for (const DialogHost* h : {static_cast<DialogHost*>(host.get()), static_cast<DialogHost*>(&memory)})
            {
                EXPECT_EQ(h->itemKind(c.id), c.kind) << c.id;
                EXPECT_EQ(h->itemText(c.id), c.text) << c.id;
                EXPECT_TRUE(h->isItemVisible(c.id)) << c.id;
                EXPECT_TRUE(h->isItemEnabled(c.id)) << c.id;
            }
        // The script list is the one the user can type into.
        for (int id : {103, 108, 119, 114, 277, 180, 121, 123, 275, 125, 127, 129, 170})
            EXPECT_EQ(gtk_combo_box_get_has_entry(GTK_COMBO_BOX(host->item(id))), id == 170) << id;
        // These labels are missing from the id table above, so they are searched by text in the
        // parsed description, which shows only that they exist.
        std::vector<std::string> texts;
        for (const TemplateControl& c : description.controls)
            texts.push_back(c.text);
        for (const char* label : {"Adapter", "Display", "Backbuffer", "Multisampling", "Break at Memory Alloc",
                                  "Depth Target", "Debugging", "Enumerations", "Input/Output"})
            EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << label;
    }
}

TEST_F(OldStyleGtkFixture, ProgramMadeChangesSendNothingAndAUserSelectionSendsOneSelEndOk)
{
    RecordingOldStyle dialog(display.get(), &gtk, D::TEMPLATE, &project, &prompter);
    Commands byProgram, byUser;
    dialog.script = [&](GtkDialogHost& h) {
        // Opening filled every list and set every control.
        byProgram = dialog.commands;
        EXPECT_EQ(h.comboCount(D::ID_RESOLUTION), 4);
        EXPECT_EQ(h.itemText(D::ID_RESOLUTION), "1024 x 768");
        EXPECT_EQ(h.itemText(D::ID_SCRIPT), "scene.scr");
        dialog.setItemChecked(D::ID_WINDOWED, true);
        dialog.setItemChecked(D::ID_STEREO, true);
        dialog.setItemText(D::ID_WIDTH, "100");
        dialog.setItemText(D::ID_SCRIPT, "other.scr");
        // The selection goes to 1 and back to 0, so the user's Down key later moves from the first
        // adapter to the second.
        dialog.setComboSelection(D::ID_ADAPTER, 1);
        dialog.setComboSelection(D::ID_ADAPTER, 0);
        dialog.onAdapterChanged();
        dialog.updateItemStates();
        // Lets signals still queued arrive before the log is copied.
        pumpEvents();
        // The log has not been cleared since opening, so earlier entries would appear twice here;
        // the test expects none at all.
        byProgram.insert(byProgram.end(), dialog.commands.begin(), dialog.commands.end());

        // The user picks the second adapter with the keyboard.
        dialog.commands.clear();
        gtk_widget_grab_focus(h.item(D::ID_ADAPTER));
        sendKey(h.item(D::ID_ADAPTER), GDK_KEY_Down);
        // Copied before Return is sent, because Start would add its own command to the log.
        byUser = dialog.commands;
        EXPECT_EQ(h.comboSelection(D::ID_ADAPTER), 1);
        EXPECT_EQ(items(h, D::ID_RESOLUTION), (std::vector<std::string>{"800 x 600", "1280 x 1024", "1920 x 1080"}));
        EXPECT_EQ(items(h, D::ID_RATE), std::vector<std::string>{"default"});
        sendKey(h.item(D::ID_ADAPTER), GDK_KEY_Return);
    };
    EXPECT_TRUE(dialog.run(nullptr)) << "Enter presses Start";
    EXPECT_EQ(byProgram, Commands{});
    EXPECT_EQ(std::count(byUser.begin(), byUser.end(), std::pair<int, int>{D::ID_ADAPTER, CBN_SELENDOK}), 1);
    // Fixes the order as well: the change notice comes first, then the end of the selection.
    EXPECT_EQ(byUser, (Commands{{D::ID_ADAPTER, CBN_SELCHANGE}, {D::ID_ADAPTER, CBN_SELENDOK}}));
    EXPECT_EQ(display->settings->adapterIndex, 1);
    // 1024 x 768 is 786432 pixels; 800 x 600 is 306432 away and 1280 x 1024 is 524288 away, so the
    // smaller size wins.
    EXPECT_EQ(display->settings->fullscreenWidth, 800) << "the nearest to 1024 x 768 in pixel count";
    EXPECT_EQ(viewableWindowCount(), 0);
}
