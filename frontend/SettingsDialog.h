#pragma once

#include "frontend/Dialog.h"
#include "player/ProjectSettings.h"

#include <optional>
#include <string>

namespace dialogs
{
class Prompter;
}

// The project's options that the project dialog does not show (template
// 141): pictures, screenshot folder and audio file with their switches,
// navigation, light intensity, stereo, the text overlay, and the frame rate
// and time range of the video export. It edits a copy of the settings, which
// OK stores once `validate` passes; Cancel and the close box store nothing.
class SettingsDialog : public Dialog
{
public:
    static constexpr uint16_t TEMPLATE = 141;
    enum : uint16_t
    {
        ID_LIGHT_INTENSITY = 1130,
        ID_STEREO_DEPTH = 1131,
        ID_COLLISION = 1133,
        ID_CHOOSE_BACKGROUND = 1136,
        ID_BACKGROUND = 1138,
        ID_LOADING = 1140,
        ID_SCREENSHOTS = 1141,
        ID_AUDIO = 1142,
        ID_MOUSE_SENSITIVITY = 1143,
        ID_DEFAULTS = 1144,
        ID_BACKGROUND_ON = 1145,
        ID_MOVE_SPEED = 1146,
        ID_CHOOSE_LOADING = 1017,
        ID_CHOOSE_SCREENSHOTS = 1018,
        ID_CHOOSE_AUDIO = 1019,
        ID_LOADING_ON = 1112,
        ID_SCREENSHOTS_ON = 1113,
        ID_AUDIO_ON = 1114,
        ID_HELP = 1155,
        ID_STEREO = 1156,
        ID_VIDEO_START = 1162,
        ID_VIDEO_END = 1163,
        ID_VIDEO_FPS = 1164,
        ID_OVERLAY_TEXT = 1165,
        ID_OVERLAY = 1166,
        ID_EXTRUSION = 1169,
        ID_EXTRUSION_TEXT = 1170,
        ID_DEPTH_TEXT = 1171,
        ID_NO_FREEFLIGHT = 1178,
        ID_NO_KEYBOARD = 1179,
        ID_NO_CAMERA_TARGET = 1181,
        ID_NO_COLDET_KEY = 1182,
    };
    // The labels of the stereo parameters, enabled with them.
    static constexpr uint16_t STEREO_LABELS[4] = {1172, 1173, 1174, 1175};
    // The frame rates offered, in the order of the list.
    static constexpr int32_t FRAME_RATES[8] = {12, 15, 24, 25, 30, 48, 50, 60};

    SettingsDialog(dialogs::Toolkit* toolkit, dialogs::Prompter* prompter, uint16_t templateId,
                   ProjectSettings* settings);

    intptr_t handleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    bool onInitDialog() override;
    bool onCommand(uint16_t id, uint16_t code) override;

    // Fills every control from the copy being edited.
    virtual void updateControls();
    // Reads the controls into the copy and checks the video fields; when
    // they pass, the copy becomes the settings. False, after saying why,
    // when they do not: the dialog stays open.
    bool validate();
    // Enables the stereo parameters and their labels, or disables them.
    void enableItems(bool on);

    ProjectSettings* settings;
    ProjectSettings edited;
    dialogs::Prompter* prompter;

private:
    // One of the four files: its text, its switch, its field and switch in
    // the settings, and the text shown when there is none.
    struct FileItem
    {
        uint16_t text, check;
        std::optional<std::string> ProjectSettings::*field;
        bool ProjectSettings::*activated;
        uint16_t noneString;
    };
    static const FileItem FILES[4];

    void choose(const FileItem& item, uint16_t titleString);
    void showError(uint16_t stringId);

    // The names chosen, kept as they are: a label is never read back.
    std::optional<std::string> m_names[4];
};

// "%.8g" with a point, whatever the locale.
std::string formatNumber(double value);
