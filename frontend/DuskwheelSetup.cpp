#include "frontend/DuskwheelSetup.h"

#include "frontend/DuskwheelAdvSetupDialog.h"
#include "platform/dialogs/GtkToolkit.h"

#include <cstdio>

DuskwheelSetup::DuskwheelSetup(Display* display, dialogs::Toolkit* toolkit, uint16_t templateId,
                               ProjectSettings* projectSettings)
    : Setup(display), Dialog(templateId, toolkit), projectSettings(projectSettings)
{
}

bool DuskwheelSetup::run(dialogs::DialogHost* parent)
{
    const int result = doModal(parent);
    if (result <= 0)
        return result == 0;
    DuskwheelAdvSetupDialog advanced(display, toolkit, DuskwheelAdvSetupDialog::TEMPLATE, projectSettings);
    return advanced.run(parent);
}

bool DuskwheelSetup::onInitDialog()
{
    onAdapterChanged();
    return true;
}

bool DuskwheelSetup::onCommand(uint16_t id, uint16_t)
{
    int result;
    switch (id)
    {
    case ID_START:
        result = 0;
        break;
    case ID_EXIT:
        result = -1;
        break;
    case ID_ADVANCED:
        result = 1;
        break;
    default:
        return false;
    }
    apply();
    end(result);
    return true;
}

bool runDisplaySetup(Display* display, ProjectSettings* projectSettings)
{
    std::string reason;
    if (!dialogs::startGtk(&reason))
    {
        std::fprintf(stderr, "glimmerhold: the display setup cannot be shown: %s; start with -nosetup to play without it\n",
                     reason.c_str());
        return false;
    }
    dialogs::GtkToolkit toolkit;
    DuskwheelSetup setup(display, &toolkit, DuskwheelSetup::TEMPLATE, projectSettings);
    return setup.run(nullptr);
}
