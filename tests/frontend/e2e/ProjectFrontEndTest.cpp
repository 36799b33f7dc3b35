/*
 * Runs the project program's entry point from start to end on throwaway copies of a sample
 * project, and checks the dialogs, the saved file and the recorded images. The fixture builds a
 * temporary folder that is both working folder and configuration folder, and its run method passes
 * in a prompter and hooks that collect messages instead of showing them. Most tests script the
 * dialogs through an in-memory toolkit: a script is registered per dialog template and runs when
 * that dialog opens, so scripts must be in place before run. The last test drives real GTK widgets
 * through the same steps and expects the same results.
 */
#include "GtkTestSupport.h"
#include "TestSupport.h"
#include "frontend/ProjectFrontEnd.h"
#include "platform/dialogs/GtkToolkit.h"
#include "platform/dialogs/MemoryPrompter.h"
#include "platform/dialogs/MemoryToolkit.h"
#include "platform/window/Window.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace dialogs;

// glimmerhold-project on copies of the sample's scene file and project: its
// dialogs driven in memory and again on the X server, the player offscreen.
namespace
{
// The template and control numbers of the dialogs. The GTK test looks up its widgets by the same
// numbers written as text, such as "1114" for ID_CAMERA, so both forms have to change together.
constexpr int PROJECT = 140, SETTINGS = 141;
constexpr int ID_RESOLUTION = 1090, ID_CAMERA = 1114, ID_EXIT = 101;
constexpr int CMD_SAVE = 40055, CMD_SETTINGS = 40061, CMD_CREATE_VIDEO = 40069;
constexpr int ID_MOVE_SPEED = 1146, ID_VIDEO_START = 1162, ID_VIDEO_END = 1163, ID_VIDEO_FPS = 1164;

// Line ends are dropped, so "a\nb" and "a\nb\n" give the same two lines, and an empty text gives
// none.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::vector<std::string> comboItems(const DialogHost& h, int id)
{
    std::vector<std::string> out;
    for (int i = 0; i < h.comboCount(id); ++i)
        out.push_back(h.comboItemText(id, i));
    return out;
}

// The displays the window layer reports while it lives.
class DisplayList
{
public:
    explicit DisplayList(std::vector<window::DisplayDescription> displays)
    {
        // The list belongs to the whole process, so it would reach later tests if the destructor
        // did not replace it with an empty one. Copying is forbidden because a dying copy would
        // clear the list while the original still counts on it.
        window::setDisplayList(std::move(displays));
    }
    ~DisplayList() { window::setDisplayList({}); }
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;
};

class ProjectFrontEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing sample is
        // reported by its path and not as a series of later errors.
        ASSERT_TRUE(std::filesystem::exists(GLIM_SAMPLE_ARCHIVE)) << GLIM_SAMPLE_ARCHIVE;
        std::filesystem::copy_file(GLIM_SAMPLE_ARCHIVE, dir / "demo.sar");
        std::filesystem::copy_file(GLIM_SAMPLE_PROJECT, dir / "demo.qzp");
    }

    int run(Toolkit* toolkit, const std::string& projectFile = "demo.qzp")
    {
        PlayerRun hooks;
        // Kept in the fixture and not reset between runs, so one check at the end of a test covers
        // each run before it.
        hooks.showFailure = [this](const std::string& text, const std::string&) { failure = text; };
        hooks.logFile = dir / "player.log";
        const char* argv[] = {"glimmerhold-project", projectFile.c_str()};
        return runProjectFrontEnd(2, argv, toolkit, &prompter, hooks);
    }

    // The saved project differs from the sample's only in the line of the
    // key that `changed` begins with, which reads `changed`.
    void expectOnlyLineChanged(const std::string& changed)
    {
        // The key keeps its trailing space: "MoveSpeed 77" gives "MoveSpeed ", so a longer key
        // that merely begins with the same letters does not match. `changed` must therefore
        // contain a space.
        const std::string key = changed.substr(0, changed.find(' ') + 1);
        const std::vector<std::string> before = lines(readWholeFile(GLIM_SAMPLE_PROJECT));
        const std::vector<std::string> after = lines(readWholeFile(dir / "demo.qzp"));
        // Lines are compared by position, which needs equal counts; a setting saved as an
        // additional line fails here.
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i].rfind(key, 0) == 0)
                EXPECT_EQ(after[i], changed);
            else
                EXPECT_EQ(after[i], before[i]);
    }

    // Has the project dialog take 12 frames a second up to 1 s in its
    // settings, then Create Video; `cameras` gets the dialog's camera list.
    static void createVideoOfOneSecond(MemoryToolkit& toolkit, std::vector<std::string>* cameras = nullptr)
    {
        // The pointer is copied into the script, so the list it points to must live until the run
        // is over. The cameras are read before any click, while the dialog is sure to be open.
        toolkit.onRun(PROJECT, [cameras](MemoryDialogHost& h) {
            if (cameras)
                *cameras = comboItems(h, ID_CAMERA);
            // The settings dialog opens and closes within this click, running the script below, so
            // the new rate and end time are in force when Create Video is clicked.
            h.click(CMD_SETTINGS);
            h.click(CMD_CREATE_VIDEO);
        });
        toolkit.onRun(SETTINGS, [](MemoryDialogHost& h) {
            h.select(ID_VIDEO_FPS, 0);  // 12
            h.setTime(ID_VIDEO_END, 1);
            h.click(IDOK);
        });
    }

    // The BMP images of a recording with the prefix "v", in order.
    std::vector<std::string> recorded() const
    {
        std::vector<std::string> names;
        // Numbers are padded to four digits, as in v0007.bmp and v0011.bmp, which holds for up to
        // 100 images. Counting stops at the first gap, so a result of 12 means that v0000 to v0011
        // exist and v0012 does not.
        for (int i = 0; std::filesystem::exists(dir / (std::string("v") + (i < 10 ? "000" : "00") + std::to_string(i) + ".bmp")); ++i)
            names.push_back(std::to_string(i));
        return names;
    }

    // The order of these members matters. The folder comes first because the others take their
    // paths from it, and as members are destroyed in reverse, the process leaves the folder and
    // the environment is put back before the folder goes.
    TempDir dir;
    ScopedEnv user{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv machine{"XDG_CONFIG_DIRS", dir / "config"};
    WorkingDir cwd{dir.path()};
    MemoryPrompter prompter;
    std::optional<std::string> failure;
};

