/*
 * Drives the project, settings and about dialogs and the file pickers as real GTK windows. A modal
 * call blocks until its window closes, so the tests that run one first register a callback or a
 * script and then start the dialog; the callback acts from within the running main loop and closes
 * the window. Results are read back from the project settings, the command log and the list of
 * opened links. A table test also builds the templates both as GTK widgets and in memory and
 * compares the two.
 */
#include "../ProjectTestSupport.h"
#include "GtkTestSupport.h"
#include "frontend/AboutDialog.h"
#include "frontend/FilePickers.h"
#include "frontend/Links.h"
#include "frontend/GlimmerholdSetup.h"
#include "frontend/SettingsDialog.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/GtkDialogHost.h"
#include "platform/dialogs/GtkPrompter.h"
#include "platform/dialogs/GtkToolkit.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace dialogs;
using D = GlimmerholdSetupDialog;
using S = SettingsDialog;
using Commands = std::vector<std::pair<int, int>>;

namespace
{
// The project dialog, recording its commands and handing the running dialog to a script once drawn.
class RecordingProjectDialog : public D
{
public:
    using D::D;
    bool onInitDialog() override
    {
        const bool result = D::onInitDialog();
        if (script)
            afterFirstDraw(window, script);
        return result;
    }
    bool onCommand(uint16_t id, uint16_t code) override
    {
        commands.emplace_back(id, code);
        return D::onCommand(id, code);
    }
    std::function<void(GtkDialogHost&)> script;
    Commands commands;
};

struct ProjectGtkFixture : ProjectFixture
{
    void SetUp() override
    {
        ProjectFixture::SetUp();
        // The two camera names are what the camera list has to show once the project is loaded.
        writeSceneFile(folder / "hall.qzs", sceneText(0, 1080, 30, {"Orbit", "Target"}));
        project.SceneFile = "hall.qzs";
    }
    GtkToolkit gtk;
};

bool underlined(GtkWidget* label)
{
    // The list belongs to the label and is not freed here; a label without attributes gives null.
    PangoAttrList* list = gtk_label_get_attributes(GTK_LABEL(label));
    if (!list)
        return false;
    // The iterator starts at the first range of the text and is not moved on, so only that range
    // decides.
    PangoAttrIterator* it = pango_attr_list_get_iterator(list);
    const PangoAttribute* a = pango_attr_iterator_get(it, PANGO_ATTR_UNDERLINE);
    const bool on = a && reinterpret_cast<const PangoAttrInt*>(a)->value != PANGO_UNDERLINE_NONE;
    pango_attr_iterator_destroy(it);
    return on;
}

// Sends an enter or leave event straight to the widget, without moving the real pointer; the
// handlers have run when it returns. The widget must be realized, since the event needs its GDK
// window.
void crossing(GtkWidget* widget, GdkEventType type)
{
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference to this window, so the event needs one of its own.
    event->crossing.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->crossing.detail = GDK_NOTIFY_NONLINEAR;
    event->crossing.mode = GDK_CROSSING_NORMAL;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget))));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

// Answers the next file chooser that shows: `act` gets it and gives its response.
void whenPickerShown(std::function<int(GtkWidget* picker)> act)
{
    // Lives on the heap because the timer outlasts the call that starts it; the callback deletes
    // it on its last run.
    struct Wait
    {
        std::function<int(GtkWidget*)> act;
        int tries = 0;
    };
    g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
            auto* wait = static_cast<Wait*>(data);
            // Only the list itself is freed later; the windows in it are borrowed.
            GList* windows = gtk_window_list_toplevels();
            GtkWidget* picker = nullptr;
            for (GList* w = windows; w && !picker; w = w->next)
                if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                    picker = GTK_WIDGET(w->data);
            g_list_free(windows);
            // At 5 ms a try, 4000 tries give up after about 20 seconds.
            if (!picker && ++wait->tries < 4000)
                return G_SOURCE_CONTINUE;
            // While this callback runs GLib does not dispatch the same timer again, so act may
            // pump events without being entered twice.
            if (picker)
                gtk_dialog_response(GTK_DIALOG(picker), wait->act(picker));
            else
                ADD_FAILURE() << "no picker was shown";
            delete wait;
            return G_SOURCE_REMOVE;
        },
        new Wait{std::move(act)});
}
}

