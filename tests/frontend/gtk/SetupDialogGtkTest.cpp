/*
 * Runs the start dialog and the advanced setup dialog on GTK widgets and checks what keys, clicks
 * and list choices lead to. One template subclass wraps either dialog, logs its commands before
 * they are handled and starts a script once the window is drawn; the last test instead waits for
 * the windows, because the second dialog opens from within the run of the first. The fixture gives
 * the one renderer two displays with different modes. Results are read after run returns, when no
 * window may be left.
 */
#include "GtkTestSupport.h"
#include "../SetupTestSupport.h"
#include "frontend/DuskwheelAdvSetupDialog.h"
#include "frontend/DuskwheelSetup.h"
#include "player/ProjectSettings.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/GtkDialogHost.h"
#include "platform/dialogs/GtkToolkit.h"
#include "platform/dialogs/MemoryDialogHost.h"
#include "player/LocalizedString.h"
#include "render/Display.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace dialogs;
using Commands = std::vector<std::pair<int, int>>;

namespace
{
// A setup dialog that records its commands and hands the running dialog to a script once drawn.
template <class Base>
class Recording : public Base
{
public:
    Recording(Display* display, Toolkit* toolkit, uint16_t id, ProjectSettings* project)
        : Base(display, toolkit, id, project)
    {
    }
    bool onInitDialog() override
    {
        const bool result = Base::onInitDialog();
        // this-> is needed because Base depends on the template argument, and the plain name
        // window would not be looked up in it.
        if (script)
            afterFirstDraw(this->window, script);
        return result;
    }
    bool onCommand(uint16_t id, uint16_t code) override
    {
        // The log entry comes before handling, so the command that closes the dialog is kept too.
        commands.emplace_back(id, code);
        return Base::onCommand(id, code);
    }
    std::function<void(GtkDialogHost&)> script;
    Commands commands;
};

struct SetupGtkFixture : SetupFixtureBase
{
    void SetUp() override
    {
        SetupFixtureBase::SetUp();
        // Two displays of the one renderer.
        setModes(0, {{640, 480, 60}, {800, 600, 60}, {1024, 768, 60}});
        // The sizes are not sorted, and the list is expected to keep this order. 1024 x 768 is in
        // both displays, so it can stay selected when the display changes.
        setModes(1, {{800, 600, 60}, {1280, 1024, 60}, {1024, 768, 60}, {1920, 1080, 60}});
    }

    GtkToolkit toolkit;
};

struct Expected
{
    int id;
    ControlKind kind;
    const char* text;
    // The two radio buttons of template 123 are expected hidden yet enabled.
    bool visible;
};
}

TEST(SetupTemplatesGtk, BothTemplatesLoadInEitherLanguageWithEveryControl)
{
    const std::vector<std::pair<uint16_t, std::vector<Expected>>> templates = {
        {120,
         {{100, ControlKind::PushButton, "&Start", true},
          {1085, ControlKind::PushButton, "&Advanced Options", true},
          {101, ControlKind::PushButton, "E&xit", true}}},
        {123,
         {{1092, ControlKind::ComboBox, "", true},
          {1090, ControlKind::ComboBox, "", true},
          {100, ControlKind::PushButton, "&Start", true},
          {101, ControlKind::PushButton, "E&xit", true},
          {1060, ControlKind::RadioButton, "on", false},
          {1061, ControlKind::RadioButton, "off", false}}},
    };
    for (uint16_t language : {LANGUAGE_GERMAN, LANGUAGE_ENGLISH})
        for (const auto& [id, controls] : templates)
        {
            const std::optional<std::string_view> text = findTemplate(id, language);
            ASSERT_TRUE(text.has_value()) << id;
            std::string error;
            auto gtk = GtkDialogHost::create(*text, nullptr, &error);
            ASSERT_NE(gtk, nullptr) << error;
            TemplateDescription description;
            ASSERT_TRUE(description.parse(*text, &error)) << error;
            MemoryDialogHost memory(description, nullptr, {});
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(gtk->window())), "Amber Hollows");
            EXPECT_EQ(memory.caption(), "Amber Hollows");
            for (const Expected& c : controls)
                for (const DialogHost* host : {static_cast<DialogHost*>(gtk.get()), static_cast<DialogHost*>(&memory)})
                {
                    EXPECT_EQ(host->itemKind(c.id), c.kind) << id << ": " << c.id;
                    EXPECT_EQ(host->itemText(c.id), c.text) << id << ": " << c.id;
                    EXPECT_EQ(host->isItemVisible(c.id), c.visible) << id << ": " << c.id;
                    EXPECT_TRUE(host->isItemEnabled(c.id)) << id << ": " << c.id;
                }
            if (id == 123)
            {
                // These captions have no row in the table, so they are looked for by text in the
                // parsed controls.
                std::vector<std::string> texts;
                for (const TemplateControl& c : description.controls)
                    texts.push_back(c.text);
                for (const char* label : {"Video Adapter", "Resolution", "Advanced Options"})
                    EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << label;
            }
        }
}

