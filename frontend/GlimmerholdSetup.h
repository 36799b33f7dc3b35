#pragma once

#include "frontend/Dialog.h"
#include "frontend/Setup.h"

#include <optional>
#include <string>

namespace dialogs
{
class Prompter;
}
class ProjectSettings;

// The project front end's setup: the display settings settled by the
// cascade, the project settings, and the command line: an argument ending
// in ".qzp" (any case) is a project file that is read, one ending in ".qzs"
// a scene file that becomes "SceneFile"; a later one wins. Arguments that
// begin with "-", and "/q" (any case), are options and change nothing;
// absolute paths are files.
class GlimmerholdSetup : public Setup
{
public:
    GlimmerholdSetup(ProjectSettings* settings, Display* display, dialogs::Prompter* prompter, int argc = 0,
                     const char* const* argv = nullptr);

    // The cascade without a dialog, then the mandatory file checks: false
    // when there is no scene to play.
    bool run(dialogs::DialogHost* parent) override;

    // Asks about missing files (see the project dialog); with `mandatory` a
    // missing scene that is not replaced gives false.
    bool checkFiles(bool mandatory);
    // The window the checks' questions belong to.
    virtual dialogs::DialogHost* ownerWindow() const { return nullptr; }

    ProjectSettings* settings;
    dialogs::Prompter* prompter;
    // Whether the video times of the current scene are settled: read from
    // the project file that stores them, or taken from the scene's preview
    // range. Cleared when a scene is chosen for the project, for a new
    // project and for a project file that stores no times, so that the
    // scene's range fills them once; times the user sets in the settings
    // dialog then survive later refreshes.
    bool previewRangeTaken = false;

private:
    // Asks question `text` (yes or no); Yes runs `pick`, whose answer (or
    // nothing) replaces `field`.
    template <class Pick>
    void askAndReplace(const std::string& text, std::optional<std::string>& field, Pick pick);
};

// The project dialog (template 140): the display setup (adapter, resolution,
// multisampling) joined with the project: a scene file with its preview
// and start camera, project files opened and saved, render switches in the
// menu, the settings and about dialogs, help, and Start or Create video.
// It edits the program's settings in place.
class GlimmerholdSetupDialog : public GlimmerholdSetup, public Dialog
{
public:
    static constexpr uint16_t TEMPLATE = 140;
    enum : uint16_t
    {
        ID_START = 100,
        ID_EXIT = 101,
        ID_RESOLUTION = 1090,
        ID_ADAPTER = 1092,
        ID_MULTISAMPLE = 1113,
        ID_CAMERA = 1114,
        ID_SCENE_NAME = 1117,
        ID_AUDIO = 1120,
        ID_CHOOSE_SCENE = 1125,
        ID_COLLISION = 1133,
        ID_WEB_LINK = 1146,
        ID_AUDIO_LABEL = 1147,
        ID_STEREO = 1184,
        CMD_EXIT = 40051,
        CMD_OPEN_SCENE = 40052,
        CMD_SAVE_AS = 40054,
        CMD_SAVE = 40055,
        CMD_OPEN = 40056,
        CMD_NEW = 40057,
        CMD_HELP = 40058,
        CMD_ABOUT = 40059,
        CMD_SETTINGS = 40061,
        CMD_LIGHTING = 40062,
        CMD_LENSFLARES = 40063,
        CMD_TEXTURES = 40064,
        CMD_WIREFRAME = 40065,
        CMD_FOG = 40066,
        CMD_REFLECTIONS = 40067,
        CMD_EXPORT_PLAYER = 40068,
        CMD_CREATE_VIDEO = 40069,
        CMD_WEB_SITE = 40073,
    };
    // The video picker's extra part (template 144).
    static constexpr uint16_t VIDEO_TEMPLATE = 144;
    static constexpr uint16_t ID_COMPRESSOR = 1153;
    static constexpr uint16_t ID_CONFIGURE = 1154;

    GlimmerholdSetupDialog(ProjectSettings* settings, Display* display, dialogs::Toolkit* toolkit,
                           dialogs::Prompter* prompter, uint16_t templateId = TEMPLATE, int argc = 0,
                           const char* const* argv = nullptr);

    // Runs the dialog: true when it ends with Start or Create video. When
    // the program is told to quit (a signal) meanwhile, the display settings
    // are left as they were before it, so that nothing of them is stored.
    bool run(dialogs::DialogHost* parent) override;
    // The controls into the settings and the display settings.
    void apply() override;
    void selectDisplayMode(uint32_t displayFormat) override;
    void selectMultisampleType(uint32_t deviceType, uint32_t backBufferFormat, bool windowed) override;
    dialogs::DialogHost* ownerWindow() const override { return window; }

    intptr_t handleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    bool onInitDialog() override;
    bool onCommand(uint16_t id, uint16_t code) override;
    void onClose() override;

    // Everything shown from the settings: title, file checks, the scene's
    // preview, adapters and lists, switches and check marks. Clears the
    // video output, which only Create video sets.
    void updateControls();
    // Takes `name` as the scene file (with "scene.scr") and shows its preview.
    bool setSceneFile(const char* name);
    // Reads the scene's preview: the video times (unless they are settled,
    // see `previewRangeTaken`) and the camera list. False, after saying why,
    // when it cannot.
    bool readScenePreview();

    // The video save picker: the file, and in its extra part the compressor
    // ("VideoCompressor"). Nothing when the user cancels.
    std::optional<std::string> chooseVideoFile(const char* title);
    // Drives the video picker's extra part; WM_INITDIALOG carries the dialog.
    static intptr_t videoExportHookProc(dialogs::DialogHost* dialog, uint32_t message, uintptr_t wParam,
                                        intptr_t lParam);

private:
    void showSceneState(bool loaded);
    void loadProjectAndRefresh(const char* name);
    void saveAs();
    void runSettings();
    void showMessage(uint16_t textId);
    // Writes the project as a standalone player program the user names.
    void exportStandalonePlayer();

    // The resolution entry the dialog selected in place of a stored size
    // the adapter lacks, until the user picks one or plays: not a choice,
    // so it does not replace the stored size. Empty when there is none.
    std::string m_sizeInPlace;
};
