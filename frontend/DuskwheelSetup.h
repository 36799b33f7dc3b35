#pragma once

#include "frontend/Dialog.h"
#include "frontend/Setup.h"

class ProjectSettings;

// The start dialog before playback (template 120): Start, Advanced Options,
// Exit. Opening it runs the whole cascade, so Start at once plays with
// settings the adapter supports; Advanced Options runs the advanced dialog
// (template 123), whose Start plays.
class DuskwheelSetup : public Setup, public Dialog
{
public:
    static constexpr uint16_t TEMPLATE = 120;
    static constexpr uint16_t ID_START = 100;
    static constexpr uint16_t ID_EXIT = 101;
    static constexpr uint16_t ID_ADVANCED = 1085;

    DuskwheelSetup(Display* display, dialogs::Toolkit* toolkit, uint16_t templateId, ProjectSettings* projectSettings);

    // True to start playback; false for Exit, the close box, or a dialog that cannot be made.
    bool run(dialogs::DialogHost* parent) override;
    bool onInitDialog() override;
    bool onCommand(uint16_t id, uint16_t code) override;

    ProjectSettings* projectSettings;
};

// The display setup the player runs at start-up, on the desktop through GTK,
// in the language `g_language`: true to play, false to end the program.
// Without a display to show it on it writes one line to stderr that says why
// and names the "-nosetup" option, and returns false.
bool runDisplaySetup(Display* display, ProjectSettings* projectSettings);
