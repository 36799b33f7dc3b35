/*
 * Lets the user edit a copy of the project settings and writes it back only when OK passes the
 * checks. Opening copies the settings into `edited` and fills the controls from it. While the
 * dialog is open most changes live only in the controls, and picked file names wait in `m_names`.
 * OK gathers all of this into `edited`, checks the video values and then assigns the whole copy to
 * `*settings`; Cancel skips that step.
 */
#include "frontend/SettingsDialog.h"

#include "foundation/CLocale.h"
#include "frontend/FilePickers.h"
#include "platform/dialogs/Prompter.h"
#include "player/LocalizedString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace dialogs;

// One row per file choice: its text item, its tick box, the two settings behind them and the text
// shown for no file. The row order is fixed, because onCommand picks rows by number and `m_names`
// uses the same index.
const SettingsDialog::FileItem SettingsDialog::FILES[4] = {
    {ID_BACKGROUND, ID_BACKGROUND_ON, &ProjectSettings::BackgroundImage, &ProjectSettings::BackgroundImageActivated,
     STR_NO_BACKGROUND_IMAGE},
    {ID_LOADING, ID_LOADING_ON, &ProjectSettings::LoadingImage, &ProjectSettings::LoadingImageActivated,
     STR_STANDARD_LOADING_IMAGE},
    {ID_SCREENSHOTS, ID_SCREENSHOTS_ON, &ProjectSettings::ScreenshotsFolder, &ProjectSettings::ScreenshotsActivated,
     STR_NO_SCREENSHOT_FOLDER},
    {ID_AUDIO, ID_AUDIO_ON, &ProjectSettings::AudioFile, &ProjectSettings::AudioActivated, STR_NO_SOUND},
};

namespace
{
// A trackbar's position for a value in steps of `step`: rounded, so that a
// value stored from a position comes back to it, and held to the bar's range.
int sliderPosition(double value, double step)
{
    // Position 3 in steps of 0.00025 is stored as the float 0.00075, and dividing that again may
    // land just beside 3; rounding brings it back. The negated test sends NaN to 1 as well as
    // small values.
    const double position = std::round(value / step);
    if (!(position >= 1.0))
        return 1;
    return int(std::min(position, 20000.0));
}
}

std::string formatNumber(double value)
{
    // Eight significant digits hide the noise of binary fractions: position 1234 times 0.001 shows
    // as 1.234.
    char buffer[64];
    {
        CLocale c;
        std::snprintf(buffer, sizeof buffer, "%.8g", value);
    }
    std::string s = buffer;
    std::replace(s.begin(), s.end(), ',', '.');
    return s;
}

// `settings` is read here and written on OK, so it must not be null and must outlive the dialog.
// `prompter` may be null; the pickers, help and error boxes are then skipped.
SettingsDialog::SettingsDialog(Toolkit* toolkit, Prompter* prompter, uint16_t templateId, ProjectSettings* settings)
    : Dialog(templateId, toolkit), settings(settings), edited(*settings), prompter(prompter)
{
}

bool SettingsDialog::onInitDialog()
{
    // Copied again at each opening, so edits left over from a cancelled run do not come back.
    edited = *settings;
    for (size_t i = 0; i < 4; ++i)
        m_names[i] = edited.*FILES[i].field;
    clearCombo(ID_STEREO);
    // The order gives the rows their meaning: row 0 is off, and rows 1 and 2 are stored as they
    // are in StereoMode.
    for (uint16_t id : {STR_STEREO_OFF, STR_STEREO_ANAGLYPH, STR_STEREO_TWO_CHANNEL})
        addComboString(ID_STEREO, loadLocalizedString(id));
    clearCombo(ID_VIDEO_FPS);
    // Rows follow FRAME_RATES, so an index into that array is also the row to select.
    for (int32_t rate : FRAME_RATES)
        addComboString(ID_VIDEO_FPS, std::to_string(rate).c_str());
    updateControls();
    return true;
}