TEST(ProjectTemplatesGtk, EveryTemplateBuildsInBothLanguagesWithEveryControl)
{
    const ControlKind Push = ControlKind::PushButton, Check = ControlKind::CheckBox, Combo = ControlKind::ComboBox,
                      Static = ControlKind::Static, Slider = ControlKind::Slider, Menu = ControlKind::MenuItem,
                      Edit = ControlKind::Edit, Time = ControlKind::TimePicker;
    // Ids are unique only within a template: 1113 is a combo box in 140 and a check box in 141, so
    // each list belongs to its own template id.
    const std::vector<std::pair<uint16_t, std::vector<std::pair<int, ControlKind>>>> templates = {
        {140, {{100, Push},     {101, Push},     {1090, Combo},   {1092, Combo},   {1113, Combo},  {1114, Combo},
               {1117, Static},  {1120, Check},   {1125, Push},    {1133, Check},   {1146, Static}, {1147, Static},
               {1184, Check},   {40051, Menu},   {40052, Menu},   {40054, Menu},   {40055, Menu},  {40056, Menu},
               {40057, Menu},   {40058, Menu},   {40059, Menu},   {40061, Menu},   {40062, Menu},  {40063, Menu},
               {40064, Menu},   {40065, Menu},   {40066, Menu},   {40067, Menu},   {40068, Menu},  {40069, Menu},
               {40073, Menu}}},
        {141, {{1, Push},       {2, Push},       {1130, Slider},  {1143, Slider},  {1146, Slider}, {1169, Slider},
               {1170, Static},  {1131, Slider},  {1171, Static},  {1172, Static},  {1173, Static}, {1174, Static},
               {1175, Static},  {1156, Combo},   {1136, Push},    {1138, Static},  {1145, Check},  {1017, Push},
               {1140, Static},  {1112, Check},   {1018, Push},    {1141, Static},  {1113, Check},  {1019, Push},
               {1142, Static},  {1114, Check},   {1133, Check},   {1181, Check},   {1178, Check},  {1179, Check},
               {1182, Check},   {1166, Check},   {1165, Edit},    {1164, Combo},   {1162, Time},   {1163, Time},
               {1144, Push},    {1155, Push}}},
        {142, {{1, Push}, {1148, Static}, {1149, Static}, {1150, Static}, {1151, Static}}},
        {144, {{1153, Combo}, {1154, Push}}},
    };
    for (uint16_t language : {LANGUAGE_GERMAN, LANGUAGE_ENGLISH})
        for (const auto& [id, controls] : templates)
        {
            const std::optional<std::string_view> text = findTemplate(id, language);
            ASSERT_TRUE(text.has_value()) << id << " " << language;
            std::string error;
            auto gtk = GtkDialogHost::create(*text, nullptr, &error);
            ASSERT_NE(gtk, nullptr) << id << ": " << error;
            TemplateDescription description;
            ASSERT_TRUE(description.parse(*text, &error)) << error;
            MemoryDialogHost memory(description, nullptr, {});
            for (const auto& [control, kind] : controls)
            {
                EXPECT_EQ(gtk->itemKind(control), kind) << id << ": " << control;
                EXPECT_EQ(memory.itemKind(control), kind) << id << ": " << control;
                // Comparing the hosts first and then requiring the memory host's control to be
                // visible means that both show it.
                EXPECT_EQ(gtk->isItemVisible(control), memory.isItemVisible(control)) << id << ": " << control;
                EXPECT_TRUE(memory.isItemVisible(control)) << id << ": " << control;
            }
            if (id == 142)
            {
                EXPECT_EQ(memory.caption(), "Info");
            }
        }
}

