#include "../ProjectTestSupport.h"
#include "GtkTestSupport.h"
#include "frontend/AboutDialog.h"
#include "frontend/DuskwheelAdvSetupDialog.h"
#include "frontend/DuskwheelSetup.h"
#include "frontend/GlimmerholdSetup.h"
#include "frontend/OldStyleSetupDialog.h"
#include "frontend/SettingsDialog.h"
#include "platform/dialogs/GtkDialogHost.h"
#include "platform/dialogs/GtkPrompter.h"
#include "platform/dialogs/GtkToolkit.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

// Every dialog, picker and message box of the player and the project front
// end, in both languages, opened as the programs open them (pickers over
// their dialogs), on a 1024 × 768 screen without a window manager: each
// window lies inside the root window, whole, and shows each of its texts
// whole.
using namespace dialogs;

namespace
{
const bool smallScreen = useXvfbScreen(1024, 768);

// Measures each window as it is first drawn (where the X server has it),
// then closes it (a GTK dialog with Cancel, any other with its close box)
// unless it is one the test keeps open to open others over it.
class Measure
{
public:
    Measure() : m_source(g_timeout_add(5, look, this)) {}
    ~Measure()
    {
        g_source_remove(m_source);
        for (GtkWidget* window : m_watched)
            g_signal_handlers_disconnect_by_data(window, this);
    }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

    // The windows the test keeps open.
    std::function<bool(GtkWidget*)> keep = [](GtkWidget*) { return false; };
    std::vector<ShownWindow> shown;
    // The texts shown cut: the window's title, the text, its width and the width it needs.
    std::vector<std::string> cut;

private:
    static gboolean look(gpointer data)
    {
        auto* self = static_cast<Measure*>(data);
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next)
        {
            GtkWidget* window = GTK_WIDGET(w->data);
            if (!gtk_widget_get_mapped(window) || !self->m_seen.insert(window).second)
                continue;
            // It may have been drawn already: once more, then.
            self->m_watched.insert(window);
            g_signal_connect_after(window, "draw", G_CALLBACK(drawn), self);
            g_signal_connect(window, "destroy", G_CALLBACK(gone), self);
            gtk_widget_queue_draw(window);
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }

    static gboolean drawn(GtkWidget* window, cairo_t*, Measure* self)
    {
        g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(drawn), self);
        self->m_waiting.push_back(window);
        g_idle_add(measureAndClose, self);
        return FALSE;
    }

    // A window made later may have the same address.
    static void gone(GtkWidget* window, Measure* self)
    {
        self->m_seen.erase(window);
        self->m_watched.erase(window);
        std::erase(self->m_waiting, window);
    }

    static gboolean measureAndClose(gpointer data)
    {
        auto* self = static_cast<Measure*>(data);
        if (self->m_waiting.empty())
            return G_SOURCE_REMOVE;
        GtkWidget* window = self->m_waiting.front();
        self->m_waiting.erase(self->m_waiting.begin());
        pumpEvents();
        const char* title = gtk_window_get_title(GTK_WINDOW(window));
        for (const ShownWindow& w : shownWindows())
            if (w.title == (title ? title : ""))
                self->shown.push_back(w);
        // A picker's own parts are GTK's; the part below them is ours.
        GtkWidget* ours =
            GTK_IS_FILE_CHOOSER(window) ? gtk_file_chooser_get_extra_widget(GTK_FILE_CHOOSER(window)) : window;
        if (ours)
            findCut(ours, self->cut, title ? title : "");
        if (self->keep(window))
            return G_SOURCE_REMOVE;
        if (GTK_IS_DIALOG(window))
            gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
        else
            gtk_window_close(GTK_WINDOW(window));
        return G_SOURCE_REMOVE;
    }

    // Each label under `widget` that shows less than its text: ellipsized, or
    // narrower than it needs without wrapping.
    static void findCut(GtkWidget* widget, std::vector<std::string>& cut, const std::string& title)
    {
        if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget))
        {
            GtkLabel* label = GTK_LABEL(widget);
            int minimum = 0, natural = 0;
            gtk_widget_get_preferred_width(widget, &minimum, &natural);
            const int width = gtk_widget_get_allocated_width(widget);
            if (pango_layout_is_ellipsized(gtk_label_get_layout(label)) ||
                (!gtk_label_get_line_wrap(label) && width < natural))
                cut.push_back(title + ": \"" + gtk_label_get_text(label) + "\" " + std::to_string(width) + " of " +
                              std::to_string(natural));
        }
        if (GTK_IS_CONTAINER(widget))
        {
            GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList* c = children; c; c = c->next)
                findCut(GTK_WIDGET(c->data), cut, title);
            g_list_free(children);
        }
    }

    std::set<GtkWidget*> m_seen, m_watched;
    std::vector<GtkWidget*> m_waiting;
    guint m_source;
};

// A dialog of the front end that, once drawn, runs `script` over itself
// and then ends.
template <class Base>
class Scripted : public Base
{
public:
    using Base::Base;
    bool onInitDialog() override
    {
        const bool result = Base::onInitDialog();
        afterFirstDraw(this->window, [this](GtkDialogHost& h) {
            if (script)
                script(h);
            h.end(-1);
        });
        return result;
    }
    std::function<void(GtkDialogHost&)> script;
};

