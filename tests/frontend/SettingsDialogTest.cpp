/*
 * Drives the settings dialog in memory, then the about box and the path helpers. A test hands
 * run() a script, which is registered with the toolkit and plays the user once the dialog opens
 * over the fixture's project. Expectations inside the script look at the open dialog; those after
 * run() look at what OK or Cancel left in the project. File, folder and address requests go to the
 * prompter, which gives prepared answers and records what it was asked.
 */
#include "ProjectTestSupport.h"
#include "frontend/AboutDialog.h"
#include "frontend/FilePickers.h"
#include "frontend/Links.h"
#include "frontend/SettingsDialog.h"

#include <gtest/gtest.h>

using namespace dialogs;
using S = SettingsDialog;

namespace
{
// The parameter is the language, so a TEST_P here runs once in English and once in German.
// Expected texts come from text(), which follows the current language.
struct SettingsFixture : ProjectFixture, ::testing::WithParamInterface<uint16_t>
{
    void SetUp() override
    {
        ProjectFixture::SetUp();
        // Has to come after the base SetUp, which sets the language to English.
        g_language = GetParam();
    }

    // Runs the settings dialog with `script`; its result.
    int run(std::function<void(MemoryDialogHost&)> script)
    {
        // The script must be registered before doModal, which returns once the dialog has ended.
        // That is why scripts may capture a test's locals by reference.
        toolkit.onRun(S::TEMPLATE, std::move(script));
        S dialog(&toolkit, &prompter, S::TEMPLATE, &project);
        return dialog.doModal(nullptr);
    }
};
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsFixture, ::testing::Values(LANGUAGE_ENGLISH, LANGUAGE_GERMAN));

TEST_P(SettingsFixture, TheStereoDepthShowsAHundredfoldAndOkStoresTheMovedPosition)
{
    // The depth bar has 4000 positions to 1.0, and the label shows a hundred times the value:
    // position 2000 is 0.5 and reads "50". The extrusion bar has 1000 positions to 1.0, so 1500 is
    // 1.5.
    project.StereoDepth = 1.0f;
    project.StereoModeEnable = true;
    EXPECT_EQ(run([&](MemoryDialogHost& h) {
                  EXPECT_EQ(h.sliderPos(S::ID_STEREO_DEPTH), 4000);
                  EXPECT_EQ(h.itemText(S::ID_DEPTH_TEXT), "100");
                  ASSERT_TRUE(h.slide(S::ID_STEREO_DEPTH, 2000));
                  EXPECT_EQ(h.itemText(S::ID_DEPTH_TEXT), "50");
                  ASSERT_TRUE(h.slide(S::ID_EXTRUSION, 1500));
                  EXPECT_EQ(h.itemText(S::ID_EXTRUSION_TEXT), "1.5");
                  EXPECT_EQ(project.StereoDepth, 1.0f);  // nothing stored before OK
                  h.click(IDOK);
              }),
              0);
    EXPECT_EQ(project.StereoDepth, 0.5f);
    EXPECT_EQ(project.StereoSceneExtrusion, 1.5f);
}

TEST_P(SettingsFixture, ValuesBetweenTheStepsSurviveOk)
{
    // The comparison is exact. A bar that was not moved must not replace the value with the one
    // computed back from its whole-numbered position, since the round trip could change the float.
    for (float value : {0.7f, 0.699f, 1.001f, 3.3f})
    {
        project.StereoSceneExtrusion = value;
        project.StereoDepth = value;
        run([](MemoryDialogHost& h) { h.click(IDOK); });
        EXPECT_EQ(project.StereoSceneExtrusion, value);
        EXPECT_EQ(project.StereoDepth, value);
    }
    // Outside the bar's range: held to its ends.
    project.StereoSceneExtrusion = 100.0f;
    // The depth bar's lowest position is 1, not 0, and 1 / 4000 is the 0.00025 expected below.
    project.StereoDepth = 0.0f;
    run([](MemoryDialogHost& h) { h.click(IDOK); });
    EXPECT_EQ(project.StereoSceneExtrusion, 20.0f);
    EXPECT_EQ(project.StereoDepth, 0.00025f);
}

