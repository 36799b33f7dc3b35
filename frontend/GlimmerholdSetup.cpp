/*
 * Turns the command line, the project's stored values and the user's choices into one
 * ProjectSettings and the display's settings, and answers whether the player shall run. The
 * constructor takes project and scene arguments first; then run() either applies the choices at
 * once and checks the files, or opens the dialog. In the dialog, updateControls() carries the
 * settings into the controls and apply() carries the controls back, so apply() has to come before
 * anything that saves, exports, ends the dialog or changes the adapter. The flag previewRangeTaken
 * goes along with the settings and tells whether the video times are settled or still to be taken
 * from the scene.
 */
#include "frontend/GlimmerholdSetup.h"

#include "foundation/DiskFile.h"
#include "foundation/Report.h"
#include "frontend/AboutDialog.h"
#include "frontend/FilePickers.h"
#include "frontend/Hyperlink.h"
#include "frontend/Links.h"
#include "frontend/PlayerExport.h"
#include "frontend/ScenePreview.h"
#include "frontend/SettingsDialog.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/Prompter.h"
#include "platform/window/Window.h"
#include "player/LocalizedString.h"
#include "player/ProjectFile.h"
#include "player/ProjectSettings.h"
#include "player/export/VideoExporter.h"
#include "render/Display.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <strings.h>
#include <system_error>
#include <utility>
#include <vector>

using namespace dialogs;

namespace
{
// Compares the tail without regard to case, so "SHOW.QZS" matches ".qzs". The length test comes
// first because the pointer arithmetic would otherwise start before the string.
bool endsWith(const std::string& name, const char* extension)
{
    const size_t n = std::char_traits<char>::length(extension);
    return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, extension) == 0;
}

// While it lives, the messages of the project file's reader and writer are
// message boxes of the prompter over the given window.
class MessagesOver
{
public:
    // Guards may nest: each remembers the one it replaces, and show() uses the innermost. They
    // have to end in the reverse order of their making, which block scope ensures.
    MessagesOver(Prompter* prompter, DialogHost* owner) : m_outer(s_current)
    {
        m_prompter = prompter;
        m_owner = owner;
        s_current = this;
        // Without a prompter the report sink stays as it was, and the destructor then restores
        // nothing. s_current still points here, so an outer guard's show() finds no prompter and
        // stays silent meanwhile.
        m_sink = prompter ? setReportSink({show, canShow}) : ReportSink{};
    }
    ~MessagesOver()
    {
        if (m_prompter)
            setReportSink(m_sink);
        // Set back after the sink, so that the outer guard's messages go to its own window again.
        s_current = m_outer;
    }
    // A copy would put the sink and s_current back a second time, possibly after a newer guard
    // took over.
    MessagesOver(const MessagesOver&) = delete;
    MessagesOver& operator=(const MessagesOver&) = delete;

private:
    // The sink takes plain functions without an object, so the prompter and the window are found
    // through s_current.
    static void show(const char* message, const char* caption)
    {
        if (s_current && s_current->m_prompter)
            s_current->m_prompter->messageBox(s_current->m_owner, message, caption, MB_OK | MB_ICONERROR);
    }
    // Told to quit, the message box answers at once, unshown (a second
    // damaged project file after the signal came at the first one's box).
    static bool canShow() { return !window::quitRequested(); }

    // The innermost living guard; m_outer links it to the ones around it, and null ends the chain.
    static inline MessagesOver* s_current = nullptr;
    MessagesOver* m_outer;
    Prompter* m_prompter = nullptr;
    DialogHost* m_owner = nullptr;
    ReportSink m_sink;
};

// A folder, as the screenshot folder names it.
bool folderExists(const std::string& name)
{
    // With an error_code, is_directory answers false for a missing or unreadable path instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_directory(DiskFile::mapName(name), error);
}

// The compressors the video picker lists, kept while it is open: name and number.
std::vector<std::pair<std::string, int>> g_compressors;

constexpr const char* WINDOW_TITLE = "Glimmerhold - ";

// The colours of the project dialog: a dark dialog, white static texts, grey
// edit boxes; the web link sits on a light panel, where its dark blue reads.
constexpr const char* PROJECT_STYLE =
    "#project-dialog { background-color: #363837; }\n"
    "#project-dialog label { color: #FFFFFF; }\n"
    "#project-dialog button label, #project-dialog menu label { color: #000000; }\n"
    "#project-dialog entry { background-color: #878787; color: #000000; }\n"
    "#project-dialog #link-panel { background-color: #E8E8E8; border-radius: 3px; }\n";
}