TEST_F(SetupGtkFixture, ProgramMadeChangesSendNothingAndAUserSelectionSendsOneSelEndOk)
{
    using D = DuskwheelAdvSetupDialog;
    Recording<D> dialog(display.get(), &toolkit, D::TEMPLATE, &project);
    Commands byProgram, byUser;
    dialog.script = [&](GtkDialogHost& h) {
        // The dialog has filled and selected both lists and checked a radio button.
        byProgram = dialog.commands;
        dialog.setItemChecked(D::ID_AUDIO_ON, true);
        // Set last, so this choice is the one that has to reach the project: AudioActivated is
        // false at the end.
        dialog.setItemChecked(D::ID_AUDIO_OFF, true);
        dialog.setComboSelection(D::ID_ADAPTER, 1);
        // Back to the first display, so that the user's Down key has a second one to move to.
        dialog.setComboSelection(D::ID_ADAPTER, 0);
        dialog.onAdapterChanged();
        // Emptied first, so the next onAdapterChanged has to fill and select from nothing; 1024 x
        // 768 is expected again.
        dialog.clearCombo(D::ID_RESOLUTION);
        dialog.onAdapterChanged();
        pumpEvents();
        byProgram.insert(byProgram.end(), dialog.commands.begin(), dialog.commands.end());

        EXPECT_EQ(h.itemText(D::ID_RESOLUTION), "1024 x 768");
        // The user picks the second display with the keyboard.
        gtk_widget_grab_focus(h.item(D::ID_ADAPTER));
        sendKey(h.item(D::ID_ADAPTER), GDK_KEY_Down);
        // The log is not cleared before the key, so it equals the user's two commands only because
        // the program's changes added none.
        byUser = dialog.commands;
        EXPECT_EQ(h.comboSelection(D::ID_ADAPTER), 1);
        EXPECT_EQ(items(h, D::ID_RESOLUTION),
                  (std::vector<std::string>{"800 x 600", "1280 x 1024", "1024 x 768", "1920 x 1080"}));
        EXPECT_EQ(h.itemText(D::ID_RESOLUTION), "1024 x 768");
        sendKey(h.item(D::ID_ADAPTER), GDK_KEY_Return);
    };
    EXPECT_TRUE(dialog.run(nullptr)) << "Enter presses Start";
    EXPECT_EQ(byProgram, Commands{});
    EXPECT_EQ(std::count(byUser.begin(), byUser.end(), std::pair<int, int>{D::ID_ADAPTER, CBN_SELENDOK}), 1);
    EXPECT_EQ(byUser, (Commands{{D::ID_ADAPTER, CBN_SELCHANGE}, {D::ID_ADAPTER, CBN_SELENDOK}}));
    EXPECT_EQ(display->settings->adapterIndex, 1);
    EXPECT_FALSE(project.AudioActivated);
    EXPECT_EQ(viewableWindowCount(), 0);
}

