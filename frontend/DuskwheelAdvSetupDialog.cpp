#include "frontend/DuskwheelAdvSetupDialog.h"

#include "player/ProjectSettings.h"
#include "render/Display.h"

#include <cstdint>

DuskwheelAdvSetupDialog::DuskwheelAdvSetupDialog(Display* display, dialogs::Toolkit* toolkit, uint16_t templateId,
                                                 ProjectSettings* projectSettings)
    : Setup(display), Dialog(templateId, toolkit), projectSettings(projectSettings)
{
}

bool DuskwheelAdvSetupDialog::run(dialogs::DialogHost* parent)
{
    return doModal(parent) == 0;
}

bool DuskwheelAdvSetupDialog::onInitDialog()
{
    clearCombo(ID_ADAPTER);
    for (const std::string& name : adapterNames())
        addComboString(ID_ADAPTER, name.c_str());
    setComboSelection(ID_ADAPTER, display->settings->adapterIndex);
    onAdapterChanged();
    setItemChecked(projectSettings->AudioActivated ? ID_AUDIO_ON : ID_AUDIO_OFF, true);
    return true;
}

void DuskwheelAdvSetupDialog::selectDisplayMode(uint32_t displayFormat)
{
    const Resolutions list = resolutions(displayFormat, true);
    clearCombo(ID_RESOLUTION);
    for (const std::string& label : list.labels)
        addComboString(ID_RESOLUTION, label.c_str());
    setComboSelection(ID_RESOLUTION, list.selected);
}

void DuskwheelAdvSetupDialog::apply()
{
    DisplaySettings& s = *display->settings;
    parseResolution(getItemText(ID_RESOLUTION), &s.fullscreenWidth, &s.fullscreenHeight);
    // The size chosen here is stored, whatever it replaced.
    s.sizeReplaced = false;
    projectSettings->AudioActivated = !isItemChecked(ID_AUDIO_OFF);
}

bool DuskwheelAdvSetupDialog::onCommand(uint16_t id, uint16_t code)
{
    switch (id)
    {
    case ID_START:
        apply();
        end(0);
        return true;
    case ID_EXIT:
        apply();
        end(-1);
        return true;
    case ID_ADAPTER:
        if (code != dialogs::CBN_SELENDOK)
            return false;
        // Keep what was chosen so far, then refill for the new adapter.
        apply();
        display->settings->adapterIndex = getComboSelection(ID_ADAPTER);
        onAdapterChanged();
        return false;
    default:
        return false;
    }
}