// Arguments are taken in order, and other extensions are ignored. With "a.qzp b.qzs" the project
// is loaded first, then its scene is replaced by b.qzs and the times count as unsettled again. The
// messages have no owner window, since none is open yet.
GlimmerholdSetup::GlimmerholdSetup(ProjectSettings* settings, Display* display, Prompter* prompter, int argc,
                                   const char* const* argv)
    : Setup(display), settings(settings), prompter(prompter)
{
    MessagesOver messages(prompter, nullptr);
    for (int i = 1; i < argc && argv; ++i)
    {
        // A null entry becomes an empty argument, which the test below skips.
        const std::string arg = argv[i] ? argv[i] : "";
        // Options: nothing of them changes the project.
        if (arg.empty() || arg[0] == '-' || strcasecmp(arg.c_str(), "/q") == 0)
            continue;
        if (endsWith(arg, ".qzp"))
        {
            // The times the project stores stand; without them its scene's range fills them.
            bool timesStored = false;
            // A load that fails leaves previewRangeTaken as an earlier argument set it.
            if (loadProject(arg.c_str(), *settings, &timesStored))
                previewRangeTaken = timesStored;
        }
        else if (endsWith(arg, ".qzs"))
        {
            // The scene alone changes here; the project's other settings stay, but times that
            // belonged to another scene no longer count as settled.
            settings->SceneFile = arg;
            previewRangeTaken = false;
        }
    }
}

// The way without a dialog. False comes back when no scene is left after the questions; other
// missing files merely lose their feature.
bool GlimmerholdSetup::run(DialogHost*)
{
    onAdapterChanged();
    apply();
    return checkFiles(true);
}