// Fills every control from `edited`, both at opening and after a reset to defaults. Whatever was
// only in the controls or in `m_names` is overwritten.
void SettingsDialog::updateControls()
{
    const ProjectSettings& s = edited;
    setSliderRange(ID_EXTRUSION, 1, 20000);
    const int extrusion = sliderPosition(s.StereoSceneExtrusion, 0.001);
    setSliderPos(ID_EXTRUSION, extrusion);
    // The label is computed from the position, not from the stored value, so it agrees with the
    // bar: 1500 shows 1.5.
    setItemText(ID_EXTRUSION_TEXT, formatNumber(extrusion * 0.001).c_str());
    setSliderRange(ID_STEREO_DEPTH, 1, 20000);
    // Depth is shown at a hundred times its stored value: position 40 stands for 0.01 and reads 1.
    const int depth = sliderPosition(s.StereoDepth, 0.00025);
    setSliderPos(ID_STEREO_DEPTH, depth);
    setItemText(ID_DEPTH_TEXT, formatNumber(depth * 0.025).c_str());
    enableItems(s.StereoModeEnable);

    setSliderRange(ID_MOUSE_SENSITIVITY, 1, 100);
    setSliderPos(ID_MOUSE_SENSITIVITY, s.MouseSensitivity);
    setSliderRange(ID_MOVE_SPEED, 1, 100);
    setSliderPos(ID_MOVE_SPEED, s.MoveSpeed);
    setSliderRange(ID_LIGHT_INTENSITY, 0, 500);
    setSliderPos(ID_LIGHT_INTENSITY, s.GlobalLightIntensity);

    for (size_t i = 0; i < 4; ++i)
    {
        const FileItem& f = FILES[i];
        m_names[i] = s.*f.field;
        enableItem(f.text, true);
        // The tick box's enabled state carries meaning: validate takes a disabled box as "no file"
        // and clears the name.
        if (!m_names[i])
        {
            setItemText(f.text, loadLocalizedString(f.noneString));
            setItemChecked(f.check, false);
            enableItem(f.check, false);
        }
        else
        {
            enableItem(f.check, true);
            setItemText(f.text, m_names[i]->c_str());
            setItemChecked(f.check, s.*f.activated);
        }
    }

    setItemChecked(ID_COLLISION, s.Collision);
    setItemChecked(ID_NO_CAMERA_TARGET, s.DisableCameraTarget);
    setItemChecked(ID_NO_FREEFLIGHT, s.DisableFreeflight);
    setItemChecked(ID_NO_KEYBOARD, s.DisableKeyboardControls);
    setItemChecked(ID_NO_COLDET_KEY, s.DisableColdetKey);
    setItemChecked(ID_OVERLAY, s.TextOverlay);
    enableItem(ID_OVERLAY_TEXT, s.TextOverlay);
    setItemText(ID_OVERLAY_TEXT, s.TextOverlayText.c_str());

    // Row 0 is shown while stereo is off, but StereoMode itself keeps its last value.
    setComboSelection(ID_STEREO, s.StereoModeEnable ? s.StereoMode : 0);

    const int32_t* rate = std::find(std::begin(FRAME_RATES), std::end(FRAME_RATES), s.VideoFps);
    if (rate == std::end(FRAME_RATES))
    {
        // A rate the list does not offer becomes 25 (in the copy: Cancel keeps the old one).
        edited.VideoFps = 25;
        // 25 has to stay in FRAME_RATES, or this search would end past the list and select a row
        // that does not exist.
        rate = std::find(std::begin(FRAME_RATES), std::end(FRAME_RATES), 25);
    }
    setComboSelection(ID_VIDEO_FPS, int(rate - std::begin(FRAME_RATES)));
    if (window)
    {
        window->setTimeValue(ID_VIDEO_START, s.VideoStartTime);
        window->setTimeValue(ID_VIDEO_END, s.VideoEndTime);
    }
}

void SettingsDialog::enableItems(bool on)
{
    for (uint16_t id : {ID_EXTRUSION, ID_STEREO_DEPTH, ID_EXTRUSION_TEXT, ID_DEPTH_TEXT})
        enableItem(id, on);
    for (uint16_t id : STEREO_LABELS)
        enableItem(id, on);
}

intptr_t SettingsDialog::handleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // `lParam` is compared with control ids here. Only the label follows the bar; the setting is
    // read from the bar on OK.
    if (message == WM_HSCROLL)
    {
        if (lParam == ID_STEREO_DEPTH)
            setItemText(ID_DEPTH_TEXT, formatNumber(getSliderPos(ID_STEREO_DEPTH) * 0.025).c_str());
        else if (lParam == ID_EXTRUSION)
            setItemText(ID_EXTRUSION_TEXT, formatNumber(getSliderPos(ID_EXTRUSION) * 0.001).c_str());
    }
    return Dialog::handleMessage(message, wParam, lParam);
}

// Asks for a file or folder for one row and keeps the answer in `m_names`, so Cancel can still
// drop it. `item` must be an element of FILES itself, not a copy, because its index comes from its
// address.
void SettingsDialog::choose(const FileItem& item, uint16_t titleString)
{
    if (!prompter)
        return;
    const std::string title = loadLocalizedString(titleString);
    std::optional<std::string> chosen;
    if (item.text == ID_SCREENSHOTS)
        chosen = browseForFolder(*prompter, window, title.c_str());
    else if (item.text == ID_AUDIO)
        chosen = chooseAudioFile(*prompter, window, title.c_str());
    else
        chosen = chooseJpegFile(*prompter, window, title.c_str());
    if (!chosen)
        return;
    m_names[&item - FILES] = *chosen;
    enableItem(item.text, true);
    // Without this, validate would throw away the new name for a row that had no file before.
    enableItem(item.check, true);
    setItemText(item.text, chosen->c_str());
    setItemChecked(item.check, true);
}