// A menu item of a window's menu bar: its submenus hang on the items, outside the window's children.
void findInMenus(GtkWidget* widget, gpointer data)
{
    auto* search = static_cast<std::pair<const char*, GtkWidget*>*>(data);
    // The container walk cannot be broken off, so once the item is found the remaining calls
    // return here and the first match stands.
    if (search->second)
        return;
    if (GTK_IS_MENU_ITEM(widget))
    {
        const char* name = gtk_buildable_get_name(GTK_BUILDABLE(widget));
        // An item that is not the one wanted is searched through its submenu, if it has one; since
        // the function passes itself on as the callback, any depth is reached.
        if (name && std::string(name) == search->first)
            search->second = widget;
        else if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)))
            gtk_container_forall(GTK_CONTAINER(submenu), findInMenus, data);
    }
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), findInMenus, data);
}

void activateMenuItem(GtkWidget* window, const char* id)
{
    std::pair<const char*, GtkWidget*> search{id, nullptr};
    findInMenus(window, &search);
    // Leaves only this helper on failure, before a null item could be activated; the callback that
    // called it goes on.
    ASSERT_NE(search.second, nullptr) << id;
    gtk_menu_item_activate(GTK_MENU_ITEM(search.second));
}
}

TEST_F(ProjectFrontEndTest, InMemoryTheProjectShowsItsSceneAndSavesAChangedSetting)
{
    MemoryToolkit toolkit;
    std::string title;
    std::vector<std::string> cameras;
    // -1 is not a time the dialog is expected to show, so the checks below also fail if the
    // settings script never ran.
    int start = -1, end = -1;
    toolkit.onRun(PROJECT, [&](MemoryDialogHost& h) {
        title = h.caption();
        cameras = comboItems(h, ID_CAMERA);
        // Returns only after the settings script has clicked OK, so the save that follows already
        // sees the new speed.
        h.click(CMD_SETTINGS);
        h.click(CMD_SAVE);
        h.click(ID_EXIT);
    });
    toolkit.onRun(SETTINGS, [&](MemoryDialogHost& h) {
        start = h.timeValue(ID_VIDEO_START);
        end = h.timeValue(ID_VIDEO_END);
        h.slide(ID_MOVE_SPEED, 77);
        h.click(IDOK);
    });
    EXPECT_EQ(run(&toolkit), 0);
    EXPECT_EQ(title, "Glimmerhold - demo.qzp");
    EXPECT_EQ(cameras, (std::vector<std::string>{"Orbit", "Target"}));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 36);
    // The text after << is evaluated only when the check fails, that is, when there is a first
    // message to show. The same goes for *failure.
    EXPECT_TRUE(prompter.shown.empty()) << prompter.shown[0].text;
    // The settings also showed the times 0 and 36 and were confirmed with OK. Since no other line
    // may differ, confirming untouched times must not rewrite them.
    expectOnlyLineChanged("MoveSpeed 77");
    EXPECT_FALSE(failure) << *failure;
}