TEST_P(SettingsFixture, AnEndNotAfterTheStartKeepsTheDialogOpenAndStoresNothing)
{
    // The start is later set to 300 as well: an end equal to the start is refused just like an
    // earlier one.
    project.VideoStartTime = 0;
    project.VideoEndTime = 300;
    const ProjectSettings before = project;
    run([&](MemoryDialogHost& h) {
        EXPECT_EQ(h.timeValue(S::ID_VIDEO_END), 300);
        // Changed before the refused OK, so that the comparison with the earlier settings also
        // covers a field that is valid by itself. The new speed stays in the dialog and is stored
        // by the second OK.
        h.slide(S::ID_MOVE_SPEED, 90);
        h.setTime(S::ID_VIDEO_START, 300);
        h.click(IDOK);
        EXPECT_TRUE(h.isRunning());
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, text(STR_END_NOT_AFTER_START));
        EXPECT_EQ(prompter.shown[0].caption, text(STR_ERROR_CAPTION));
        EXPECT_EQ(project, before);
        // 1:02:03 is 3600 + 120 + 3 = 3723 seconds; the project keeps times in whole seconds.
        h.setTime(S::ID_VIDEO_START, 3600 + 2 * 60 + 3);
        h.setTime(S::ID_VIDEO_END, 2 * 3600);
        h.click(IDOK);
        EXPECT_FALSE(h.isRunning());
    });
    EXPECT_EQ(project.VideoStartTime, 3723);
    EXPECT_EQ(project.VideoEndTime, 7200);
    EXPECT_EQ(project.MoveSpeed, 90);
}

TEST_P(SettingsFixture, ChoosingFilesOrDefaultsThenCancellingChangesNothing)
{
    project.BackgroundImage = "old.jpg";
    project.BackgroundImageActivated = true;
    project.MoveSpeed = 33;
    // The dialog shows 25 for this rate. Cancelling must leave the 29 in place and not store the
    // entry shown.
    project.VideoFps = 29;
    const ProjectSettings before = project;
    // Two rounds use up the answers in order, a file and then a folder in each.
    prompter.pickerAnswers = {std::string("new.jpg"), std::string("/a/b"), std::string("new.jpg"), std::string("/a/b")};
    // The unary plus turns both lambdas into plain function pointers. Their closure types differ,
    // and the braced list needs elements of one type.
    for (auto cancel : {+[](MemoryDialogHost& h) { h.click(IDCANCEL); }, +[](MemoryDialogHost& h) { h.close(); }})
    {
        run([&](MemoryDialogHost& h) {
            EXPECT_EQ(h.itemText(S::ID_VIDEO_FPS), "25");
            h.click(S::ID_CHOOSE_BACKGROUND);
            EXPECT_EQ(h.itemText(S::ID_BACKGROUND), "new.jpg");
            h.click(S::ID_CHOOSE_SCREENSHOTS);
            // The chosen folder gets a closing slash, and choosing it also ticks its switch.
            EXPECT_EQ(h.itemText(S::ID_SCREENSHOTS), "/a/b/");
            EXPECT_TRUE(h.isItemChecked(S::ID_SCREENSHOTS_ON));
            // Defaults refill the controls but do not touch the project. With no background image
            // left, its switch is disabled.
            h.click(S::ID_DEFAULTS);
            EXPECT_EQ(h.sliderPos(S::ID_MOVE_SPEED), 50);
            EXPECT_EQ(h.itemText(S::ID_BACKGROUND), text(STR_NO_BACKGROUND_IMAGE));
            EXPECT_FALSE(h.isItemEnabled(S::ID_BACKGROUND_ON));
            cancel(h);
        });
        EXPECT_EQ(project, before);
    }
    ASSERT_GE(prompter.fileRequests.size(), 1u);
    EXPECT_EQ(prompter.fileRequests[0].title, text(STR_OPEN_BACKGROUND_IMAGE));
    EXPECT_EQ(prompter.folderRequests[0], text(STR_CHOOSE_SCREENSHOT_FOLDER));
}