bool SettingsDialog::onCommand(uint16_t id, uint16_t code)
{
    switch (id)
    {
    case IDOK:
        // A failed check leaves the dialog open for the user to correct the value.
        if (validate())
            end(0);
        return true;
    case IDCANCEL:
        end(-1);
        return true;
    case ID_CHOOSE_BACKGROUND:
        choose(FILES[0], STR_OPEN_BACKGROUND_IMAGE);
        return false;
    case ID_CHOOSE_LOADING:
        choose(FILES[1], STR_OPEN_LOADING_IMAGE);
        return false;
    case ID_CHOOSE_SCREENSHOTS:
        choose(FILES[2], STR_CHOOSE_SCREENSHOT_FOLDER);
        return false;
    case ID_CHOOSE_AUDIO:
        choose(FILES[3], STR_OPEN_AUDIO_FILE);
        return false;
    case ID_DEFAULTS:
        // Resets the copy alone; Cancel still keeps the project's settings.
        edited.setDefaultOptions();
        updateControls();
        return false;
    case ID_HELP:
        if (prompter)
            openHelpPage(*prompter, window, *settings, "SettingsDialog.html");
        return false;
    case ID_STEREO:
        if (code == CBN_SELENDOK)
        {
            // Stored at once, unlike most controls, because validate looks at this flag to decide
            // whether to read the mode.
            edited.StereoModeEnable = getComboSelection(ID_STEREO) != 0;
            enableItems(edited.StereoModeEnable);
        }
        return false;
    case ID_OVERLAY:
        enableItem(ID_OVERLAY_TEXT, isItemChecked(ID_OVERLAY));
        return false;
    default:
        return false;
    }
}

void SettingsDialog::showError(uint16_t stringId)
{
    const std::string text = loadLocalizedString(stringId);
    const std::string caption = loadLocalizedString(STR_ERROR_CAPTION);
    if (prompter)
        prompter->messageBox(window, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

// Gathers the controls into `edited`, then checks the video values. On failure `edited` may
// already hold new values, but `*settings` is unchanged.
bool SettingsDialog::validate()
{
    ProjectSettings& s = edited;
    for (size_t i = 0; i < 4; ++i)
    {
        const FileItem& f = FILES[i];
        // Name and tick are stored apart: an unticked file keeps its name and is merely inactive.
        s.*f.field = isItemEnabled(f.check) ? m_names[i] : std::nullopt;
        s.*f.activated = isItemChecked(f.check);
    }
    s.Collision = isItemChecked(ID_COLLISION);
    s.DisableCameraTarget = isItemChecked(ID_NO_CAMERA_TARGET);
    s.DisableFreeflight = isItemChecked(ID_NO_FREEFLIGHT);
    s.DisableKeyboardControls = isItemChecked(ID_NO_KEYBOARD);
    s.DisableColdetKey = isItemChecked(ID_NO_COLDET_KEY);
    s.MouseSensitivity = getSliderPos(ID_MOUSE_SENSITIVITY);
    s.MoveSpeed = getSliderPos(ID_MOVE_SPEED);
    s.GlobalLightIntensity = getSliderPos(ID_LIGHT_INTENSITY);
    // The reverse of the step used to place the bar: position 1500 is stored as 1.5.
    s.StereoSceneExtrusion = float(getSliderPos(ID_EXTRUSION) * 0.001);
    s.StereoDepth = float(getSliderPos(ID_STEREO_DEPTH) * 0.00025);
    s.TextOverlay = isItemChecked(ID_OVERLAY);
    s.TextOverlayText = getItemText(ID_OVERLAY_TEXT);
    if (s.StereoModeEnable)
    {
        const int mode = getComboSelection(ID_STEREO);
        // A selection other than row 1 or 2 falls back to 2 while stereo is on.
        s.StereoMode = mode == 1 || mode == 2 ? mode : 2;
    }
    const int32_t fps = int32_t(getItemInt(ID_VIDEO_FPS));
    // Without a window there are no time controls to read, so the copy's own times are checked.
    const int32_t start = window ? int32_t(window->timeValue(ID_VIDEO_START)) : s.VideoStartTime;
    const int32_t end = window ? int32_t(window->timeValue(ID_VIDEO_END)) : s.VideoEndTime;
    if (fps <= 0)
    {
        showError(STR_FPS_NOT_POSITIVE);
        return false;
    }
    // Equal times are refused too: a start and end of 10 leave nothing to record.
    if (end <= start)
    {
        showError(STR_END_NOT_AFTER_START);
        return false;
    }
    // The rate and times stay in locals until both checks pass, so a refused value does not reach
    // even the copy.
    s.VideoFps = fps;
    s.VideoStartTime = start;
    s.VideoEndTime = end;
    *settings = s;
    return true;
}