// Activates a menu item or clicks a button of a running dialog.
void press(GtkDialogHost& h, int id)
{
    GtkWidget* item = h.item(id);
    ASSERT_NE(item, nullptr) << id;
    if (GTK_IS_MENU_ITEM(item))
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
    else
        gtk_button_clicked(GTK_BUTTON(item));
}

class SmallScreen : public ProjectFixture, public ::testing::WithParamInterface<uint16_t>
{
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        g_language = GetParam();
        writeSceneFile(folder / "hall.qzs", sceneText(0, 1080, 30, {"Orbit"}));
        project.SceneFile = folder / "hall.qzs";
    }

    // Runs `open`, measuring every window it shows (`windows` of them);
    // each must lie inside the root window and show its texts whole.
    void expectInside(const char* what, size_t windows, const std::function<void(Measure&)>& open)
    {
        Measure measure;
        open(measure);
        pumpEvents();
        EXPECT_EQ(measure.shown.size(), windows) << what;
        const auto [width, height] = rootSize();
        for (const ShownWindow& w : measure.shown)
            EXPECT_TRUE(w.x >= 0 && w.y >= 0 && w.x + w.width <= width && w.y + w.height <= height)
                << what << ": \"" << w.title << "\" " << w.width << " x " << w.height << " at " << w.x << ", "
                << w.y;
        EXPECT_EQ(measure.cut, std::vector<std::string>{}) << what;
        EXPECT_EQ(viewableWindowCount(), 0) << what;
    }

    GtkToolkit gtk;
    GtkPrompter gtkPrompter{GetParam()};
};

// Whether a window is the one a running dialog shows.
std::function<bool(GtkWidget*)> isDialogOf(Dialog& dialog)
{
    return [&dialog](GtkWidget* window) {
        auto* host = dynamic_cast<GtkDialogHost*>(dialog.window);
        return host && host->window() == window;
    };
}
}

TEST_P(SmallScreen, EveryDialogOfThePlayerFits)
{
    ASSERT_EQ(rootSize(), (std::pair<int, int>(1024, 768)));
    expectInside("display setup", 1, [&](Measure&) {
        DuskwheelSetup setup(display.get(), &gtk, DuskwheelSetup::TEMPLATE, &project);
        setup.run(nullptr);
    });
    expectInside("advanced display setup", 1, [&](Measure&) {
        DuskwheelAdvSetupDialog advanced(display.get(), &gtk, DuskwheelAdvSetupDialog::TEMPLATE, &project);
        advanced.run(nullptr);
    });
    // The old-style setup, and over it the picker for the prefix of a BMP sequence.
    expectInside("old-style setup", 2, [&](Measure& measure) {
        Scripted<OldStyleSetupDialog> dialog(display.get(), &gtk, OldStyleSetupDialog::TEMPLATE, &project,
                                             &gtkPrompter);
        measure.keep = isDialogOf(dialog);
        dialog.script = [](GtkDialogHost& h) {
            h.setComboSelection(OldStyleSetupDialog::ID_VIDEO_OUTPUT, 1);
            press(h, OldStyleSetupDialog::ID_START);
        };
        dialog.run(nullptr);
    });
    expectInside("message box", 1, [&](Measure&) {
        gtkPrompter.messageBox(nullptr, "The scene file could not be found.\nDo you want to choose another?",
                               "Error", MB_YESNO | MB_ICONQUESTION);
    });
}

TEST_P(SmallScreen, EveryDialogAndPickerOfTheProjectFrontEndFits)
{
    using D = GlimmerholdSetupDialog;
    using S = SettingsDialog;
    // The project dialog, and over it what its menus open: four pickers
    // (open and save a project, open a scene, create a video with its
    // compressor part, export a player), the settings and the about box.
    expectInside("project dialog", 8, [&](Measure& measure) {
        Scripted<D> dialog(&project, display.get(), &gtk, &gtkPrompter, D::TEMPLATE, 0, nullptr);
        measure.keep = isDialogOf(dialog);
        dialog.script = [](GtkDialogHost& h) {
            for (int command : {D::CMD_OPEN, D::CMD_SAVE_AS, D::CMD_OPEN_SCENE, D::CMD_CREATE_VIDEO,
                                D::CMD_EXPORT_PLAYER, D::CMD_SETTINGS, D::CMD_ABOUT})
                press(h, command);
        };
        dialog.run(nullptr);
    });
    // The settings dialog, and over it its pickers: three files and a folder.
    expectInside("settings dialog", 5, [&](Measure& measure) {
        Scripted<S> settings(&gtk, &gtkPrompter, S::TEMPLATE, &project);
        measure.keep = isDialogOf(settings);
        settings.script = [](GtkDialogHost& h) {
            for (int button : {S::ID_CHOOSE_BACKGROUND, S::ID_CHOOSE_LOADING, S::ID_CHOOSE_SCREENSHOTS,
                               S::ID_CHOOSE_AUDIO})
                press(h, button);
        };
        settings.doModal(nullptr);
    });
}

INSTANTIATE_TEST_SUITE_P(Languages, SmallScreen, ::testing::Values(LANGUAGE_ENGLISH, LANGUAGE_GERMAN));