TEST_P(SettingsFixture, ChosenFilesAreStoredOnOkWithTheirSwitches)
{
    project.AudioFile.reset();
    // \xe4 is a single Latin-1 byte and not valid UTF-8, so the name needs converting for the
    // label. The folder "/" already ends in a slash and must not get a second one.
    prompter.pickerAnswers = {std::string("/music/t\xe4nze.mp3"), std::string("/")};
    run([&](MemoryDialogHost& h) {
        EXPECT_EQ(h.itemText(S::ID_AUDIO), text(STR_NO_SOUND));
        // Without a file there is nothing to switch on. Choosing one below also ticks the switch.
        EXPECT_FALSE(h.isItemEnabled(S::ID_AUDIO_ON));
        h.click(S::ID_CHOOSE_AUDIO);
        // The label shows the name as UTF-8; the settings keep the bytes chosen.
        EXPECT_EQ(h.itemText(S::ID_AUDIO), "/music/t\xc3\xa4nze.mp3");
        EXPECT_TRUE(h.isItemChecked(S::ID_AUDIO_ON));
        h.click(S::ID_CHOOSE_SCREENSHOTS);
        h.click(IDOK);
    });
    EXPECT_EQ(project.AudioFile, "/music/t\xe4nze.mp3");
    EXPECT_TRUE(project.AudioActivated);
    EXPECT_EQ(project.ScreenshotsFolder, "/");
    EXPECT_TRUE(project.ScreenshotsActivated);
    const FileRequest& audio = prompter.fileRequests.at(0);
    EXPECT_EQ(audio.title, text(STR_OPEN_AUDIO_FILE));
    ASSERT_EQ(audio.filters.size(), 4u);
    EXPECT_EQ(audio.filters[0].patterns, "*.mp3;*.wav");
    std::vector<std::string> names;
    for (const FileFilter& filter : audio.filters)
        names.push_back(filter.name);
    // The filter names depend on the language, while the patterns checked above are the same for
    // both.
    EXPECT_EQ(names, g_language == LANGUAGE_GERMAN
                         ? (std::vector<std::string>{"Alle Formate (*.mp3;*.wav)", "MP3-Audiodatei (*.mp3)",
                                                     "WAV-Audiodatei (*.wav)", "Alle Dateien (*.*)"})
                         : (std::vector<std::string>{"All Formats (*.mp3;*.wav)", "MP3-Audiofiles (*.mp3)",
                                                     "WAV-Audiofiles (*.wav)", "All Files (*.*)"}));
}

TEST_P(SettingsFixture, StereoEntryZeroDisablesTheParametersAndKeepsTheMode)
{
    project.StereoModeEnable = true;
    project.StereoMode = 1;
    run([&](MemoryDialogHost& h) {
        // Entry 0 is "off" and the modes follow it, so the selection carries two settings: whether
        // stereo is enabled and which mode it uses.
        EXPECT_EQ(items(h, S::ID_STEREO), (std::vector<std::string>{text(STR_STEREO_OFF), text(STR_STEREO_ANAGLYPH),
                                                                     text(STR_STEREO_TWO_CHANNEL)}));
        EXPECT_EQ(h.comboSelection(S::ID_STEREO), 1);
        EXPECT_TRUE(h.isItemEnabled(S::ID_STEREO_DEPTH));
        h.select(S::ID_STEREO, 0);
        for (int id : {int(S::ID_EXTRUSION), int(S::ID_STEREO_DEPTH), int(S::ID_EXTRUSION_TEXT), int(S::ID_DEPTH_TEXT), 1172, 1173, 1174,
                       1175})
            EXPECT_FALSE(h.isItemEnabled(id)) << id;
        h.click(IDOK);
    });
    EXPECT_FALSE(project.StereoModeEnable);
    // Switching off clears the enable flag alone. Mode 1 is remembered for the next time stereo is
    // switched on.
    EXPECT_EQ(project.StereoMode, 1);
}

