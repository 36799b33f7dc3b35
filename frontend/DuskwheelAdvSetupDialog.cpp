#include "frontend/DuskwheelAdvSetupDialog.h"

#include "player/ProjectSettings.h"
#include "render/Display.h"

#include <cstdint>
#include <limits>
#include <set>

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
    const DisplaySettings& s = *display->settings;
    // In 64 bits: stored sizes come from the configuration and may be anything.
    const int64_t target = int64_t(s.fullscreenWidth) * s.fullscreenHeight;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    int bestItem = 0;
    int item = 0;
    std::set<std::string> labels;
    clearCombo(ID_RESOLUTION);
    if (const AdapterInfo* a = adapter())
        for (const gfx::DisplayMode& mode : a->modes)
        {
            if (mode.format != displayFormat)
                continue;
            const std::string label = std::to_string(mode.width) + " x " + std::to_string(mode.height);
            if (!labels.insert(label).second)
                continue;
            addComboString(ID_RESOLUTION, label.c_str());
            const bool exact = int64_t(mode.width) == s.fullscreenWidth && int64_t(mode.height) == s.fullscreenHeight;
            const int64_t pixels = int64_t(mode.width) * mode.height;
            const int64_t distance = exact ? -1 : (pixels > target ? pixels - target : target - pixels);
            if (distance <= bestDistance)
            {
                bestDistance = distance;
                bestItem = item;
            }
            ++item;
        }
    setComboSelection(ID_RESOLUTION, bestItem);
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