TEST_F(ProjectFrontEndTest, InMemoryTimesSavedWithTheProjectStandWhenItIsOpenedAgain)
{
    MemoryToolkit toolkit;
    int end = -1;
    // Used for both runs; what differs is the settings script, which is registered anew before
    // each.
    auto settingsThenSave = [&](MemoryDialogHost& h) {
        h.click(CMD_SETTINGS);
        h.click(CMD_SAVE);
        h.click(ID_EXIT);
    };
    toolkit.onRun(PROJECT, settingsThenSave);
    toolkit.onRun(SETTINGS, [&](MemoryDialogHost& h) {
        h.setTime(ID_VIDEO_END, 8);
        h.click(IDOK);
    });
    ASSERT_EQ(run(&toolkit), 0);
    expectOnlyLineChanged("VideoEndTime 8");
    // The changed file, not the sample, is the measure for the second run.
    const std::string saved = readWholeFile(dir / "demo.qzp");

    // Opened again: the settings show the stored end, and Save without edits
    // leaves every byte of the file.
    toolkit.onRun(PROJECT, settingsThenSave);
    // Replaces the script of the first run. It only reads the end time and confirms, so any
    // difference in the file would come from loading and saving alone.
    toolkit.onRun(SETTINGS, [&](MemoryDialogHost& h) {
        end = h.timeValue(ID_VIDEO_END);
        h.click(IDOK);
    });
    EXPECT_EQ(run(&toolkit), 0);
    EXPECT_EQ(end, 8);
    EXPECT_EQ(readWholeFile(dir / "demo.qzp"), saved);
    EXPECT_TRUE(prompter.shown.empty()) << prompter.shown[0].text;
    EXPECT_FALSE(failure) << *failure;
}

TEST_F(ProjectFrontEndTest, InMemoryExitKeepsAStoredSizeTheDisplayLacks)
{
    // The configuration as a player run writes it, on a display of 1280 x 1024 alone.
    const std::string configuration = "[Software\\Corvane Studio\\Duskwheel 3D]\n"
                                      "windowed = i:0\nnosound = i:0\nffp = i:1\nnosetup = i:1\n\n"
                                      "[Software\\Corvane Studio\\Glimmerhold]\n"
                                      "ResolutionWidth = i:1024\nResolutionHeight = i:768\n"
                                      "MultisampleType = i:0\nMultisampleQuality = i:0\n";
    const std::string file = dir.write("config/glimmerhold.conf", configuration);
    // One display with a single mode, so the stored 1024 x 768 cannot be offered and the dialog
    // has to show another size.
    const DisplayList display({{"DP-1", {0, 0, 1280, 1024}, {1280, 1024, 60}, {{1280, 1024, 60}}}});
    MemoryToolkit toolkit;
    std::string shown;
    // The dialog can be left by its exit button or by closing the window, and neither may write
    // the size it shows over the stored one. Both runs use the same file, so the second also
    // starts from the untouched configuration.
    for (auto leave : std::vector<MemoryDialogHost::Script>{[](MemoryDialogHost& h) { h.click(ID_EXIT); },
                                                            [](MemoryDialogHost& h) { h.close(); }})
    {
        toolkit.onRun(PROJECT, [&](MemoryDialogHost& h) {
            shown = h.itemText(ID_RESOLUTION);
            leave(h);
        });
        EXPECT_EQ(run(&toolkit), 0);
        EXPECT_EQ(shown, "1280 x 1024");
        // Compared byte for byte: the shown 1280 x 1024 must not reach the file, and neither may a
        // mere reordering of its keys.
        EXPECT_EQ(readWholeFile(file), configuration);
    }
    EXPECT_FALSE(failure) << *failure;
}