TEST_P(SettingsFixture, TheOverlayTextKeepsItsLineBreaksAndFlagsAreStored)
{
    project.TextOverlay = false;
    project.TextOverlayText = "one\r\ntwo";
    run([&](MemoryDialogHost& h) {
        // The field is disabled while the overlay is off but still filled, so the text is not
        // lost.
        EXPECT_FALSE(h.isItemEnabled(S::ID_OVERLAY_TEXT));
        EXPECT_EQ(h.itemText(S::ID_OVERLAY_TEXT), "one\r\ntwo");
        h.click(S::ID_OVERLAY);
        EXPECT_TRUE(h.isItemEnabled(S::ID_OVERLAY_TEXT));
        h.type(S::ID_OVERLAY_TEXT, "a\r\nb\r\nc");
        for (int id : {S::ID_NO_CAMERA_TARGET, S::ID_NO_FREEFLIGHT, S::ID_NO_KEYBOARD, S::ID_NO_COLDET_KEY})
            h.click(id);
        // Entry 0 of the list is 12 frames per second.
        h.select(S::ID_VIDEO_FPS, 0);
        h.click(IDOK);
    });
    EXPECT_TRUE(project.TextOverlay);
    EXPECT_EQ(project.TextOverlayText, "a\r\nb\r\nc");
    EXPECT_TRUE(project.DisableCameraTarget && project.DisableFreeflight && project.DisableKeyboardControls &&
                project.DisableColdetKey);
    EXPECT_EQ(project.VideoFps, 12);
}

TEST_P(SettingsFixture, HelpOpensTheSettingsPage)
{
    // The prompter reports that the address could not be opened, which leads to the message
    // checked at the end.
    prompter.uriAnswers = {false};
    run([&](MemoryDialogHost& h) { h.click(S::ID_HELP); });
    // The page lies under the project's InstallPath, which the fixture sets to its temporary
    // folder. The language picks the subfolder.
    const std::string page =
        folder.path() + (g_language == LANGUAGE_GERMAN ? "/qzhelp/" : "/qzhelp_en/") + "SettingsDialog.html";
    ASSERT_EQ(prompter.openedUris.size(), 1u);
    EXPECT_EQ(prompter.openedUris[0], fileUri(page));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, text(STR_THE_ADDRESS) + page + text(STR_NOT_OPENED));
}

TEST_P(SettingsFixture, TheAboutBoxOpensItsFourLinks)
{
    // The links are clicked in the order of their ids, and the addresses opened must come in that
    // same order.
    toolkit.onRun(AboutDialog::TEMPLATE, [&](MemoryDialogHost& h) {
        EXPECT_EQ(h.caption(), "Info");
        for (int id : {1148, 1149, 1150, 1151})
        {
            EXPECT_TRUE(h.isLink(id)) << id;
            EXPECT_TRUE(h.click(id)) << id;
        }
        // Enter ends the box, and doModal then returns 0.
        h.pressEnter();
    });
    AboutDialog about(&toolkit, &prompter);
    EXPECT_EQ(about.doModal(nullptr), 0);
    EXPECT_EQ(prompter.openedUris, (std::vector<std::string>{MAKER_WEB_SITE, DISTRIBUTOR_WEB_SITE, PRODUCT_WEB_SITE,
                                                             SUPPORT_MAIL}));
}

TEST(FilePickers, PathsAndAddresses)
{
    // Only the last path component counts, so the dot in "b.c" is ignored. A leading dot, as in
    // ".hidden", starts a name and not an extension.
    EXPECT_EQ(baseName("a/b.c/scene.qzs"), "scene");
    EXPECT_EQ(baseName("demo.sar"), "demo");
    EXPECT_EQ(baseName(".hidden"), ".hidden");
    EXPECT_EQ(fileUri("/opt/my help/qzhelp/index.html"), "file:///opt/my%20help/qzhelp/index.html");
    // Escaping works byte by byte: the two UTF-8 bytes of one letter become %C3%A4. An unescaped #
    // would start a fragment and cut the path short.
    EXPECT_EQ(fileUri("/\xc3\xa4#"), "file:///%C3%A4%23");
}
