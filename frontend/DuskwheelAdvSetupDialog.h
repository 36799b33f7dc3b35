#pragma once

#include "frontend/Dialog.h"
#include "frontend/Setup.h"

class ProjectSettings;

// The advanced setup dialog (template 123): the adapter and the full-screen
// resolution; formats, multisampling and depth/stencil follow through the
// cascade. A hidden radio pair carries the project's "AudioActivated".
class DuskwheelAdvSetupDialog : public Setup, public Dialog
{
public:
    static constexpr uint16_t TEMPLATE = 123;
    static constexpr uint16_t ID_START = 100;
    static constexpr uint16_t ID_EXIT = 101;
    static constexpr uint16_t ID_ADAPTER = 1092;
    static constexpr uint16_t ID_RESOLUTION = 1090;
    static constexpr uint16_t ID_AUDIO_ON = 1060;
    static constexpr uint16_t ID_AUDIO_OFF = 1061;

    DuskwheelAdvSetupDialog(Display* display, dialogs::Toolkit* toolkit, uint16_t templateId,
                            ProjectSettings* projectSettings);

    // True when the dialog ends with Start.
    bool run(dialogs::DialogHost* parent) override;
    // The chosen resolution and the sound switch into the settings.
    void apply() override;
    // Lists each resolution of the adapter in `displayFormat` once and selects
    // the settings' one, else the nearest in pixel count (the later on a tie).
    void selectDisplayMode(uint32_t displayFormat) override;
    bool onInitDialog() override;
    bool onCommand(uint16_t id, uint16_t code) override;

    ProjectSettings* projectSettings;
};
