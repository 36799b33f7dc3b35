/*
 * Drives the project dialog without a screen: a script clicks, selects and drops files on an
 * in-memory dialog host while the dialog runs, and the tests then check the project, the display
 * settings and the recorded prompts. Answers to message boxes and pickers are queued before the
 * step that uses them and are taken in order. runDialog builds a new dialog over the fixture's
 * project, so changes made in one run are still there in the next unless a test resets them. Two
 * tests skip the dialog and use GlimmerholdSetup directly, for the file check and for the command
 * line.
 */
#include "ProjectTestSupport.h"
#include "frontend/GlimmerholdSetup.h"
#include "frontend/SettingsDialog.h"
#include "frontend/FilePickers.h"
#include "frontend/Links.h"
#include "player/ProjectFile.h"
#include "platform/media/AviWriter.h"
#include "platform/resources/ElfTestProgram.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

using namespace dialogs;
using D = GlimmerholdSetupDialog;

namespace
{
// Adds the language as a test parameter and the means to run the dialog to the shared project
// fixture.
struct ProjectDialogFixture : ProjectFixture, ::testing::WithParamInterface<uint16_t>
{
    void SetUp() override
    {
        // Set before the base SetUp so that its work happens in this language, and again
        // afterwards so that the test runs in it whatever that SetUp did to the global.
        g_language = GetParam();
        ProjectFixture::SetUp();
        g_language = GetParam();
    }

    // Runs the project dialog with `script` while it is open; the dialog's result.
    bool runDialog(std::function<void(MemoryDialogHost&, D&)> script, std::vector<const char*> args = {})
    {
        // The first argument is the program's name, as in argv, so tests pass only the real
        // arguments. The vector lives until run() has returned, which keeps the pointers valid.
        args.insert(args.begin(), "glimmerhold-project");
        dialog = std::make_unique<D>(&project, display.get(), &toolkit, &prompter, D::TEMPLATE, int(args.size()),
                                     args.data());
        // Registered before run(), which is what calls it. The lambda looks at the dialog member
        // only then, when the new dialog is in place.
        toolkit.onRun(D::TEMPLATE, [&, script](MemoryDialogHost& h) { script(h, *dialog); });
        return dialog->run(nullptr);
    }

    // Gives a fixed text instead of reading past the end, so a comparison fails legibly and a test
    // can also expect that nothing was shown.
    std::string message(size_t i) const { return i < prompter.shown.size() ? prompter.shown[i].text : "<none>"; }

    // Kept after the run and replaced by the next runDialog.
    std::unique_ptr<D> dialog;
};

// Frames 0 to 1080 at 30 per second, that is 36 seconds, seen by two cameras.
const std::string HALL = sceneText(0, 1080, 30, {"Orbit", "Target"});
}

// Runs each test below once per language.
INSTANTIATE_TEST_SUITE_P(Languages, ProjectDialogFixture, ::testing::Values(LANGUAGE_ENGLISH, LANGUAGE_GERMAN));