TEST_F(ProjectGtkFixture, TheWebLinkIsDarkBlueUnderlinedWhileHoveredAndOneClickIsOneCommand)
{
    RecordingProjectDialog dialog(&project, display.get(), &gtk, &prompter);
    dialog.script = [&](GtkDialogHost& h) {
        GtkWidget* label = h.item(D::ID_WEB_LINK);
        ASSERT_NE(label, nullptr);
        GdkRGBA colour;
        gtk_style_context_get_color(gtk_widget_get_style_context(label), gtk_widget_get_state_flags(label), &colour);
        EXPECT_NEAR(colour.red, 0.0, 0.002);
        EXPECT_NEAR(colour.green, 0.0, 0.002);
        // 0x5C is 92, so blue is about 0.361; the tolerance of 0.002 is under one 8-bit step of
        // about 0.0039.
        EXPECT_NEAR(colour.blue, 0x5C / 255.0, 0.002);
        // The label's parent takes the focus and the pointer events, so hovering and clicking are
        // sent there while the colour and the underline are read from the label.
        GtkWidget* box = gtk_widget_get_parent(label);
        EXPECT_TRUE(gtk_widget_get_can_focus(box));
        EXPECT_FALSE(underlined(label));
        crossing(box, GDK_ENTER_NOTIFY);
        EXPECT_TRUE(underlined(label));
        crossing(box, GDK_LEAVE_NOTIFY);
        EXPECT_FALSE(underlined(label));
        // A static text of the dialog stays white.
        gtk_style_context_get_color(gtk_widget_get_style_context(h.item(D::ID_SCENE_NAME)), GTK_STATE_FLAG_NORMAL,
                                    &colour);
        EXPECT_EQ(colour.red + colour.green + colour.blue, 3.0);
        clickAt(box, 2, 2);
        pumpEvents();
        // The link leaves the dialog open, so the script ends it; run then gives false.
        h.end(-1);
    };
    EXPECT_FALSE(dialog.run(nullptr));
    EXPECT_EQ(std::count(dialog.commands.begin(), dialog.commands.end(), std::pair<int, int>{D::ID_WEB_LINK, 0}), 1);
    EXPECT_EQ(prompter.openedUris, std::vector<std::string>{PRODUCT_WEB_SITE});
    EXPECT_EQ(viewableWindowCount(), 0);
}

TEST_F(ProjectGtkFixture, TheProjectDialogIsInsensitiveWhileTheSettingsRun)
{
    RecordingProjectDialog dialog(&project, display.get(), &gtk, &prompter);
    // Both start opposite to the expected values, so a callback that never runs fails the test.
    bool under = true, after = false;
    dialog.script = [&](GtkDialogHost& h) {
        EXPECT_EQ(items(h, D::ID_CAMERA), (std::vector<std::string>{"Orbit", "Target"}));
        // Registered before the menu item is activated, because that call returns only after the
        // settings have closed. Control 1165, the edit field of template 141, tells the settings
        // window from the project dialog.
        whenShown("1165", [&](GtkWidget* settings) {
            under = gtk_widget_get_sensitive(h.window());
            gtk_button_clicked(GTK_BUTTON(findControl(settings, "2")));
        });
        gtk_menu_item_activate(GTK_MENU_ITEM(h.item(D::CMD_SETTINGS)));
        after = gtk_widget_get_sensitive(h.window());
        h.end(-1);
    };
    dialog.run(nullptr);
    EXPECT_FALSE(under);
    EXPECT_TRUE(after);
    EXPECT_EQ(viewableWindowCount(), 0);
}

TEST_F(ProjectGtkFixture, TheSettingsDialogShowsTimesTextAndSliders)
{
    // 3723 seconds is 1:02:03, that is 3600 + 120 + 3, and 7200 is 2:00:00.
    project.VideoStartTime = 3723;
    project.VideoEndTime = 7200;
    project.TextOverlayText = "one\r\ntwo";
    project.StereoModeEnable = true;
    S settings(&gtk, &prompter, S::TEMPLATE, &project);
    bool checked = false;
    whenShown("1165", [&](GtkWidget*) {
        // Fetched inside the callback, while the dialog is running and its host is a GTK one.
        GtkDialogHost& h = *dynamic_cast<GtkDialogHost*>(settings.window);
        EXPECT_EQ(h.timeValue(S::ID_VIDEO_START), 3723);
        EXPECT_EQ(h.timeValue(S::ID_VIDEO_END), 7200);
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(h.item(S::ID_OVERLAY_TEXT)));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        gchar* shown = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        // The text view keeps plain line feeds, while itemText gives the text back with CR LF as
        // the project stores it.
        EXPECT_STREQ(shown, "one\ntwo");
        g_free(shown);
        EXPECT_EQ(h.itemText(S::ID_OVERLAY_TEXT), "one\r\ntwo");
        // The user moves the depth slider: its text follows.
        gtk_range_set_value(GTK_RANGE(h.item(S::ID_STEREO_DEPTH)), 2000);
        // Slider position 2000 shows as 50, and OK stores it as 0.5 in the project.
        EXPECT_EQ(h.itemText(S::ID_DEPTH_TEXT), "50");
        gtk_button_clicked(GTK_BUTTON(h.item(IDOK)));
        checked = true;
    });
    EXPECT_EQ(settings.doModal(nullptr), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(project.StereoDepth, 0.5f);
    EXPECT_EQ(project.TextOverlayText, "one\r\ntwo");
}