TEST_F(SetupGtkFixture, EnterStartsEscapeReachesTheDialogAndTheCloseBoxEnds)
{
    using D = DuskwheelAdvSetupDialog;
    // One run: the template id chooses the dialog class, act plays the user, and commands is the
    // whole log expected.
    struct Case
    {
        uint16_t templateId;
        std::function<void(GtkDialogHost&)> act;
        bool result;
        Commands commands;
    };
    // Sent to the window and not to a control, so the dialog's default handling of Return is what
    // presses Start.
    const auto enter = [](GtkDialogHost& h) { sendKey(h.window(), GDK_KEY_Return); };
    // Escape only produces IDCANCEL and leaves the dialog running; the close request then ends it,
    // with run giving false and no further command in the log.
    const auto escapeThenClose = [](GtkDialogHost& h) {
        sendKey(h.window(), GDK_KEY_Escape);
        EXPECT_TRUE(h.isRunning()) << "no one ends the dialog on IDCANCEL";
        gtk_window_close(GTK_WINDOW(h.window()));
    };
    const std::vector<Case> cases = {
        {DuskwheelSetup::TEMPLATE, enter, true, {{DuskwheelSetup::ID_START, BN_CLICKED}}},
        {DuskwheelSetup::TEMPLATE, escapeThenClose, false, {{IDCANCEL, BN_CLICKED}}},
        {D::TEMPLATE, enter, true, {{D::ID_START, BN_CLICKED}}},
        {D::TEMPLATE, escapeThenClose, false, {{IDCANCEL, BN_CLICKED}}},
    };
    for (const Case& c : cases)
    {
        bool result;
        Commands commands;
        // The two recordings are different types, so each branch makes its own and copies the log
        // before it goes out of scope.
        if (c.templateId == D::TEMPLATE)
        {
            Recording<D> dialog(display.get(), &toolkit, D::TEMPLATE, &project);
            dialog.script = c.act;
            result = dialog.run(nullptr);
            commands = dialog.commands;
        }
        else
        {
            Recording<DuskwheelSetup> dialog(display.get(), &toolkit, DuskwheelSetup::TEMPLATE, &project);
            dialog.script = c.act;
            result = dialog.run(nullptr);
            commands = dialog.commands;
        }
        EXPECT_EQ(result, c.result) << c.templateId;
        EXPECT_EQ(commands, c.commands) << c.templateId;
        EXPECT_EQ(viewableWindowCount(), 0);
    }
}

TEST_F(SetupGtkFixture, TheStartDialogIsGoneBeforeTheAdvancedOneShowsAndNoneIsLeft)
{
    // -1 cannot be a count, so it shows that the second callback never ran.
    int shownWithAdvanced = -1;
    // Both waits are set up before run blocks. Each names a control found in one template only:
    // 1085 in the start dialog, 1092 in the advanced one.
    whenShown("1085", [](GtkWidget* window) { gtk_button_clicked(GTK_BUTTON(findControl(window, "1085"))); });
    whenShown("1092", [&](GtkWidget* window) {
        // Lets the start window finish closing before windows are counted; the count of 1 is then
        // the advanced dialog alone.
        pumpEvents();
        shownWithAdvanced = viewableWindowCount();
        GtkWidget* resolution = findControl(window, "1090");
        gtk_combo_box_set_active(GTK_COMBO_BOX(resolution), 0);  // as the user's choice from the list
        gtk_button_clicked(GTK_BUTTON(findControl(window, "100")));
    });
    DuskwheelSetup setup(display.get(), &toolkit, DuskwheelSetup::TEMPLATE, &project);
    EXPECT_TRUE(setup.run(nullptr));
    EXPECT_EQ(shownWithAdvanced, 1);
    EXPECT_EQ(viewableWindowCount(), 0);
    // Entry 0 of the first display's list is 640 x 480.
    EXPECT_EQ(display->settings->fullscreenWidth, 640);
    EXPECT_EQ(display->settings->fullscreenHeight, 480);
}