// Asks whether to replace a missing file and overwrites the field in every case: with the picked
// path on Yes, with nothing on No, on a cancelled picker or without a prompter. Callers therefore
// build the text from the old path beforehand.
template <class Pick>
void GlimmerholdSetup::askAndReplace(const std::string& text, std::optional<std::string>& field, Pick pick)
{
    const std::string caption = loadLocalizedString(STR_ERROR_CAPTION);
    const bool yes =
        prompter && prompter->messageBox(ownerWindow(), text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
    field = yes ? pick() : std::nullopt;
}

// Settles each path that does not exist, by a new choice or by clearing it. With mandatory set a
// scene is required and its absence gives false; otherwise an empty scene is accepted silently and
// the result is true.
bool GlimmerholdSetup::checkFiles(bool mandatory)
{
    ProjectSettings& s = *settings;
    DiskFile disk;
    Prompter* p = prompter;
    DialogHost* owner = ownerWindow();
    auto pickScene = [&] {
        return p ? chooseSceneFile(*p, owner, loadLocalizedString(STR_OPEN_SCENE_TITLE)) : std::nullopt;
    };
    // A project without a scene is normal while the dialog is open, so the question is asked just
    // before a run.
    if (!s.SceneFile)
    {
        if (mandatory)
            askAndReplace(loadLocalizedString(STR_NO_SCENE_CHOOSE), s.SceneFile, pickScene);
    }
    else if (!disk.exists(s.sceneFileToOpen().c_str()))
    {
        // The existence test uses the path sceneFileToOpen() gives, while the message shows the
        // name as the project holds it. The mandatory text differs because refusing then ends the
        // program.
        const std::string text = std::string(loadLocalizedString(STR_THE_SCENE_FILE)) + *s.SceneFile +
                                 loadLocalizedString(mandatory ? STR_NOT_FOUND_CHOOSE_OR_QUIT : STR_NOT_FOUND_CHOOSE);
        askAndReplace(text, s.SceneFile, pickScene);
    }
    // Leaves before the optional files, so that nobody is asked about images or audio for a run
    // that will not start.
    if (mandatory && !s.SceneFile)
        return false;

    // Pointers to members let one loop treat the four optional paths and their switches alike. The
    // folder flag picks the kind of existence test.
    struct Item
    {
        std::optional<std::string> ProjectSettings::*field;
        bool ProjectSettings::*activated;
        uint16_t what, title;
        bool folder;
    };
    // The order of the rows is the order in which the questions appear.
    const Item items[] = {
        {&ProjectSettings::BackgroundImage, &ProjectSettings::BackgroundImageActivated, STR_THE_BACKGROUND_IMAGE,
         STR_OPEN_BACKGROUND_IMAGE, false},
        {&ProjectSettings::LoadingImage, &ProjectSettings::LoadingImageActivated, STR_THE_LOADING_IMAGE,
         STR_OPEN_LOADING_IMAGE, false},
        {&ProjectSettings::ScreenshotsFolder, &ProjectSettings::ScreenshotsActivated, STR_THE_SCREENSHOT_FOLDER,
         STR_CHOOSE_SCREENSHOT_FOLDER, true},
        {&ProjectSettings::AudioFile, &ProjectSettings::AudioActivated, STR_THE_AUDIO_FILE, STR_OPEN_AUDIO_FILE,
         false},
    };
    for (const Item& item : items)
    {
        std::optional<std::string>& field = s.*item.field;
        if (field && !(item.folder ? folderExists(*field) : disk.exists(field->c_str())))
        {
            // A missing file is worth a question only if its feature is on. With the feature off,
            // the stale path is dropped without a word.
            if (s.*item.activated)
            {
                const std::string text = std::string(loadLocalizedString(item.what)) + *field +
                                         loadLocalizedString(STR_NOT_FOUND_CHOOSE);
                askAndReplace(text, field, [&]() -> std::optional<std::string> {
                    if (!p)
                        return std::nullopt;
                    const char* title = loadLocalizedString(item.title);
                    // The row's field decides the picker: the folder and the audio file have their
                    // own, and the two images share the JPEG one.
                    if (item.field == &ProjectSettings::ScreenshotsFolder)
                        return browseForFolder(*p, owner, title);
                    if (item.field == &ProjectSettings::AudioFile)
                        return chooseAudioFile(*p, owner, title);
                    return chooseJpegFile(*p, owner, title);
                });
            }
            else
                field.reset();
        }
        // Runs for paths that were never set as well, so after the loop no feature is on without a
        // path.
        if (!field)
            s.*item.activated = false;
    }
    return true;
}

GlimmerholdSetupDialog::GlimmerholdSetupDialog(ProjectSettings* settings, Display* display, Toolkit* toolkit,
                                               Prompter* prompter, uint16_t templateId, int argc,
                                               const char* const* argv)
    : GlimmerholdSetup(settings, display, prompter, argc, argv), Dialog(templateId, toolkit)
{
}

bool GlimmerholdSetupDialog::run(DialogHost* parent)
{
    // A quit signal ends the dialog as Exit would, and Exit reads the
    // controls into the display settings, which the display stores as it
    // goes. A signal writes nothing unsaved: they go back to what they were.
    const DisplaySettings before = *display->settings;
    // Start and the video command end the dialog with 0, Exit and closing with -1, so 0 alone
    // means that the player shall run.
    const bool start = doModal(parent) == 0;
    if (window::quitRequested())
        *display->settings = before;
    return start;
}

// Carries the controls into the display and project settings. If the stored size is 1234 x 700 and
// the list shows 1024 x 768 in its place, m_sizeInPlace holds "1024 x 768" and the stored size
// survives; once m_sizeInPlace is cleared, the shown size is stored.
void GlimmerholdSetupDialog::apply()
{
    DisplaySettings& d = *display->settings;
    // A resolution chosen here is stored, whatever stored size it replaced;
    // the one shown in place of a stored size the adapter lacks is no choice.
    const std::string resolution = getItemText(ID_RESOLUTION);
    if ((m_sizeInPlace.empty() || resolution != m_sizeInPlace) &&
        parseResolution(resolution, &d.fullscreenWidth, &d.fullscreenHeight) == 2)
        d.sizeReplaced = false;

    settings->AudioActivated = isItemChecked(ID_AUDIO);
    settings->Collision = isItemChecked(ID_COLLISION);
    settings->StereoModeEnable = isItemChecked(ID_STEREO);

    if (!window)
        return;
    const AdapterInfo* a = adapter();
    const int offered = a ? int(a->multisampleTypes.size()) : 0;
    // The list holds "none" at 0, then the sample types, then the quality levels. With 3 types,
    // selection 2 is multisampleTypes[1], and selection 5 is quality level 5 - 3 - 1 = 1. Without
    // an adapter offered is 0, so a positive selection takes the quality branch and never reaches
    // through the null pointer.
    const int selected = getComboSelection(ID_MULTISAMPLE);
    if (selected > offered)
    {
        d.multisampleType = gfx::MULTISAMPLE_NONMASKABLE;
        d.multisampleQuality = uint32_t(selected - offered - 1);
    }
    else
    {
        d.multisampleType = selected == 0 ? 0 : a->multisampleTypes[size_t(selected - 1)];
        d.multisampleQuality = 0;
    }
}

// Rebuilds the multisample list in the very layout apply() decodes; a change to the order of the
// entries has to be made in both. A stored type or quality that the adapter does not offer falls
// back to entry 0.
void GlimmerholdSetupDialog::selectMultisampleType(uint32_t deviceType, uint32_t backBufferFormat, bool windowed)
{
    Setup::selectMultisampleType(deviceType, backBufferFormat, windowed);
    const AdapterInfo* a = adapter();
    const DisplaySettings& d = *display->settings;
    clearCombo(ID_MULTISAMPLE);
    addComboString(ID_MULTISAMPLE, loadLocalizedString(STR_MULTISAMPLE_NONE));
    char label[128];
    int selection = 0;
    const size_t offered = a ? a->multisampleTypes.size() : 0;
    for (size_t i = 0; i < offered; ++i)
    {
        // snprintf cuts a translated text that is too long for the buffer and still terminates it.
        std::snprintf(label, sizeof label, loadLocalizedString(STR_MULTISAMPLE_SAMPLES), int(a->multisampleTypes[i]));
        addComboString(ID_MULTISAMPLE, label);
        // Type 0 means no multisampling and belongs to entry 0, hence the separate test and the
        // shift by one.
        if (d.multisampleType != 0 && d.multisampleType == a->multisampleTypes[i])
            selection = int(i) + 1;
    }
    const uint32_t levels = a ? a->qualityLevels : 0;
    for (uint32_t level = 0; level < levels; ++level)
    {
        std::snprintf(label, sizeof label, loadLocalizedString(STR_MULTISAMPLE_QUALITY), int(level));
        addComboString(ID_MULTISAMPLE, label);
    }
    // The inverse of the arithmetic in apply(): with 3 types and quality 1 the selection is 3 + 1
    // + 1 = 5. A quality beyond the levels leaves the selection found above.
    if (d.multisampleType == gfx::MULTISAMPLE_NONMASKABLE && d.multisampleQuality < levels)
        selection = int(offered + 1 + d.multisampleQuality);
    setComboSelection(ID_MULTISAMPLE, selection);
}

void GlimmerholdSetupDialog::selectDisplayMode(uint32_t displayFormat)
{
    const Resolutions list = resolutions(displayFormat, false);
    clearCombo(ID_RESOLUTION);
    for (const std::string& label : list.labels)
        addComboString(ID_RESOLUTION, label.c_str());
    setComboSelection(ID_RESOLUTION, list.selected);
    const DisplaySettings& d = *display->settings;
    // Built in the form of the list's labels, such as "1024 x 768", because the two are compared
    // as text.
    const std::string stored = std::to_string(d.fullscreenWidth) + " x " + std::to_string(d.fullscreenHeight);
    // Cleared first, so that an empty list or a stored size that is on offer leaves no mark, and
    // apply() then takes the shown entry as a choice.
    m_sizeInPlace.clear();
    if (!list.labels.empty() && list.labels[size_t(list.selected)] != stored)
        m_sizeInPlace = list.labels[size_t(list.selected)];
}

bool GlimmerholdSetupDialog::onInitDialog()
{
    // Files dropped on the window arrive in handleMessage() as WM_DROPFILES.
    window->acceptFiles(true);
    window->setStyleSheet(PROJECT_STYLE);
    updateControls();
    makeHyperlink(window, ID_WEB_LINK);
    return true;
}

// Pass true only while SceneFile is set, since it is dereferenced. False also empties the camera
// list, which may still hold the cameras of an earlier scene, and bars Start.
void GlimmerholdSetupDialog::showSceneState(bool loaded)
{
    if (loaded)
    {
        setItemText(ID_SCENE_NAME, settings->SceneFile->c_str());
        enableItem(ID_START, true);
        enableItem(ID_CAMERA, true);
    }
    else
    {
        setItemText(ID_SCENE_NAME, loadLocalizedString(STR_NO_SCENE_LOADED));
        enableItem(ID_START, false);
        clearCombo(ID_CAMERA);
        enableItem(ID_CAMERA, false);
    }
}

// Refreshes the whole dialog after opening, loading or starting a project, and also after a failed
// load.
void GlimmerholdSetupDialog::updateControls()
{
    ProjectSettings& s = *settings;
    setText((std::string(WINDOW_TITLE) + (s.ProjectFile ? *s.ProjectFile : loadLocalizedString(STR_UNNAMED_PROJECT)))
                .c_str());
    // Comes before the controls are filled, because it may replace or clear paths and switch
    // features off, and the controls must show the result.
    checkFiles(false);
    // A video's path belongs to a single run: CMD_CREATE_VIDEO sets it just before it ends the
    // dialog, so one found here is stale.
    s.VideoFile.reset();
    // Testing SceneFile first keeps readScenePreview() from reporting a missing scene for a
    // project that simply has none.
    showSceneState(s.SceneFile && readScenePreview());

    clearCombo(ID_ADAPTER);
    for (const std::string& name : adapterNames())
        addComboString(ID_ADAPTER, name.c_str());
    setComboSelection(ID_ADAPTER, display->settings->adapterIndex);

    enableItem(ID_AUDIO, s.AudioFile.has_value());
    enableItem(ID_AUDIO_LABEL, s.AudioFile.has_value());
    onAdapterChanged();

    setItemChecked(ID_AUDIO, s.AudioActivated);
    setItemChecked(ID_COLLISION, s.Collision);
    setItemChecked(ID_STEREO, s.StereoModeEnable);
    setMenuItemState(s.Lighting, CMD_LIGHTING);
    setMenuItemState(s.Lensflares, CMD_LENSFLARES);
    setMenuItemState(s.Textures, CMD_TEXTURES);
    setMenuItemState(s.Wireframe, CMD_WIREFRAME);
    setMenuItemState(s.Fog, CMD_FOG);
    setMenuItemState(s.Reflections, CMD_REFLECTIONS);
}

// Takes another scene into the project and previews it. The script name returns to its default,
// and the new scene's range may replace the video times. SceneFile keeps the name even if the
// preview fails; Start is then disabled. A null name clears the scene and brings the message for
// having none.
bool GlimmerholdSetupDialog::setSceneFile(const char* name)
{
    if (window)
        window->setBusy(true);
    settings->SceneFile = name ? std::optional<std::string>(name) : std::nullopt;
    settings->ScriptFile = "scene.scr";
    previewRangeTaken = false;
    const bool loaded = readScenePreview();
    showSceneState(loaded);
    if (window)
        window->setBusy(false);
    return loaded;
}

void GlimmerholdSetupDialog::showMessage(uint16_t textId)
{
    const std::string text = loadLocalizedString(textId);
    const std::string caption = loadLocalizedString(STR_ERROR_CAPTION);
    if (prompter)
        prompter->messageBox(window, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

// Reads the scene's cameras and time range into the dialog. Every failure shows its message and
// returns before the times, the start camera or the camera list are touched;
// showSceneState(false), called by both callers, then clears the list.
bool GlimmerholdSetupDialog::readScenePreview()
{
    ProjectSettings& s = *settings;
    if (!s.SceneFile)
    {
        showMessage(STR_NO_SCENE_FILE);
        return false;
    }
    ScenePreview preview;
    switch (readScenePreviewFile(s.sceneFileToOpen().c_str(), preview))
    {
    case ScenePreviewError::None:
        break;
    case ScenePreviewError::NotFound:
    {
        const std::string text = std::string(loadLocalizedString(STR_THE_SCENE_FILE)) + *s.SceneFile +
                                 loadLocalizedString(STR_PREVIEW_NOT_FOUND);
        const std::string caption = loadLocalizedString(STR_ERROR_CAPTION);
        if (prompter)
            prompter->messageBox(window, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        return false;
    }
    case ScenePreviewError::NotScene:
        showMessage(STR_INVALID_SCENE_FILE);
        return false;
    case ScenePreviewError::Newer:
        showMessage(STR_NEWER_SCENE_FILE);
        return false;
    case ScenePreviewError::Corrupt:
        showMessage(STR_SCENE_CORRUPT);
        return false;
    }
    // Done once per scene, so that reading the same scene again does not overwrite times the
    // project stored or the user set since.
    if (!previewRangeTaken)
    {
        // A scene without a usable range keeps the times as they are.
        preview.videoTimes(s.VideoStartTime, s.VideoEndTime);
        previewRangeTaken = true;
    }
    clearCombo(ID_CAMERA);
    // Counts the names met so far to tell equal ones apart: three cameras called "Cam" are listed
    // as "Cam", "Cam (2)" and "Cam (3)". Each camera gets one entry in the scene's order, because
    // the position in the list is what StartCam stores.
    std::map<std::string, int> seen;
    for (const std::string& name : preview.cameras)
    {
        const int before = seen[name]++;
        const std::string label = before == 0 ? name : name + " (" + std::to_string(before + 1) + ")";
        addComboString(ID_CAMERA, label.c_str());
    }
    // The project's start camera when the scene has it, else the first.
    if (s.StartCam < 0 || size_t(s.StartCam) >= preview.cameras.size())
        s.StartCam = 0;
    setComboSelection(ID_CAMERA, s.StartCam);
    return true;
}

void GlimmerholdSetupDialog::loadProjectAndRefresh(const char* name)
{
    bool loaded;
    bool timesStored = false;
    {
        // The guard ends with this block, before updateControls() asks its own questions through
        // the prompter.
        MessagesOver messages(prompter, window);
        loaded = loadProject(name, *settings, &timesStored);
    }
    // The times the project stores stand; without them its scene's range
    // fills them. A failed load keeps the project, and with it whether its
    // times are settled.
    if (loaded)
        previewRangeTaken = timesStored;
    updateControls();
}

void GlimmerholdSetupDialog::saveAs()
{
    if (!prompter)
        return;
    const std::optional<std::string> chosen =
        chooseProjectFileToSave(*prompter, window, loadLocalizedString(STR_SAVE_PROJECT_AS), *settings);
    if (!chosen)
        return;
    // Waits until a name is chosen, so a cancelled picker leaves the settings untouched.
    apply();
    bool saved;
    {
        MessagesOver messages(prompter, window);
        saved = saveProject(chosen->c_str(), *settings);
    }
    // The project takes the new name only once it is stored under it.
    if (!saved)
        return;
    settings->ProjectFile = *chosen;
    setText((std::string(WINDOW_TITLE) + *chosen).c_str());
}

// The settings dialog works on the same ProjectSettings, so the three check boxes are stored
// before it opens and shown again afterwards. Without the first step, unsaved ticks would be lost
// when the boxes are set back.
void GlimmerholdSetupDialog::runSettings()
{
    settings->AudioActivated = isItemChecked(ID_AUDIO);
    settings->Collision = isItemChecked(ID_COLLISION);
    settings->StereoModeEnable = isItemChecked(ID_STEREO);
    {
        SettingsDialog dialog(toolkit, prompter, SettingsDialog::TEMPLATE, settings);
        dialog.doModal(window);
    }
    // The audio file may have been chosen or removed in that dialog, and its check box is usable
    // only with a file.
    const bool audio = settings->AudioFile.has_value();
    enableItem(ID_AUDIO, audio);
    enableItem(ID_AUDIO_LABEL, audio);
    setItemChecked(ID_AUDIO, settings->AudioActivated);
    setItemChecked(ID_COLLISION, settings->Collision);
    setItemChecked(ID_STEREO, settings->StereoModeEnable);
}

intptr_t GlimmerholdSetupDialog::handleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message != WM_DROPFILES)
        return Dialog::handleMessage(message, wParam, lParam);
    // For this message lParam carries the address of the dropped path. A null becomes an empty
    // name, which matches neither extension; the drop counts as handled all the same.
    const char* dropped = reinterpret_cast<const char*>(lParam);
    const std::string name = dropped ? dropped : "";
    if (endsWith(name, ".qzp"))
        loadProjectAndRefresh(name.c_str());
    else if (endsWith(name, ".qzs"))
        setSceneFile(name.c_str());
    return 1;
}

void GlimmerholdSetupDialog::onClose()
{
    // Closing the window acts as Exit does: the controls are read while they still exist, then the
    // dialog ends.
    apply();
    end(-1);
}

// Returns true for the commands that end the dialog and for the web link, false for the rest.
bool GlimmerholdSetupDialog::onCommand(uint16_t id, uint16_t code)
{
    ProjectSettings& s = *settings;
    // The menu item has the id of the command being handled, so one helper serves all six
    // switches; its false is the command's own result.
    auto toggle = [&](bool& flag) {
        flag = !flag;
        setMenuItemState(flag, id);
        return false;
    };
    switch (id)
    {
    case ID_START:
        // Playing with the resolution shown chooses it.
        m_sizeInPlace.clear();
        apply();
        end(0);
        return true;
    case ID_EXIT:
    case CMD_EXIT:
        apply();
        end(-1);
        return true;
    case ID_RESOLUTION:
        // The user's pick is a choice, even of the entry shown in place of the stored size.
        if (code == CBN_SELENDOK)
            m_sizeInPlace.clear();
        return false;
    case ID_ADAPTER:
        if (code == CBN_SELENDOK)
        {
            // The selections still refer to the old adapter's lists, so they are stored before the
            // index changes and onAdapterChanged() runs for the new adapter.
            apply();
            display->settings->adapterIndex = getComboSelection(ID_ADAPTER);
            onAdapterChanged();
        }
        return false;
    case ID_CAMERA:
        if (code == CBN_SELENDOK)
            s.StartCam = getComboSelection(ID_CAMERA);
        return false;
    case CMD_OPEN_SCENE:
    case ID_CHOOSE_SCENE:
        if (prompter)
            if (const std::optional<std::string> chosen =
                    chooseSceneFile(*prompter, window, loadLocalizedString(STR_OPEN_SCENE_TITLE)))
                setSceneFile(chosen->c_str());
        return false;
    case CMD_SAVE_AS:
        saveAs();
        return false;
    case CMD_SAVE:
        // A project without a file has no name to save under, so Save acts as Save As.
        if (!s.ProjectFile)
        {
            saveAs();
            return false;
        }
        {
            apply();
            MessagesOver messages(prompter, window);
            saveProject(s.ProjectFile->c_str(), s);
        }
        return false;
    case CMD_OPEN:
        if (prompter)
            if (const std::optional<std::string> chosen =
                    chooseProjectFileToOpen(*prompter, window, loadLocalizedString(STR_OPEN_PROJECT)))
                loadProjectAndRefresh(chosen->c_str());
        return false;
    case CMD_NEW:
        s.ProjectFile.reset();
        s.setDefaults();
        // The next scene may supply the times again, in place of the defaults just set.
        previewRangeTaken = false;
        updateControls();
        return false;
    case CMD_HELP:
        if (prompter)
            openHelpPage(*prompter, window, s, "index.html");
        return false;
    case CMD_ABOUT:
    {
        AboutDialog about(toolkit, prompter);
        about.doModal(window);
        return false;
    }
    case CMD_SETTINGS:
        runSettings();
        return false;
    case CMD_LIGHTING:
        return toggle(s.Lighting);
    case CMD_LENSFLARES:
        return toggle(s.Lensflares);
    case CMD_TEXTURES:
        return toggle(s.Textures);
    case CMD_WIREFRAME:
        return toggle(s.Wireframe);
    case CMD_FOG:
        return toggle(s.Fog);
    case CMD_REFLECTIONS:
        return toggle(s.Reflections);
    case CMD_EXPORT_PLAYER:
        exportStandalonePlayer();
        return false;
    case CMD_CREATE_VIDEO:
    {
        if (!s.SceneFile)
        {
            showMessage(STR_LOAD_SCENE_FIRST);
            return false;
        }
        // Zero stands for the bitmap sequence. It stays if the picker runs without the compressor
        // list or the user leaves that list alone.
        s.VideoCompressor = 0;
        std::optional<std::string> chosen = chooseVideoFile(loadLocalizedString(STR_CREATE_VIDEO));
        if (!chosen)
            return false;
        s.VideoFile = std::move(chosen);
        // As with Start, the resolution shown counts as chosen, so apply() must find the mark
        // cleared.
        m_sizeInPlace.clear();
        apply();
        end(0);
        return true;
    }
    case CMD_WEB_SITE:
    case ID_WEB_LINK:
        if (prompter)
            openLink(*prompter, window, PRODUCT_WEB_SITE);
        return true;
    default:
        return false;
    }
}

void GlimmerholdSetupDialog::exportStandalonePlayer()
{
    ProjectSettings& s = *settings;
    if (!s.SceneFile)
    {
        showMessage(STR_LOAD_SCENE_FIRST);
        return;
    }
    if (!prompter)
        return;
    const std::optional<std::string> output =
        chooseExportFile(*prompter, window, s, loadLocalizedString(STR_CREATE_APPLICATION));
    if (!output)
        return;
    // Declared outside the block, so that the result outlives the busy cursor and the messages
    // below appear without it.
    PlayerExportResult result;
    {
        // The busy cursor goes whichever way the export ends.
        const dialogs::BusyCursor busy(window);
        apply();
        result = exportPlayer(s, *output, playerTemplatePath(s));
    }
    const std::string caption = loadLocalizedString(STR_ERROR_CAPTION);
    // An export that fails without giving a reason shows no error box. What was left out is
    // reported separately, whatever the outcome.
    if (!result.written && !result.failure.empty())
        prompter->messageBox(window, result.failure.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    if (const std::string leftOut = leftOutText(result.leftOut); !leftOut.empty())
        prompter->messageBox(window, leftOut.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

std::optional<std::string> GlimmerholdSetupDialog::chooseVideoFile(const char* title)
{
    if (!prompter)
        return std::nullopt;
    FileRequest r;
    r.kind = FileRequest::Kind::Save;
    r.title = title ? title : "";
    r.filters = {{loadLocalizedString(STR_VIDEO_FILE_FILTER), "*.avi;*.bmp"}};
    r.defaultExtension = "avi";
    r.overwritePrompt = true;
    r.helpButton = true;
    // Proposes the scene's base name: "a/b.qzs" gives "b".
    r.name = settings->SceneFile ? baseName(*settings->SceneFile) : std::string();
    // The compressor list is an extra part of the picker. If the language has no template for it,
    // the picker opens plain.
    if (const std::optional<std::string_view> extra = findTemplate(VIDEO_TEMPLATE, g_language))
    {
        r.extraTemplate = *extra;
        r.extraProc = videoExportHookProc;
        // Comes back as lParam of WM_INITDIALOG, which is how the static hook finds this dialog.
        r.extraParam = reinterpret_cast<intptr_t>(this);
    }
    return prompter->chooseFile(window, r);
}

// Runs the compressor list inside the file picker and writes the choice straight into
// VideoCompressor, so chooseVideoFile() has just the path to return.
intptr_t GlimmerholdSetupDialog::videoExportHookProc(DialogHost* dialog, uint32_t message, uintptr_t wParam,
                                                    intptr_t lParam)
{
    if (message == WM_INITDIALOG)
    {
        auto* self = reinterpret_cast<GlimmerholdSetupDialog*>(lParam);
        // Later messages carry no pointer in lParam, so it is kept with the dialog. Until then
        // userData() may be null, and such messages are passed over below.
        dialog->setUserData(self);
        const DisplaySettings& d = *self->display->settings;
        std::map<std::string, int> codecs;
        listVideoCodecs(d.fullscreenWidth, d.fullscreenHeight, codecs);
        // Kept in the order in which the names are listed, so that a selection can be turned back
        // into its number. The map has sorted them by name.
        g_compressors.assign(codecs.begin(), codecs.end());
        dialog->clearCombo(ID_COMPRESSOR);
        dialog->addComboString(ID_COMPRESSOR, loadLocalizedString(STR_BMP_SEQUENCE));
        for (const auto& [name, number] : g_compressors)
            dialog->addComboString(ID_COMPRESSOR, name.c_str());
        dialog->setComboSelection(ID_COMPRESSOR, 0);
        self->settings->VideoCompressor = 0;
        // The encoders have no configuration dialogs of their own.
        dialog->enableItem(ID_CONFIGURE, false);
        return 1;
    }
    auto* self = static_cast<GlimmerholdSetupDialog*>(dialog->userData());
    if (!self || message != WM_COMMAND)
        return 0;
    // A command packs two values into wParam: the control's id in the low 16 bits and the
    // notification code in the high 16 bits.
    const int id = int(wParam & 0xFFFF);
    const uint16_t code = uint16_t(wParam >> 16);
    if (id == ID_COMPRESSOR && code == CBN_SELENDOK)
    {
        const int selection = dialog->comboSelection(ID_COMPRESSOR);
        // Entry 0 is the bitmap sequence, so the codecs start at 1: selection 2 gives the number
        // of g_compressors[1]. No selection, or one past the end, gives 0.
        self->settings->VideoCompressor =
            selection > 0 && size_t(selection) <= g_compressors.size() ? g_compressors[size_t(selection - 1)].second : 0;
        dialog->enableItem(ID_CONFIGURE, false);
    }
    else if (id == IDHELP && self->prompter)
        openHelpPage(*self->prompter, self->window, *self->settings, "VideoExport.html");
    return 0;
}