TEST_F(ProjectGtkFixture, EachKindOfPickerShowsAndAnswers)
{
    // A real prompter in place of the fixture's, so that GTK choosers open.
    GtkPrompter gtkPrompter(g_language);
    // Open: cancelled.
    whenPickerShown([](GtkWidget*) { return GTK_RESPONSE_CANCEL; });
    EXPECT_FALSE(chooseSceneFile(gtkPrompter, nullptr, "Open"));
    // Folder: the one chosen, ending in '/'.
    whenPickerShown([&](GtkWidget* picker) {
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(picker), folder.path().c_str());
        // The chooser takes up the folder asynchronously, so events are run before the answer is
        // given.
        pumpEvents();
        return GTK_RESPONSE_ACCEPT;
    });
    const std::optional<std::string> chosenFolder = browseForFolder(gtkPrompter, nullptr, "Folder");
    ASSERT_TRUE(chosenFolder);
    EXPECT_EQ(chosenFolder->back(), '/');
    // Save with the video part: its compressor list, and the name with the default extension.
    RecordingProjectDialog dialog(&project, display.get(), &gtk, &gtkPrompter);
    std::vector<std::string> listed;
    dialog.script = [&](GtkDialogHost& h) {
        whenPickerShown([&](GtkWidget* picker) {
            GtkWidget* compressors = findControl(picker, "1153");
            // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda returns
            // an int; the if below guards the null case.
            EXPECT_NE(compressors, nullptr);
            if (compressors)
            {
                GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(compressors));
                GtkTreeIter iter;
                for (bool ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter))
                {
                    // The model hands out a copy that has to be freed; a row without text gives
                    // null and is listed as empty.
                    gchar* text = nullptr;
                    gtk_tree_model_get(model, &iter, 0, &text, -1);
                    listed.push_back(text ? text : "");
                    g_free(text);
                }
            }
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(picker), folder.path().c_str());
            // Typed without an extension; the result has to be clip.avi.
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(picker), "clip");
            pumpEvents();
            return GTK_RESPONSE_ACCEPT;
        });
        // The chosen file ends the project dialog with true, so the script has no end call.
        gtk_menu_item_activate(GTK_MENU_ITEM(h.item(D::CMD_CREATE_VIDEO)));
    };
    EXPECT_TRUE(dialog.run(nullptr));
    // Stops here on an empty list, before its first entry is read.
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0], "(BMP image sequence)");
    EXPECT_EQ(project.VideoFile, folder / "clip.avi");
    EXPECT_EQ(viewableWindowCount(), 0);
}

TEST_F(ProjectGtkFixture, TheAboutBoxRunsOverTheProjectDialog)
{
    AboutDialog about(&gtk, &prompter);
    // Control 1151 is the link text of the about template, and its presence picks the window.
    whenShown("1151", [&](GtkWidget* window) {
        GtkWidget* label = findControl(window, "1151");
        GdkRGBA colour;
        gtk_style_context_get_color(gtk_widget_get_style_context(label), GTK_STATE_FLAG_NORMAL, &colour);
        EXPECT_NEAR(colour.blue, 0x5C / 255.0, 0.002);
        clickAt(gtk_widget_get_parent(label), 1, 1);
        gtk_button_clicked(GTK_BUTTON(findControl(window, "1")));
    });
    EXPECT_EQ(about.doModal(nullptr), 0);
    EXPECT_EQ(prompter.openedUris, std::vector<std::string>{SUPPORT_MAIL});
}