TEST_P(ProjectDialogFixture, RepeatedCameraNamesAreNumberedAndTheStartCameraIsKeptWhenInRange)
{
    // Three cameras, two of one name. The list must tell them apart because the project stores
    // only an index.
    writeSceneFile(folder / "a.qzs", sceneText(0, 30, 30, {"Cam", "Top", "Cam"}));
    struct Case
    {
        int32_t startCam;
        int selected, stored;
    };
    // Valid indexes are 0 to 2: 1 is kept, while 5 and -2 both fall back to the first camera.
    for (const Case c : {Case{1, 1, 1}, Case{5, 0, 0}, Case{-2, 0, 0}})
    {
        project.SceneFile = "a.qzs";
        project.StartCam = c.startCam;
        runDialog([&](MemoryDialogHost& h, D&) {
            EXPECT_EQ(items(h, D::ID_CAMERA), (std::vector<std::string>{"Cam", "Top", "Cam (2)"}));
            EXPECT_EQ(h.comboSelection(D::ID_CAMERA), c.selected) << c.startCam;
            EXPECT_TRUE(h.isItemEnabled(D::ID_START));
            EXPECT_EQ(h.itemText(D::ID_SCENE_NAME), "a.qzs");
            // A selection is stored at once, not when the dialog closes. The last camera is
            // chosen, then the expected one again, so the check after the run still holds.
            h.select(D::ID_CAMERA, 2);
            EXPECT_EQ(project.StartCam, 2);
            h.select(D::ID_CAMERA, c.selected);
        });
        EXPECT_EQ(project.StartCam, c.stored) << c.startCam;
    }
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_P(ProjectDialogFixture, APreviewThatCannotBeReadSaysWhyAndDisablesStart)
{
    writeSceneFile(folder / "good.qzs", HALL);
    // Each file breaks one thing: a foreign id, a layout one higher than supported, and an archive
    // whose only entry is not the scene's preview.
    writeSceneFile(folder / "other.qzs", HALL, 0x1234);
    writeSceneFile(folder / "newer.qzs", HALL, SCENE_FILE_ID, 2);
    writeSceneFile(folder / "empty.qzs", HALL, SCENE_FILE_ID, 1, "other.lws");
    folder.write("plain.qzs", "no archive at all");
    folder.write("qzsscene.lws", HALL);  // loose beside the archives: it must not count
    struct Case
    {
        const char* name;
        std::string said;
    };
    const std::vector<Case> cases = {
        {nullptr, text(STR_NO_SCENE_FILE)},
        {"gone.qzs", text(STR_THE_SCENE_FILE) + "gone.qzs" + text(STR_PREVIEW_NOT_FOUND)},
        {"plain.qzs", text(STR_INVALID_SCENE_FILE)},
        {"other.qzs", text(STR_INVALID_SCENE_FILE)},
        {"newer.qzs", text(STR_NEWER_SCENE_FILE)},
        {"empty.qzs", text(STR_SCENE_CORRUPT)},
    };
    project.SceneFile = "good.qzs";
    runDialog([&](MemoryDialogHost& h, D& d) {
        for (const Case& c : cases)
        {
            // Clearing the messages lets the count of one below apply to this case alone.
            prompter.shown.clear();
            // A good scene is loaded before each bad one, so that the empty camera list and the
            // disabled controls come from this failure and not from the one before.
            ASSERT_TRUE(d.setSceneFile("good.qzs"));
            EXPECT_FALSE(d.setSceneFile(c.name)) << c.said;
            ASSERT_EQ(prompter.shown.size(), 1u) << c.said;
            EXPECT_EQ(prompter.shown[0].text, c.said);
            EXPECT_EQ(prompter.shown[0].caption, text(STR_ERROR_CAPTION));
            EXPECT_FALSE(h.isItemEnabled(D::ID_START)) << c.said;
            EXPECT_FALSE(h.isItemEnabled(D::ID_CAMERA)) << c.said;
            EXPECT_EQ(h.comboCount(D::ID_CAMERA), 0) << c.said;
            EXPECT_EQ(h.itemText(D::ID_SCENE_NAME), text(STR_NO_SCENE_LOADED)) << c.said;
        }
    });
}

TEST_P(ProjectDialogFixture, ThePreviewRangeFillsTheVideoTimesOncePerSceneWithinOneDay)
{
    // A preview range in frames with its rate, and the start and end in seconds expected from it.
    struct Case
    {
        double first, last, fps;
        int32_t start, end;  // the times before are 7 and 9
    };
    // Frames are divided by the rate: 60 to 300 at 30 gives 2 to 10. Results are held within 0 and
    // 86399, the last second of a day, so -100 becomes 0 and 1e12 / 30 becomes 86399. An empty or
    // reversed range, such as 300 to 30, leaves 7 and 9 alone.
    const std::vector<Case> cases = {
        {0, 1080, 30, 0, 36},       {60, 300, 30, 2, 10},     {0, 90, 0, 0, 90},  // no frame rate counts as 1
        {0, 90, -5, 0, 90},         {0, 1e12, 30, 0, 86399},  {0, 0, 30, 7, 9},   // no range keeps the times
        {300, 30, 30, 7, 9},        {-100, 59, 1, 0, 59},
    };
    for (const Case& c : cases)
    {
        // The same name is reused for every case; each run builds a new dialog, so the range is
        // read afresh.
        writeSceneFile(folder / "s.qzs", sceneText(c.first, c.last, c.fps, {"C"}));
        project.SceneFile = "s.qzs";
        project.VideoStartTime = 7;
        project.VideoEndTime = 9;
        runDialog([&](MemoryDialogHost&, D& d) {
            EXPECT_EQ(project.VideoStartTime, c.start) << c.first << " " << c.last << " " << c.fps;
            EXPECT_EQ(project.VideoEndTime, c.end) << c.first << " " << c.last << " " << c.fps;
            // A second refresh of the same scene leaves times the user set.
            project.VideoStartTime = 3;
            project.VideoEndTime = 4;
            d.updateControls();
            EXPECT_EQ(project.VideoStartTime, 3);
            EXPECT_EQ(project.VideoEndTime, 4);
        });
    }
    // A missing key counts as nothing: 0 to 0 keeps the times too.
    writeSceneFile(folder / "s.qzs", "LWSC\n3\nCameraName C\n");
    project.VideoStartTime = 7;
    project.VideoEndTime = 9;
    runDialog([&](MemoryDialogHost&, D&) {});
    EXPECT_EQ(project.VideoStartTime, 7);
    EXPECT_EQ(project.VideoEndTime, 9);
}

TEST_P(ProjectDialogFixture, AnOpenedProjectKeepsTheTimesItStoresAndAChosenSceneGivesItsRange)
{
    writeSceneFile(folder / "a.qzs", sceneText(0, 300, 30, {"A"}));  // 0 to 10 s
    writeSceneFile(folder / "b.qzs", sceneText(0, 600, 30, {"B"}));  // 0 to 20 s
    // Stores 1 to 8 seconds, which differs from the ranges of both scenes, so the source of the
    // times can be told from the numbers.
    ProjectSettings saved;
    saved.SceneFile = "a.qzs";
    saved.VideoStartTime = 1;
    saved.VideoEndTime = 8;
    ASSERT_TRUE(saveProject((folder / "timed.qzp").c_str(), saved));
    const std::string timed = readWholeFile(folder / "timed.qzp");
    // A project file without times (written by hand): the scene's range fills them.
    const std::string untimed = "GlimmerholdVersion 1\nSceneFile \"a.qzs\"\n";
    // A way to open a project and the times expected afterwards. An empty open means the arguments
    // alone do it.
    struct Case
    {
        const char* how;
        std::vector<const char*> args;
        std::function<void(MemoryDialogHost&)> open;
        const char* file;
        int32_t start, end;
        bool savedAsItWas;  // by Save without edits
    };
    // Returns a script for the case table. The name is captured by value, because the parameter is
    // gone by the time the script runs.
    auto openByPicker = [&](const char* file) {
        return [this, file](MemoryDialogHost& h) {
            prompter.pickerAnswers = {folder / file};
            h.click(D::CMD_OPEN);
        };
    };
    auto openByDrop = [&](const char* file) {
        return [this, file](MemoryDialogHost& h) { ASSERT_TRUE(h.dropFile((folder / file).c_str())); };
    };
    // Stored times win over the scene's range, and a project without times takes the 0 to 10 of
    // a.qzs. In the last case b.qzs comes after the project on the command line and counts as a
    // newly chosen scene, so its 0 to 20 replaces the stored 1 to 8.
    const std::vector<Case> cases = {
        {"on the command line", {"timed.qzp"}, {}, "timed.qzp", 1, 8, true},
        {"by Open", {}, openByPicker("timed.qzp"), "timed.qzp", 1, 8, true},
        {"dropped", {}, openByDrop("timed.qzp"), "timed.qzp", 1, 8, true},
        {"without times on the command line", {"untimed.qzp"}, {}, "untimed.qzp", 0, 10, false},
        {"without times by Open", {}, openByPicker("untimed.qzp"), "untimed.qzp", 0, 10, false},
        {"without times dropped", {}, openByDrop("untimed.qzp"), "untimed.qzp", 0, 10, false},
        {"with a scene after it on the command line", {"timed.qzp", "b.qzs"}, {}, "timed.qzp", 0, 20, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        // Save in the run before may have rewritten the project, so both files are put back for
        // each case.
        folder.write("timed.qzp", timed);
        folder.write("untimed.qzp", untimed);
        project.setDefaults();
        project.ProjectFile.reset();
        // Starting with b.qzs gives the times 0 to 20 at first, so an opened project visibly has
        // to change them.
        project.SceneFile = "b.qzs";
        runDialog(
            [&](MemoryDialogHost& h, D& d) {
                // Calling an empty std::function would throw, and the command line cases have one.
                if (c.open)
                    c.open(h);
                EXPECT_EQ(project.VideoStartTime, c.start);
                EXPECT_EQ(project.VideoEndTime, c.end);
                // A refresh keeps them, and Save without edits writes the file as it was.
                d.updateControls();
                EXPECT_EQ(project.VideoStartTime, c.start);
                EXPECT_EQ(project.VideoEndTime, c.end);
                h.click(D::CMD_SAVE);
                // Only a project that had its times in the file can come out byte for byte the
                // same.
                if (c.savedAsItWas)
                {
                    EXPECT_EQ(readWholeFile(folder / c.file), timed);
                }
                // A scene chosen for the project gives its range, picked or dropped.
                prompter.pickerAnswers = {folder / "b.qzs"};
                h.click(D::CMD_OPEN_SCENE);
                EXPECT_EQ(project.VideoStartTime, 0);
                EXPECT_EQ(project.VideoEndTime, 20);
                EXPECT_EQ(items(h, D::ID_CAMERA), std::vector<std::string>{"B"});
                // Moved away from any scene's range, so the 10 below can only come from the
                // dropped a.qzs.
                project.VideoEndTime = 5;
                ASSERT_TRUE(h.dropFile((folder / "a.qzs").c_str()));
                EXPECT_EQ(project.VideoEndTime, 10);
            },
            c.args);
        EXPECT_TRUE(prompter.shown.empty()) << message(0);
    }
}

TEST_P(ProjectDialogFixture, AFailedOpenKeepsTheProjectAndItsVideoTimes)
{
    writeSceneFile(folder / "a.qzs", sceneText(0, 300, 30, {"A"}));
    folder.write("bad.qzp", "NotAProject 1\n");
    project.SceneFile = "a.qzs";
    prompter.pickerAnswers = {folder / "bad.qzp"};
    runDialog([&](MemoryDialogHost& h, D& d) {
        // Set inside the dialog, because opening a.qzs has already filled in 0 to 10. The failed
        // open must keep these values, neither clearing them nor reading the range again.
        project.VideoStartTime = 4;
        project.VideoEndTime = 6;
        h.click(D::CMD_OPEN);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, text(STR_INVALID_PROJECT_FILE) + "\n\"" + folder / "bad.qzp" + '"');
        // The message belongs to the dialog's own window, so it appears over it.
        EXPECT_EQ(prompter.shown[0].owner, d.window);
        EXPECT_EQ(project.VideoStartTime, 4);
        EXPECT_EQ(project.VideoEndTime, 6);
    });
}

TEST_P(ProjectDialogFixture, MissingFilesAreAskedAboutOrDroppedSilently)
{
    writeSceneFile(folder / "a.qzs", HALL);
    project.SceneFile = "a.qzs";
    // The background image is missing too, but its switch is off: it is dropped without a
    // question, and so no answer is queued for it.
    project.BackgroundImage = "gone.jpg";
    project.BackgroundImageActivated = false;
    project.LoadingImage = "gone2.jpg";
    project.LoadingImageActivated = true;
    project.ScreenshotsFolder = "nofolder/";
    project.ScreenshotsActivated = true;
    project.AudioFile = "gone.ogg";
    project.AudioActivated = true;
    folder.write("new.jpg", "x");
    // Yes for the loading image (a new one), No for the folder, Yes then cancel for the audio.
    prompter.answers = {IDYES, IDNO, IDYES};
    prompter.pickerAnswers = {std::string("new.jpg"), std::nullopt};
    // With its file dropped, the audio switch can no longer be used.
    runDialog([&](MemoryDialogHost& h, D&) { EXPECT_FALSE(h.isItemEnabled(D::ID_AUDIO)); });
    ASSERT_EQ(prompter.shown.size(), 3u);
    EXPECT_EQ(message(0), text(STR_THE_LOADING_IMAGE) + "gone2.jpg" + text(STR_NOT_FOUND_CHOOSE));
    EXPECT_EQ(message(1), text(STR_THE_SCREENSHOT_FOLDER) + "nofolder/" + text(STR_NOT_FOUND_CHOOSE));
    EXPECT_EQ(message(2), text(STR_THE_AUDIO_FILE) + "gone.ogg" + text(STR_NOT_FOUND_CHOOSE));
    // The low four bits of a message box type hold its set of buttons; the icon and other flags
    // lie above them.
    EXPECT_EQ(prompter.shown[0].type & 0x0F, MB_YESNO);
    EXPECT_FALSE(project.BackgroundImage);
    EXPECT_FALSE(project.BackgroundImageActivated);
    EXPECT_EQ(project.LoadingImage, "new.jpg");
    EXPECT_TRUE(project.LoadingImageActivated);
    // No to the question and a cancelled picker end the same way: the path is cleared and the
    // switch goes off with it.
    EXPECT_FALSE(project.ScreenshotsFolder);
    EXPECT_FALSE(project.ScreenshotsActivated);
    EXPECT_FALSE(project.AudioFile);
    EXPECT_FALSE(project.AudioActivated);
    ASSERT_EQ(prompter.fileRequests.size(), 2u);
    EXPECT_EQ(prompter.fileRequests[0].title, text(STR_OPEN_LOADING_IMAGE));
    EXPECT_EQ(prompter.fileRequests[1].title, text(STR_OPEN_AUDIO_FILE));
}

TEST_P(ProjectDialogFixture, TheMandatoryCheckNeedsAScene)
{
    // One start of the check: the scene set, the reply to the question, the file picked, and
    // whether the program may go on.
    struct Case
    {
        std::optional<std::string> scene;
        int answer;
        std::optional<std::string> picked;
        bool result;
        std::string asked;
    };
    writeSceneFile(folder / "a.qzs", HALL);
    // The check passes only with a scene that exists. Declining or cancelling the picker gives
    // false, and a scene that is present is accepted without any question.
    const std::vector<Case> cases = {
        {std::nullopt, IDNO, std::nullopt, false, text(STR_NO_SCENE_CHOOSE)},
        {std::nullopt, IDYES, std::string("a.qzs"), true, text(STR_NO_SCENE_CHOOSE)},
        {std::nullopt, IDYES, std::nullopt, false, text(STR_NO_SCENE_CHOOSE)},
        {std::string("x.qzs"), IDNO, std::nullopt, false,
         text(STR_THE_SCENE_FILE) + "x.qzs" + text(STR_NOT_FOUND_CHOOSE_OR_QUIT)},
        {std::string("a.qzs"), IDNO, std::nullopt, true, ""},
    };
    for (const Case& c : cases)
    {
        project.SceneFile = c.scene;
        prompter.shown.clear();
        prompter.answers = {c.answer};
        prompter.pickerAnswers = {c.picked};
        // Runs the check without the dialog, with no command line.
        GlimmerholdSetup setup(&project, display.get(), &prompter);
        EXPECT_EQ(setup.run(nullptr), c.result) << c.asked;
        EXPECT_EQ(message(0), c.asked.empty() ? "<none>" : c.asked);
        // The case that asks nothing leaves its answers in the queues, where the next setup would
        // take them.
        prompter.answers.clear();
        prompter.pickerAnswers.clear();
    }
    // Without the mandatory flag a missing scene asks with the other ending, and nothing is false.
    project.SceneFile = "x.qzs";
    prompter.shown.clear();
    prompter.answers = {IDNO};
    GlimmerholdSetup setup(&project, display.get(), &prompter);
    // Here the scene is optional: answering No drops it from the project and the check still
    // succeeds.
    EXPECT_TRUE(setup.checkFiles(false));
    EXPECT_EQ(message(0), text(STR_THE_SCENE_FILE) + "x.qzs" + text(STR_NOT_FOUND_CHOOSE));
    EXPECT_FALSE(project.SceneFile);
}

TEST_P(ProjectDialogFixture, TheMultisamplingListMapsBackToTypeAndQuality)
{
    writeSceneFile(folder / "a.qzs", HALL);
    project.SceneFile = "a.qzs";
    runDialog([&](MemoryDialogHost& h, D& d) {
        // The expected list comes from the adapter's own data, so the test holds for whatever
        // sample counts and quality levels the display offers.
        const AdapterInfo& a = display->adapters[0];
        const int n = int(a.multisampleTypes.size());
        const std::vector<std::string> list = items(h, D::ID_MULTISAMPLE);
        // One entry for none, then the n sample counts, then one entry per quality level.
        ASSERT_EQ(int(list.size()), 1 + n + int(a.qualityLevels));
        EXPECT_EQ(list[0], text(STR_MULTISAMPLE_NONE));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(list[size_t(1 + i)], std::to_string(a.multisampleTypes[size_t(i)]) + " Samples");
        for (uint32_t q = 0; q < a.qualityLevels; ++q)
            EXPECT_EQ(list[size_t(1 + n) + q], (g_language == LANGUAGE_GERMAN ? "Qualität " : "Quality ") + std::to_string(q));
        for (int s = 0; s < int(list.size()); ++s)
        {
            // Setting the selection does not store anything by itself here; apply() reads it back
            // from the list.
            h.setComboSelection(D::ID_MULTISAMPLE, s);
            d.apply();
            // Entry 0 is none, and 1 to n pick the type at s - 1. Later entries share the
            // non-maskable type and differ in quality, s - n - 1: with n = 3, entry 4 is quality 0
            // and entry 5 is quality 1.
            const uint32_t type = s == 0 ? 0 : s <= n ? a.multisampleTypes[size_t(s - 1)] : gfx::MULTISAMPLE_NONMASKABLE;
            EXPECT_EQ(settings().multisampleType, type) << s;
            EXPECT_EQ(settings().multisampleQuality, s <= n ? 0u : uint32_t(s - n - 1)) << s;
        }
    });
}

TEST_P(ProjectDialogFixture, AResolutionChosenHereIsStoredWhateverItReplaced)
{
    // A stored size out of range gave way to the default; a size chosen
    // here must be stored and end the warning about the old one.
    setModes(0, {{800, 600, 60}, {1024, 768, 60}});
    writeSceneFile(folder / "a.qzs", HALL);
    project.SceneFile = "a.qzs";
    settings().fullscreenWidth = 99999;
    // 99999 is out of range, so the size becomes 1024 x 768 and sizeReplaced records that a stored
    // value gave way.
    settings().replaceSize();
    EXPECT_TRUE(runDialog([&](MemoryDialogHost& h, D&) {
        EXPECT_EQ(h.itemText(D::ID_RESOLUTION), "1024 x 768");
        h.select(D::ID_RESOLUTION, 0);
        h.click(D::ID_START);
    }));
    EXPECT_EQ(settings().fullscreenWidth, 800);
    EXPECT_EQ(settings().fullscreenHeight, 600);
    EXPECT_FALSE(settings().sizeReplaced);
    // Loading into a fresh object shows that the chosen size reached the stored settings, not only
    // the ones in memory.
    settings().save();
    DisplaySettings stored;
    stored.load();
    EXPECT_EQ(stored.fullscreenWidth, 800);
    EXPECT_EQ(stored.fullscreenHeight, 600);
}

TEST_P(ProjectDialogFixture, AResolutionThatIsNotTwoNumbersKeepsTheReplacedSize)
{
    writeSceneFile(folder / "a.qzs", HALL);
    project.SceneFile = "a.qzs";
    struct Case
    {
        const char* text;
        int32_t width, height;
        bool replaced;
    } cases[] = {
        {"640 x 480", 640, 480, false},
        {"99999999999 x 768", 1024, 768, true},  // past any int: not a number
        {"1024 x 4294967296", 1024, 768, true},
    };
    runDialog([&](MemoryDialogHost& h, D& d) {
        for (const Case& c : cases)
        {
            // Each case starts from a replaced size, since the first one ends that state.
            settings().fullscreenWidth = 99999;
            settings().replaceSize();
            // The display would not offer these texts, so each is added at the end of the list and
            // selected by the last index.
            h.addComboString(D::ID_RESOLUTION, c.text);
            h.setComboSelection(D::ID_RESOLUTION, h.comboCount(D::ID_RESOLUTION) - 1);
            d.apply();
            EXPECT_EQ(settings().fullscreenWidth, c.width) << c.text;
            EXPECT_EQ(settings().fullscreenHeight, c.height) << c.text;
            EXPECT_EQ(settings().sizeReplaced, c.replaced) << c.text;
        }
    });
}

TEST_P(ProjectDialogFixture, TheSizeShownInPlaceOfAStoredOneTheDisplayLacksIsNoChoice)
{
    // The stored 1024 x 768 is none of the first display's sizes: the dialog
    // shows the nearest in its place. The second display has both.
    setModes(0, {{1280, 1024, 60}, {1600, 1200, 60}});
    setModes(1, {{1280, 1024, 60}, {1024, 768, 60}});
    writeSceneFile(folder / "a.qzs", HALL);
    // A way to leave the dialog and the size that must be stored afterwards.
    struct Case
    {
        const char* what;
        std::function<void(MemoryDialogHost&)> script;
        int32_t width, height;
    };
    const std::vector<Case> cases = {
        {"Exit", [](MemoryDialogHost& h) { h.click(D::ID_EXIT); }, 1024, 768},
        {"Exit in the menu", [](MemoryDialogHost& h) { h.click(D::CMD_EXIT); }, 1024, 768},
        {"the close box", [](MemoryDialogHost& h) { h.close(); }, 1024, 768},
        {"the other display, then Exit",
         [](MemoryDialogHost& h) {
             h.select(D::ID_ADAPTER, 1);
             EXPECT_EQ(h.itemText(D::ID_RESOLUTION), "1024 x 768");
             h.click(D::ID_EXIT);
         },
         1024, 768},
        {"another size, then Exit",
         [](MemoryDialogHost& h) {
             h.select(D::ID_RESOLUTION, 1);
             h.click(D::ID_EXIT);
         },
         1600, 1200},
        {"another size and back, then Exit",
         [](MemoryDialogHost& h) {
             h.select(D::ID_RESOLUTION, 1);
             h.select(D::ID_RESOLUTION, 0);
             h.click(D::ID_EXIT);
         },
         1280, 1024},
        {"Start, which plays with the size shown", [](MemoryDialogHost& h) { h.click(D::ID_START); }, 1280, 1024},
        // A quit signal ends the dialog as its close box would, and stores nothing.
        {"another size, then a quit signal",
         [](MemoryDialogHost& h) {
             h.select(D::ID_RESOLUTION, 1);
             // The quit flag is raised before the close, so the dialog can tell this from a click
             // on its close box.
             window::requestQuit();
             h.close();
         },
         1024, 768},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case begins with the same stored size on the first display, as earlier cases have
        // changed them.
        settings().adapterIndex = 0;
        settings().fullscreenWidth = 1024;
        settings().fullscreenHeight = 768;
        project.SceneFile = "a.qzs";
        runDialog([&](MemoryDialogHost& h, D&) {
            EXPECT_EQ(h.itemText(D::ID_RESOLUTION), "1280 x 1024");
            c.script(h);
        });
        // The request is global and would otherwise still be pending when the next case runs its
        // dialog.
        window::clearQuitRequest();
        EXPECT_EQ(settings().fullscreenWidth, c.width);
        EXPECT_EQ(settings().fullscreenHeight, c.height);
    }
}

TEST_P(ProjectDialogFixture, RenderSwitchesToggleWithTheirCheckMarks)
{
    writeSceneFile(folder / "a.qzs", HALL);
    project.SceneFile = "a.qzs";
    // Pairs each menu command with the project field it flips, through a pointer to member, so one
    // loop covers all of them.
    const std::vector<std::pair<int, bool ProjectSettings::*>> switches = {
        {D::CMD_LIGHTING, &ProjectSettings::Lighting},   {D::CMD_LENSFLARES, &ProjectSettings::Lensflares},
        {D::CMD_TEXTURES, &ProjectSettings::Textures},   {D::CMD_WIREFRAME, &ProjectSettings::Wireframe},
        {D::CMD_FOG, &ProjectSettings::Fog},             {D::CMD_REFLECTIONS, &ProjectSettings::Reflections},
    };
    runDialog([&](MemoryDialogHost& h, D&) {
        for (const auto& [id, field] : switches)
        {
            // Taken from the project and not assumed, so the defaults may change without breaking
            // this test.
            const bool before = project.*field;
            EXPECT_EQ(h.isItemChecked(id), before) << id;
            ASSERT_TRUE(h.click(id)) << id;
            EXPECT_EQ(project.*field, !before) << id;
            EXPECT_EQ(h.isItemChecked(id), !before) << id;
        }
        EXPECT_TRUE(h.isItemEnabled(D::CMD_EXPORT_PLAYER));
    });
}

TEST_P(ProjectDialogFixture, CreateVideoWithoutASceneSaysSoAndWithOneEndsWithTheChosenFile)
{
    project.SceneFile.reset();
    // Without a scene the command only shows a message: the dialog keeps running, no picker opens,
    // and the run ends with false.
    EXPECT_FALSE(runDialog([&](MemoryDialogHost& h, D&) {
        h.click(D::CMD_CREATE_VIDEO);
        EXPECT_TRUE(h.isRunning());
    }));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(message(0), text(STR_LOAD_SCENE_FIRST));
    EXPECT_TRUE(prompter.fileRequests.empty());

    writeSceneFile(folder / "film.qzs", HALL);
    project.SceneFile = "film.qzs";
    // A leftover number from earlier; opening the picker must set it back to 0, the image
    // sequence.
    project.VideoCompressor = 3;
    prompter.pickerAnswers = {std::string("v")};
    std::vector<std::string> compressors;
    // Runs on the controls the dialog adds to the file picker, while that picker is open.
    prompter.extraScripts.push_back([&](MemoryDialogHost& extra) {
        compressors = items(extra, D::ID_COMPRESSOR);
        EXPECT_EQ(extra.comboSelection(D::ID_COMPRESSOR), 0);
        EXPECT_FALSE(extra.isItemEnabled(D::ID_CONFIGURE));
        EXPECT_EQ(project.VideoCompressor, 0);
        // Entry 1 exists only where an encoder is installed; without one the list holds just the
        // image sequence.
        if (compressors.size() > 1)
        {
            extra.select(D::ID_COMPRESSOR, 1);
            EXPECT_EQ(project.VideoCompressor, 1);
            extra.select(D::ID_COMPRESSOR, 0);
        }
        EXPECT_EQ(project.VideoCompressor, 0);
        // The picker's Help button opens the video page.
        extra.notify(WM_COMMAND, makeCommand(IDHELP, BN_CLICKED));
    });
    // A chosen file ends the dialog by itself with true, so the script clicks nothing more.
    EXPECT_TRUE(runDialog([&](MemoryDialogHost& h, D&) { h.click(D::CMD_CREATE_VIDEO); }));
    // Also proves that the picker script ran, since nothing else fills this list.
    ASSERT_FALSE(compressors.empty());
    EXPECT_EQ(compressors[0], g_language == LANGUAGE_GERMAN ? "(BMP-Bildsequenz)" : "(BMP image sequence)");
    // The picked name had no extension; the dialog adds .avi.
    EXPECT_EQ(project.VideoFile, "v.avi");
    EXPECT_EQ(project.VideoCompressor, 0);
    ASSERT_EQ(prompter.fileRequests.size(), 1u);
    const FileRequest& r = prompter.fileRequests[0];
    EXPECT_EQ(r.title, text(STR_CREATE_VIDEO));
    EXPECT_EQ(r.name, "film");
    ASSERT_EQ(r.filters.size(), 1u);
    EXPECT_EQ(r.filters[0].name, g_language == LANGUAGE_GERMAN ? "Video-/Bild-Datei (*.avi, *.bmp)"
                                                               : "Video-/Imagefile (*.avi, *.bmp)");
    EXPECT_TRUE(r.helpButton && r.overwritePrompt);
    ASSERT_EQ(prompter.openedUris.size(), 1u);
    EXPECT_EQ(prompter.openedUris[0],
              fileUri(folder.path() + (g_language == LANGUAGE_GERMAN ? "/qzhelp/" : "/qzhelp_en/") + "VideoExport.html"));
}

// The picker lists the compressors that record the display's size; the
// entry chosen stores that compressor's own number, the same at every size
// (AMV, listed at 640 × 480 only, moves no other compressor's number).
TEST_P(ProjectDialogFixture, TheCreateVideoPickerStoresTheChosenCompressorsOwnNumber)
{
    writeSceneFile(folder / "film.qzs", HALL);
    project.SceneFile = "film.qzs";
    const std::vector<std::string>& installed = media::AviWriter::installedEncoders();
    const auto ffv1 = std::find(installed.begin(), installed.end(), "ffv1");
    ASSERT_NE(ffv1, installed.end());
    // Numbers count the installed encoders from 1, as 0 is the image sequence. An encoder found at
    // index 4, for instance, has number 5 whatever the list shows.
    const int ffv1Number = int(ffv1 - installed.begin()) + 1;
    for (const auto& [width, height, withAmv] : {std::tuple{640, 480, true}, std::tuple{1920, 1080, false}})
    {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        settings().fullscreenWidth = width;
        settings().fullscreenHeight = height;
        prompter.pickerAnswers = {std::string("v")};
        std::vector<std::string> compressors;
        int chosen = -1;
        prompter.extraScripts.push_back([&](MemoryDialogHost& extra) {
            compressors = items(extra, D::ID_COMPRESSOR);
            const auto entry = std::find(compressors.begin(), compressors.end(), "ffv1");
            ASSERT_NE(entry, compressors.end());
            // The position in this list may differ from the stored number, because entries that do
            // not fit the size are left out.
            extra.select(D::ID_COMPRESSOR, int(entry - compressors.begin()));
            chosen = project.VideoCompressor;
        });
        EXPECT_TRUE(runDialog([&](MemoryDialogHost& h, D&) { h.click(D::CMD_CREATE_VIDEO); }));
        EXPECT_EQ(chosen, ffv1Number);
        // Confirms that the two sizes really give different lists; otherwise equal numbers would
        // prove nothing.
        EXPECT_EQ(std::find(compressors.begin(), compressors.end(), "amv") != compressors.end(), withAmv);
    }
}

TEST_P(ProjectDialogFixture, EveryRefreshClearsTheVideoFile)
{
    writeSceneFile(folder / "a.qzs", HALL);
    project.SceneFile = "a.qzs";
    project.VideoFile = "old.avi";
    runDialog([&](MemoryDialogHost&, D& d) {
        EXPECT_FALSE(project.VideoFile);
        // Set again while the dialog is open, to show that a later refresh clears it as well as
        // the first one.
        project.VideoFile = "again.avi";
        d.updateControls();
        EXPECT_FALSE(project.VideoFile);
    });
}

TEST_P(ProjectDialogFixture, SaveOnANewProjectSavesAsAndARefusedSaveKeepsTheName)
{
    writeSceneFile(folder / "a.qzs", HALL);
    project.SceneFile = "a.qzs";
    // The first answer has no extension and is saved as mine.qzp. The second is for the save that
    // will be refused.
    prompter.pickerAnswers = {folder / "mine", folder / "other.qzp"};
    runDialog([&](MemoryDialogHost& h, D&) {
        const std::string unnamed = std::string("Glimmerhold - ") + text(STR_UNNAMED_PROJECT);
        EXPECT_EQ(h.caption(), unnamed);
        h.click(D::CMD_SAVE);
        EXPECT_EQ(project.ProjectFile, folder / "mine.qzp");
        EXPECT_EQ(h.caption(), "Glimmerhold - " + folder / "mine.qzp");
        EXPECT_TRUE(std::filesystem::exists(folder / "mine.qzp"));
        // A value the file cannot hold: the save is refused, name and title stay.
        project.TextOverlayText = "say \"hi\"";
        h.click(D::CMD_SAVE_AS);
        EXPECT_EQ(project.ProjectFile, folder / "mine.qzp");
        EXPECT_EQ(h.caption(), "Glimmerhold - " + folder / "mine.qzp");
        // The refused save leaves no partial file under the new name.
        EXPECT_FALSE(std::filesystem::exists(folder / "other.qzp"));
        ASSERT_EQ(prompter.shown.size(), 1u);
        // The refusal is told over the dialog.
        EXPECT_EQ(prompter.shown[0].owner, static_cast<DialogHost*>(&h));
    });
    ASSERT_EQ(prompter.fileRequests.size(), 2u);
    EXPECT_EQ(prompter.fileRequests[0].title, text(STR_SAVE_PROJECT_AS));
    EXPECT_EQ(prompter.fileRequests[0].name, text(STR_UNNAMED_PROJECT));
    ASSERT_EQ(prompter.fileRequests[0].filters.size(), 2u);
    EXPECT_EQ(prompter.fileRequests[0].filters[0].name,
              g_language == LANGUAGE_GERMAN ? "Glimmerhold-Projekt (*.qzp)" : "Glimmerhold Project (*.qzp)");
    EXPECT_EQ(prompter.fileRequests[0].filters[1].name,
              g_language == LANGUAGE_GERMAN ? "Alle Dateien (*.*)" : "All Files (*.*)");
    // Once the project has a name, the picker proposes that file and its folder.
    EXPECT_EQ(prompter.fileRequests[1].name, "mine.qzp");
    EXPECT_EQ(prompter.fileRequests[1].folder, folder.path());
}

TEST_P(ProjectDialogFixture, DroppedFilesLoadAProjectOrTakeAScene)
{
    writeSceneFile(folder / "a.qzs", sceneText(0, 300, 30, {"A"}));
    writeSceneFile(folder / "b.qzs", sceneText(0, 600, 30, {"B1", "B2"}));
    ProjectSettings saved;
    saved.SceneFile = "a.qzs";
    saved.MoveSpeed = 66;
    // The capital extension checks that a dropped project is recognized regardless of case; taken
    // for a scene, it would fail to load.
    ASSERT_TRUE(saveProject((folder / "X.QZP").c_str(), saved));
    project.SceneFile = "b.qzs";
    runDialog([&](MemoryDialogHost& h, D&) {
        EXPECT_TRUE(h.acceptsFiles());
        ASSERT_TRUE(h.dropFile((folder / "X.QZP").c_str()));
        // The speed shows that the project's settings were loaded, and the camera list below shows
        // that its scene was.
        EXPECT_EQ(project.MoveSpeed, 66);
        EXPECT_EQ(items(h, D::ID_CAMERA), std::vector<std::string>{"A"});
        ASSERT_TRUE(h.dropFile((folder / "b.qzs").c_str()));
        // A dropped scene is stored with its full path, whereas the one from the project keeps its
        // relative name.
        EXPECT_EQ(project.SceneFile, folder / "b.qzs");
        EXPECT_EQ(items(h, D::ID_CAMERA), (std::vector<std::string>{"B1", "B2"}));
    });
}

TEST_P(ProjectDialogFixture, TheCommandLineNamesProjectsAndScenes)
{
    writeSceneFile(folder / "a.qzs", HALL);
    writeSceneFile(folder / "b.qzs", HALL);
    ProjectSettings saved;
    saved.SceneFile = "a.qzs";
    saved.MoveSpeed = 12;
    ASSERT_TRUE(saveProject((folder / "x.qzp").c_str(), saved));

    // The temporary path string lives until runDialog returns, so the pointer stays valid for the
    // whole run.
    runDialog([&](MemoryDialogHost&, D&) {}, {(folder / "x.qzp").c_str()});
    EXPECT_EQ(project.MoveSpeed, 12);
    EXPECT_EQ(project.SceneFile, "a.qzs");

    // With several scenes on the command line the last one counts.
    runDialog([&](MemoryDialogHost&, D&) {}, {"a.qzs", "b.qzs"});
    EXPECT_EQ(project.SceneFile, "b.qzs");

    const ProjectSettings before = project;
    // Both spellings of the switch must be passed over and not taken for file names. The vector is
    // a temporary and ends with this statement, so the arguments may be read only during
    // construction.
    GlimmerholdSetup setup(&project, display.get(), &prompter, 3, std::vector<const char*>{"p", "/q", "/Q"}.data());
    EXPECT_EQ(project, before);
}

TEST_P(ProjectDialogFixture, SettingsRunOverTheInsensitiveProjectDialog)
{
    writeSceneFile(folder / "a.qzs", HALL);
    project.SceneFile = "a.qzs";
    project.AudioFile.reset();
    bool checked = false;
    // Runs while the settings dialog is open, inside the script of the project dialog, which is
    // therefore still on the stack.
    toolkit.onRun(SettingsDialog::TEMPLATE, [&](MemoryDialogHost& s) {
        auto* under = dynamic_cast<MemoryDialogHost*>(s.parent());
        ASSERT_NE(under, nullptr);
        EXPECT_FALSE(under->isWindowEnabled());
        // A click on the disabled dialog is refused. If it went through, the project dialog would
        // end beneath its own child.
        EXPECT_FALSE(under->click(D::ID_EXIT));
        s.slide(SettingsDialog::ID_MOVE_SPEED, 77);
        s.click(IDOK);
        checked = true;
    });
    runDialog([&](MemoryDialogHost& h, D&) {
        // Switched before the settings open, so the checks below catch an OK that writes back an
        // older copy of the project.
        h.click(D::ID_COLLISION);
        h.click(D::CMD_SETTINGS);
        EXPECT_TRUE(h.isWindowEnabled());
        EXPECT_FALSE(project.Collision);
        EXPECT_FALSE(h.isItemChecked(D::ID_COLLISION));
    });
    // Without this the test would pass even if the settings dialog had never opened.
    EXPECT_TRUE(checked);
    EXPECT_EQ(project.MoveSpeed, 77);
}

TEST_P(ProjectDialogFixture, HelpAndLinksThatCannotOpenSaySo)
{
    project.SceneFile.reset();
    // Both attempts to open an address fail, first the help page, then the web link.
    prompter.uriAnswers = {false, false};
    runDialog([&](MemoryDialogHost& h, D&) {
        EXPECT_TRUE(h.isLink(D::ID_WEB_LINK));
        h.click(D::CMD_HELP);
        h.click(D::ID_WEB_LINK);
    });
    // The help folder depends on the language. The message names this plain path, while the
    // desktop is given it as a file URI.
    const std::string page = folder.path() + (g_language == LANGUAGE_GERMAN ? "/qzhelp/" : "/qzhelp_en/") + "index.html";
    ASSERT_EQ(prompter.openedUris.size(), 2u);
    EXPECT_EQ(prompter.openedUris[0], fileUri(page));
    EXPECT_EQ(prompter.openedUris[1], std::string(PRODUCT_WEB_SITE));
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(message(0), text(STR_THE_ADDRESS) + page + text(STR_NOT_OPENED));
    EXPECT_EQ(message(1), text(STR_THE_ADDRESS) + std::string(PRODUCT_WEB_SITE) + text(STR_NOT_OPENED));
}

// A project opened from another folder: its scene, named relative to it,
// is found beside it for the preview and the export.
TEST_P(ProjectDialogFixture, AProjectFromAnotherFolderTakesTheSceneBesideIt)
{
    // Stands for the player program that the export copies.
    folder.write("glimmerhold", elfTestProgram(100));
    std::filesystem::create_directories(folder / "show");
    std::filesystem::create_directories(folder / "elsewhere/deeper");
    writeSceneFile(folder / "show/film.qzs", HALL);
    ProjectSettings saved;
    saved.SceneFile = "film.qzs";
    ASSERT_TRUE(saveProject((folder / "show/film.qzp").c_str(), saved));
    // The current directory holds no film.qzs, so a lookup that starts there finds nothing and the
    // scene must be resolved from the project's folder.
    const WorkingDir elsewhere(folder / "elsewhere/deeper");
    prompter.pickerAnswers = {folder / "film-player"};
    runDialog(
        [&](MemoryDialogHost& h, D&) {
            EXPECT_EQ(items(h, D::ID_CAMERA), (std::vector<std::string>{"Orbit", "Target"}));
            EXPECT_TRUE(h.isItemEnabled(D::ID_START));
            h.click(D::CMD_EXPORT_PLAYER);
            h.click(D::ID_EXIT);
        },
        {(folder / "show/film.qzp").c_str()});
    EXPECT_TRUE(prompter.shown.empty()) << message(0);
    // Finding the scene elsewhere must not rewrite its name: a saved project stays usable when its
    // folder is moved.
    EXPECT_EQ(project.SceneFile, "film.qzs");
    ASSERT_TRUE(std::filesystem::exists(folder / "film-player"));
    const std::string written = readWholeFile(folder / "film-player");
    // The payload ends with an eight-byte mark, so its presence shows that the file was written to
    // the end.
    EXPECT_EQ(written.substr(written.size() - 8), "GLIMPAY1");
}

TEST_P(ProjectDialogFixture, ExportPlayerWritesTheProjectAsAProgram)
{
    // Without a scene: the message, and nothing else.
    project.SceneFile.reset();
    runDialog([&](MemoryDialogHost& h, D&) { h.click(D::CMD_EXPORT_PLAYER); h.click(D::ID_EXIT); });
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(message(0), text(STR_LOAD_SCENE_FIRST));
    EXPECT_TRUE(prompter.fileRequests.empty());

    // The player program the export copies lies in the install folder.
    const std::string program = elfTestProgram(100);
    folder.write("glimmerhold", program);
    writeSceneFile(folder / "film.qzs", HALL);
    project.SceneFile = "film.qzs";
    project.ProjectFile = folder / "film.qzp";
    prompter.shown.clear();
    // The first export is cancelled in the picker, the second gets a path.
    prompter.pickerAnswers = {std::nullopt, folder / "film-player"};
    // Starts as true, so the check for false also fails if the script never gets that far.
    bool busyAfter = true;
    runDialog([&](MemoryDialogHost& h, D&) {
        h.click(D::CMD_EXPORT_PLAYER);  // cancelled: nothing happens
        EXPECT_FALSE(std::filesystem::exists(folder / "film-player"));
        h.click(D::CMD_EXPORT_PLAYER);
        busyAfter = h.isBusy();
        // Unlike creating a video, an export leaves the dialog open, so the script has to end it.
        EXPECT_TRUE(h.isRunning());
        h.click(D::ID_EXIT);
    });
    EXPECT_FALSE(busyAfter);
    EXPECT_TRUE(prompter.shown.empty()) << message(0);
    ASSERT_EQ(prompter.fileRequests.size(), 2u);
    EXPECT_EQ(prompter.fileRequests[1].title, text(STR_CREATE_APPLICATION));
    EXPECT_EQ(prompter.fileRequests[1].name, "film");
    const std::string written = readWholeFile(folder / "film-player");
    // Searching backwards from position 0 can match only at the start, so this tests that the file
    // begins with the program.
    EXPECT_EQ(written.rfind(program, 0), 0u);
    EXPECT_EQ(written.substr(written.size() - 8), "GLIMPAY1");
    // Preparing the export must not leak into the open project: scene and project names stay as
    // they were.
    EXPECT_EQ(project.SceneFile, "film.qzs");
    EXPECT_EQ(project.ProjectFile, folder / "film.qzp");

    // A failure is named, and the cursor is back.
    prompter.pickerAnswers = {folder / "no/such/folder/player"};
    runDialog([&](MemoryDialogHost& h, D&) {
        h.click(D::CMD_EXPORT_PLAYER);
        busyAfter = h.isBusy();
        h.click(D::ID_EXIT);
    });
    EXPECT_FALSE(busyAfter);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_NE(message(0).find(folder / "no/such/folder/player"), std::string::npos) << message(0);
    EXPECT_EQ(prompter.shown[0].caption, text(STR_ERROR_CAPTION));
}