TEST_F(ProjectFrontEndTest, InMemoryCreateVideoRecordsABmpSequenceAndEnds)
{
    MemoryToolkit toolkit;
    createVideoOfOneSecond(toolkit);
    // The prefix has no folder, so the images land in the working folder, which is where
    // recorded() looks.
    prompter.pickerAnswers = {std::string("v")};
    EXPECT_EQ(run(&toolkit), 0);
    EXPECT_FALSE(failure) << *failure;
    ASSERT_EQ(prompter.fileRequests.size(), 1u);
    // 12 frames a second from 0 to 1 s give 12 images, numbered 0 to 11; the frame at 1 s is not
    // recorded.
    EXPECT_EQ(recorded().size(), 12u);
    // The project file itself is left alone.
    EXPECT_EQ(readWholeFile(dir / "demo.qzp"), readWholeFile(GLIM_SAMPLE_PROJECT));
}

// A project opened from another folder names its scene file relative to
// itself: the scene beside it is shown, recorded and exported from there.
TEST_F(ProjectFrontEndTest, InMemoryAProjectFromAnotherFolderFindsTheSceneBesideIt)
{
    std::filesystem::create_directories(dir / "show");
    // Moved, not copied, so no scene file is left in the temporary folder that could be found by
    // accident.
    std::filesystem::rename(dir / "demo.sar", dir / "show/demo.sar");
    std::filesystem::rename(dir / "demo.qzp", dir / "show/demo.qzp");
    std::filesystem::create_directories(dir / "elsewhere/deeper");
    // Neither this folder nor its parent holds the project or the scene, so a name taken relative
    // to the working folder finds nothing.
    const WorkingDir elsewhere(dir / "elsewhere/deeper");
    MemoryToolkit toolkit;
    std::vector<std::string> cameras;
    createVideoOfOneSecond(toolkit, &cameras);
    // A full path this time, since the working folder is no longer the one that recorded()
    // searches.
    prompter.pickerAnswers = {dir / "v"};
    EXPECT_EQ(run(&toolkit, dir / "show/demo.qzp"), 0);
    EXPECT_TRUE(prompter.shown.empty()) << prompter.shown[0].text;
    EXPECT_FALSE(failure) << *failure;
    EXPECT_EQ(cameras, (std::vector<std::string>{"Orbit", "Target"}));
    EXPECT_EQ(recorded().size(), 12u);
}

// A configuration file that is not text is left alone, and the project
// program says so in the message box the player shows, in the user's
// language, before its dialog; its own prompter is GTK's, as the program's.
TEST_F(ProjectFrontEndTest, AConfigurationFileLeftAloneIsShownInTheUsersLanguage)
{
    struct Case
    {
        const char* locale;
        const char* caption;
        const char* before;  // the text before the file's name
        const char* after;   // and after it
    };
    const Case cases[] = {
        {"C", "Error", "The configuration file \"",
         "\" was left alone and the default settings are used: it is not a text file (it holds a NUL byte)."},
        {"de_DE.UTF-8", "Fehler", "Die Konfigurationsdatei \"",
         "\" wurde nicht verändert, es gelten die Standardeinstellungen: sie ist keine Textdatei (sie enthält ein "
         "NUL-Byte)."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.locale);
        ScopedEnv locale("LC_ALL", c.locale);
        // A file of its own for each case: the store tells of each file once.
        const std::string file = dir.write(std::string(c.locale) + "/glimmerhold.conf", std::string("[A]\n\0", 5));
        // Overrides the fixture's folder for this case only.
        ScopedEnv user("XDG_CONFIG_HOME", dir / c.locale);
        MemoryToolkit toolkit;
        std::vector<std::pair<std::string, std::string>> shown;
        bool dialogShown = false;
        toolkit.onRun(PROJECT, [&](MemoryDialogHost& h) {
            dialogShown = true;
            // Checked inside the dialog's script, because after the run the order of message and
            // dialog could no longer be told.
            EXPECT_EQ(shown.size(), 1u) << "before the dialog";
            h.click(ID_EXIT);
        });
        PlayerRun hooks;
        hooks.showMessage = [&](const std::string& text, const std::string& caption) {
            shown.emplace_back(text, caption);
        };
        hooks.logFile = dir / "player.log";
        const char* argv[] = {"glimmerhold-project", "demo.qzp"};
        // Called directly and not through the fixture's run, which would pass its own prompter and
        // set the failure hook in place of the message hook.
        EXPECT_EQ(runProjectFrontEnd(2, argv, &toolkit, nullptr, hooks), 0);
        EXPECT_TRUE(dialogShown);
        EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                             {c.before + file + c.after, c.caption}}));
        // The NUL byte must still be there: the file may be neither repaired nor overwritten with
        // the default settings.
        EXPECT_EQ(readWholeFile(file), std::string("[A]\n\0", 5));
    }
}

