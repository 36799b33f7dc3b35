#include "../ProjectTestSupport.h"
#include "GtkTestSupport.h"
#include "frontend/AboutDialog.h"
#include "frontend/FilePickers.h"
#include "frontend/GlimmerholdSetup.h"
#include "frontend/Links.h"
#include "platform/dialogs/GtkDialogHost.h"
#include "platform/dialogs/GtkPrompter.h"
#include "platform/dialogs/GtkToolkit.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Help pages and links of the project front end on a machine where nothing
// handles web, mail or file addresses: each says so in a message box.
using namespace dialogs;
using D = GlimmerholdSetupDialog;

namespace
{
const bool noHandlers = useDesktopWithoutHandlers();

struct Message
{
    std::string title, text;
};

// Answers each message box shown while it lives with OK, noting its title and text.
class MessageBoxes
{
public:
    MessageBoxes() : m_source(g_timeout_add(5, look, this)) {}
    ~MessageBoxes() { g_source_remove(m_source); }
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;

    std::vector<Message> shown;

private:
    static gboolean look(gpointer data)
    {
        auto* self = static_cast<MessageBoxes*>(data);
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next)
        {
            GtkWidget* box = GTK_WIDGET(w->data);
            if (!GTK_IS_MESSAGE_DIALOG(box) || !gtk_widget_get_mapped(box) ||
                g_object_get_data(G_OBJECT(box), "answered"))
                continue;
            g_object_set_data(G_OBJECT(box), "answered", box);
            gchar* text = nullptr;
            g_object_get(box, "text", &text, nullptr);
            self->shown.push_back({gtk_window_get_title(GTK_WINDOW(box)), text ? text : ""});
            g_free(text);
            gtk_dialog_response(GTK_DIALOG(box), IDOK);
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }

    guint m_source;
};

// The project dialog, handing the running dialog to a script once drawn.
class ScriptedProjectDialog : public D
{
public:
    using D::D;
    bool onInitDialog() override
    {
        const bool result = D::onInitDialog();
        afterFirstDraw(window, script);
        return result;
    }
    std::function<void(GtkDialogHost&)> script;
};

void clickLink(GtkWidget* window, int id)
{
    GtkWidget* label = findControl(window, std::to_string(id).c_str());
    ASSERT_NE(label, nullptr) << id;
    clickAt(gtk_widget_get_parent(label), 1, 1);
    pumpEvents();
}

struct LinksFixture : ProjectFixture
{
    Message cannotOpen(const std::string& address) const
    {
        return {text(STR_ERROR_CAPTION), text(STR_THE_ADDRESS) + address + text(STR_NOT_OPENED)};
    }

    GtkToolkit gtk;
    GtkPrompter gtkPrompter{LANGUAGE_ENGLISH};
};
}

TEST_F(LinksFixture, EachHelpPageAndLinkThatNothingOpensSaysSo)
{
    // The help page is there; only a program to show it is missing.
    const std::string page = folder.path() + "/qzhelp_en/index.html";
    folder.write("qzhelp_en/index.html", "<html><body>Help</body></html>");
    project.SceneFile.reset();
    MessageBoxes boxes;
    ScriptedProjectDialog dialog(&project, display.get(), &gtk, &gtkPrompter);
    dialog.script = [&](GtkDialogHost& h) {
        gtk_menu_item_activate(GTK_MENU_ITEM(h.item(D::CMD_HELP)));
        gtk_menu_item_activate(GTK_MENU_ITEM(h.item(D::CMD_WEB_SITE)));
        clickLink(h.window(), D::ID_WEB_LINK);
        whenShown("1151", [&](GtkWidget* about) {
            for (int id : {AboutDialog::ID_MAKER, AboutDialog::ID_DISTRIBUTOR, AboutDialog::ID_PRODUCT,
                           AboutDialog::ID_SUPPORT})
                clickLink(about, id);
            gtk_button_clicked(GTK_BUTTON(findControl(about, "1")));
        });
        gtk_menu_item_activate(GTK_MENU_ITEM(h.item(D::CMD_ABOUT)));
        h.end(-1);
    };
    EXPECT_FALSE(dialog.run(nullptr));
    // Help Topics, the web site's menu entry and link, then the about box's four links.
    const std::vector<std::string> addresses = {
        page, PRODUCT_WEB_SITE, PRODUCT_WEB_SITE, MAKER_WEB_SITE, DISTRIBUTOR_WEB_SITE, PRODUCT_WEB_SITE, SUPPORT_MAIL};
    ASSERT_EQ(boxes.shown.size(), addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i)
    {
        EXPECT_EQ(boxes.shown[i].title, cannotOpen(addresses[i]).title) << i;
        EXPECT_EQ(boxes.shown[i].text, cannotOpen(addresses[i]).text) << i;
    }
    EXPECT_EQ(viewableWindowCount(), 0);
}
