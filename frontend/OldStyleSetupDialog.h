#pragma once

#include "frontend/Dialog.h"
#include "frontend/Setup.h"

#include <cstdint>

namespace dialogs
{
class Prompter;
}
class ProjectSettings;

// The allocation number to break at, from the setup's debugging options. It
// is kept for the dialog's sake: nothing in this program reads it.
extern uint32_t g_breakAlloc;

// The full setup dialog (template "SETUP") that "-setup" opens: every device
// and format choice, the content archive, the scene script, stereo, sound
// and video output. It drives the same cascade as the display setup and
// fills a list at each step; the format lists show the format names and
// preselect the formats the program will really choose.
class OldStyleSetupDialog : public Setup, public Dialog
{
public:
    static constexpr const char* TEMPLATE = "SETUP";
    static constexpr uint16_t ID_START = 100;
    static constexpr uint16_t ID_EXIT = 101;
    static constexpr uint16_t ID_ADAPTER = 103;
    static constexpr uint16_t ID_WINDOWED = 104;
    static constexpr uint16_t ID_RESOLUTION_LABEL = 107;
    static constexpr uint16_t ID_RESOLUTION = 108;
    static constexpr uint16_t ID_WIDTH_LABEL = 109;
    static constexpr uint16_t ID_WIDTH = 110;
    static constexpr uint16_t ID_HEIGHT_LABEL = 111;
    static constexpr uint16_t ID_HEIGHT = 112;
    static constexpr uint16_t ID_DISPLAY_FORMAT = 114;
    static constexpr uint16_t ID_REFERENCE_DEVICE = 117;
    static constexpr uint16_t ID_RATE_LABEL = 118;
    static constexpr uint16_t ID_RATE = 119;
    static constexpr uint16_t ID_TEXTURE = 121;
    static constexpr uint16_t ID_RENDER_TARGET = 123;
    static constexpr uint16_t ID_DEPTH_STENCIL = 125;
    static constexpr uint16_t ID_ARCHIVE = 127;
    static constexpr uint16_t ID_VIDEO_OUTPUT = 129;
    static constexpr uint16_t ID_SCRIPT = 170;
    static constexpr uint16_t ID_MULTISAMPLE = 180;
    static constexpr uint16_t ID_DEPTH_TARGET = 275;
    static constexpr uint16_t ID_SOFTWARE_VERTEX_PROCESSING = 276;
    static constexpr uint16_t ID_BACK_BUFFER = 277;
    static constexpr uint16_t ID_BREAK_ALLOC = 310;
    static constexpr uint16_t ID_PURE_DEVICE = 1073;
    static constexpr uint16_t ID_NO_SOUND = 1074;
    static constexpr uint16_t ID_STEREO = 1084;
    static constexpr uint16_t ID_NO_DYNAMIC_DEPTH = 1099;
    static constexpr uint16_t ID_FIXED_FUNCTION = 1111;

    // The device-caps bit of a device that can be made "pure". The graphics
    // layer never reports it (OpenGL has no such device).
    static constexpr uint32_t DEVCAPS_PUREDEVICE = 0x100000;
    // Window sizes the width and height fields accept.
    static constexpr int32_t MIN_WINDOW_SIZE = 1;
    static constexpr int32_t MAX_WINDOW_SIZE = 16384;

    // `prompter` asks for the video output's name on Start; without one
    // (null) no video output can be chosen.
    OldStyleSetupDialog(Display* display, dialogs::Toolkit* toolkit, dialogs::TemplateName templateId,
                        ProjectSettings* projectSettings, dialogs::Prompter* prompter);

    // True when the dialog ends with Start.
    bool run(dialogs::DialogHost* parent) override;
    // "Pure Device" is offered only with the reference device or a device
    // that reports the pure-device bit; then the surface formats and what
    // follows them.
    void onDisplayModeChanged() override;
    // Lists every mode of `displayFormat` (a resolution once per refresh
    // rate) and selects the settings' resolution, else the nearest in pixel
    // count (the later on a tie); the rate list holds only "default".
    void selectDisplayMode(uint32_t displayFormat) override;
    void selectDisplayFormat() override;
    // The back-buffer, texture, render-target and depth-target lists.
    void selectSurfaceFormats(uint32_t deviceType, uint32_t displayFormat, bool windowed) override;
    void selectMultisampleType(uint32_t deviceType, uint32_t backBufferFormat, bool windowed) override;
    void selectDepthStencilFormat(uint32_t deviceType, uint32_t displayFormat, uint32_t backBufferFormat) override;
    bool onInitDialog() override;
    bool onCommand(uint16_t id, uint16_t code) override;

    // Full-screen controls enabled in full screen, the window size in a window.
    void updateItemStates();
    // Every control into the display and project settings; with
    // `askForOutput`, a chosen video output asks for its file name.
    void readControls(bool askForOutput);

    ProjectSettings* projectSettings;
    dialogs::Prompter* prompter;
};

// The dialog that "-setup" runs before playback, on template "SETUP" with no
// parent: true to play (Start), false to end the program (Exit, the close
// box, or a dialog that cannot be made).
bool runOldStyleSetupDialog(Display* display, ProjectSettings* projectSettings, dialogs::Toolkit* toolkit,
                            dialogs::Prompter* prompter);