TEST_F(ProjectFrontEndTest, OnTheDesktopTheSameRunsThroughGtk)
{
    GtkToolkit toolkit;
    std::string title;
    int cameras = 0, start = -1, end = -1;
    // The callback waits for the window and then runs while run() is still busy below, so it can
    // safely fill the local variables by reference.
    whenShown("1117", [&](GtkWidget* window) {
        title = gtk_window_get_title(GTK_WINDOW(window));
        GtkWidget* camera = findControl(window, "1114");
        cameras = gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(camera)), nullptr);
        // Registered before the menu item that opens the settings is activated, because that call
        // does not come back until the settings dialog has closed.
        whenShown("1165", [&](GtkWidget* settings) {
            auto timeOf = [&](const char* id) {
                GList* fields = gtk_container_get_children(GTK_CONTAINER(findControl(settings, id)));
                int seconds = 0;
                for (GList* f = fields; f; f = f->next)
                    if (GTK_IS_SPIN_BUTTON(f->data))
                        seconds = seconds * 60 + gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(f->data));
                // Frees the list alone; the widgets in it belong to their container.
                g_list_free(fields);
                return seconds;
            };
            start = timeOf("1162");
            end = timeOf("1163");
            gtk_range_set_value(GTK_RANGE(findControl(settings, "1146")), 77);
            gtk_button_clicked(GTK_BUTTON(findControl(settings, "1")));
        });
        activateMenuItem(window, "40061");
        activateMenuItem(window, "40055");
        gtk_button_clicked(GTK_BUTTON(findControl(window, "101")));
    });
    EXPECT_EQ(run(&toolkit), 0);
    EXPECT_EQ(title, "Glimmerhold - demo.qzp");
    EXPECT_EQ(cameras, 2);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 36);
    expectOnlyLineChanged("MoveSpeed 77");
    // Both dialogs must be gone from the X server, not merely finished as far as the program is
    // concerned.
    EXPECT_EQ(viewableWindowCount(), 0);

    // Create video on the desktop too: 12 frames a second for one second.
    whenShown("1117", [&](GtkWidget* window) {
        whenShown("1165", [&](GtkWidget* settings) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(findControl(settings, "1164")), 0);
            GList* fields = gtk_container_get_children(GTK_CONTAINER(findControl(settings, "1163")));
            std::vector<GtkWidget*> spins;
            for (GList* f = fields; f; f = f->next)
                if (GTK_IS_SPIN_BUTTON(f->data))
                    spins.push_back(GTK_WIDGET(f->data));
            g_list_free(fields);
            // The next lines address the fields by position as hours, minutes and seconds, so
            // their number is made sure of first.
            ASSERT_EQ(spins.size(), 3u);
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(spins[0]), 0);
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(spins[1]), 0);
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(spins[2]), 1);
            gtk_button_clicked(GTK_BUTTON(findControl(settings, "1")));
        });
        activateMenuItem(window, "40061");
        activateMenuItem(window, "40069");
    });
    // Needed only for this second run, as the first one asks for no file.
    prompter.pickerAnswers = {std::string("v")};
    EXPECT_EQ(run(&toolkit), 0);
    EXPECT_FALSE(failure) << *failure;
    EXPECT_EQ(recorded().size(), 12u);
}
