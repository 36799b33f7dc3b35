/*
 * Shows the display and project choices in one dialog and writes the answers straight into the
 * shared settings objects. Opening it fills the controls from those settings, and the overridden
 * cascade steps refill the lists from the current adapter's data. When the user changes a choice
 * that others depend on, readControls first stores what the controls show, and then the cascade
 * runs again from the matching step, so that refilled lists start from the latest input. Start and
 * Exit both store the controls; only the value given to end tells them apart.
 */
#include "frontend/OldStyleSetupDialog.h"

#include "foundation/Report.h"
#include "platform/dialogs/Prompter.h"
#include "player/ProjectSettings.h"
#include "render/Display.h"
#include "render/Engine.h"
#include "render/textures/Texture.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// Lives outside the dialog, so a number entered once is shown again if the setup is opened later
// in the same run.
uint32_t g_breakAlloc = 0;

namespace
{
using FormatList = std::vector<const FormatDescription*>;

// The order matters: the first name is the one selected when the project stores no scene.
const char* const ARCHIVES[] = {"demo.sar", "architecture.sar", "industry.sar", "interior.sar"};
const char* const SCRIPTS[] = {"scene.scr", "scene2.scr", "scene3.scr"};
// The position carries the meaning: readControls takes 0 as no output and stores the position less
// one as VideoCompressor, so the image sequence at position 1 gives 0.
const char* const VIDEO_OUTPUTS[] = {"(none)", "(BMP image sequence)"};
const char* const DEFAULT_RATE = "default";

// The display and back-buffer formats of `list` by name, as the list shows them.
std::optional<uint32_t> formatNamed(const FormatList& list, const std::string& name)
{
    // An entry may be null, because readControls builds its display list from
    // findFormatDescription. A text that matches no name gives nothing, and the caller then keeps
    // the format it had.
    for (const FormatDescription* d : list)
        if (d && name == d->name)
            return d->format;
    return std::nullopt;
}

// Compares pointers, not format values, so `wanted` has to point to the same description objects
// as the list. The result is -1 for null or an unlisted description, which leaves the combo box
// without a selection.
int indexOf(const FormatList& list, const FormatDescription* wanted)
{
    const auto it = std::find(list.begin(), list.end(), wanted);
    return wanted && it != list.end() ? int(it - list.begin()) : -1;
}

// Gives the first entry with this format value, or -1. Unlike formatNamed it reads every entry it
// passes without a null test, so the list must hold none.
int indexOfFormat(const FormatList& list, uint32_t format)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->format == format)
            return int(i);
    return -1;
}

// Both bounds are included: 1 and 16384 pass, 0 and 16385 do not. The upper bound also keeps the
// doubling done for stereo far from overflowing 32 bits.
bool validWindowSize(uint32_t size)
{
    return size >= uint32_t(OldStyleSetupDialog::MIN_WINDOW_SIZE) && size <= uint32_t(OldStyleSetupDialog::MAX_WINDOW_SIZE);
}
}

OldStyleSetupDialog::OldStyleSetupDialog(Display* display, dialogs::Toolkit* toolkit, dialogs::TemplateName templateId,
                                         ProjectSettings* projectSettings, dialogs::Prompter* prompter)
    : Setup(display), Dialog(std::move(templateId), toolkit), projectSettings(projectSettings), prompter(prompter)
{
}

bool OldStyleSetupDialog::run(dialogs::DialogHost* parent)
{
    // The dialog's result is the value handed to end: 0 from Start, -1 from Exit. Whatever else
    // doModal returns also counts as not playing.
    return doModal(parent) == 0;
}

bool OldStyleSetupDialog::onInitDialog()
{
    const DisplaySettings& s = *display->settings;
    clearCombo(ID_ADAPTER);
    for (const std::string& name : adapterNames())
        addComboString(ID_ADAPTER, name.c_str());
    setComboSelection(ID_ADAPTER, s.adapterIndex);
    // This looks at the stored windowed setting and not at the check box, which is set only
    // further down.
    updateItemStates();
    // Starts the cascade that fills the lists depending on the adapter. It has to come before the
    // check boxes are set, since it can disable the pure-device box, and the test below relies on
    // that state.
    onAdapterChanged();

    setItemChecked(ID_WINDOWED, s.windowed != 0);
    setItemInt(ID_WIDTH, uint32_t(s.windowWidth));
    setItemInt(ID_HEIGHT, uint32_t(s.windowHeight));
    setItemChecked(ID_REFERENCE_DEVICE, s.referenceDevice != 0);
    setItemChecked(ID_SOFTWARE_VERTEX_PROCESSING, s.softwareVertexProcessing != 0);
    setItemInt(ID_BREAK_ALLOC, g_breakAlloc);
    // A box the cascade has cleared and disabled stays clear.
    if (isItemEnabled(ID_PURE_DEVICE))
        setItemChecked(ID_PURE_DEVICE, s.pureDevice != 0);
    // The box says the opposite of the setting, so it is inverted here and inverted back in
    // readControls.
    setItemChecked(ID_NO_SOUND, !projectSettings->AudioActivated);
    setItemChecked(ID_STEREO, projectSettings->StereoModeEnable);
    setItemChecked(ID_NO_DYNAMIC_DEPTH, s.engineFlag != 0);
    setItemChecked(ID_FIXED_FUNCTION, s.fixedFunction != 0);

    clearCombo(ID_ARCHIVE);
    // The stored scene goes in ahead of the fixed names, so that selecting entry 0 picks it;
    // without one, entry 0 is "demo.sar".
    if (projectSettings->SceneFile)
        addComboString(ID_ARCHIVE, projectSettings->SceneFile->c_str());
    for (const char* name : ARCHIVES)
        addComboString(ID_ARCHIVE, name);
    setComboSelection(ID_ARCHIVE, 0);

    clearCombo(ID_SCRIPT);
    for (const char* name : SCRIPTS)
        addComboString(ID_SCRIPT, name);
    setComboSelection(ID_SCRIPT, 0);
    // Replaces the default selection's text, so a stored script is shown even when its name is not
    // in the fixed list.
    if (projectSettings->ScriptFile)
        setItemText(ID_SCRIPT, projectSettings->ScriptFile->c_str());

    clearCombo(ID_VIDEO_OUTPUT);
    for (const char* name : VIDEO_OUTPUTS)
        addComboString(ID_VIDEO_OUTPUT, name);
    // Video output starts at "(none)" each time the dialog opens, whatever the project settings
    // hold.
    setComboSelection(ID_VIDEO_OUTPUT, 0);
    return true;
}

void OldStyleSetupDialog::updateItemStates()
{
    // Callers must have stored the window check box already: the handler for ID_WINDOWED calls
    // readControls before this.
    const bool windowed = display->settings->windowed != 0;
    for (int id : {ID_RESOLUTION_LABEL, ID_RESOLUTION, ID_RATE_LABEL, ID_RATE, ID_DISPLAY_FORMAT})
        enableItem(id, !windowed);
    for (int id : {ID_WIDTH_LABEL, ID_WIDTH, ID_HEIGHT_LABEL, ID_HEIGHT})
        enableItem(id, windowed);
}

void OldStyleSetupDialog::selectDisplayMode(uint32_t displayFormat)
{
    const DisplaySettings& s = *display->settings;
    // In 64 bits: stored sizes come from the configuration and may be anything.
    const int64_t target = int64_t(s.fullscreenWidth) * s.fullscreenHeight;
    // Starts at the largest value, so the first matching mode is taken whatever its size. When no
    // mode matches, the list stays empty and item 0 is asked for.
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    int bestItem = 0;
    int item = 0;
    clearCombo(ID_RESOLUTION);
    if (const AdapterInfo* a = adapter())
        for (const gfx::DisplayMode& mode : a->modes)
        {
            // Skipped modes do not advance `item`, which therefore stays equal to the position in
            // the combo box and not in the adapter's mode list.
            if (mode.format != displayFormat)
                continue;
            // Every mode has its entry: a resolution shows once per refresh rate.
            const std::string label = std::to_string(mode.width) + " x " + std::to_string(mode.height);
            addComboString(ID_RESOLUTION, label.c_str());
            const bool exact = int64_t(mode.width) == s.fullscreenWidth && int64_t(mode.height) == s.fullscreenHeight;
            const int64_t pixels = int64_t(mode.width) * mode.height;
            // An exact match gets -1, below any real distance, so a mode with the same pixel count
            // but another shape cannot beat it. For a stored 1024 x 768 (786432 pixels), 1280 x
            // 720 is 135168 away and 800 x 600 is 306432 away, so without an exact match 1280 x
            // 720 wins.
            const int64_t distance = exact ? -1 : (pixels > target ? pixels - target : target - pixels);
            // With "less or equal" the last of several equal candidates stays selected, for
            // example the last refresh-rate entry of the exact resolution.
            if (distance <= bestDistance)
            {
                bestDistance = distance;
                bestItem = item;
            }
            ++item;
        }
    setComboSelection(ID_RESOLUTION, bestItem);
    clearCombo(ID_RATE);
    addComboString(ID_RATE, DEFAULT_RATE);
    setComboSelection(ID_RATE, 0);
}

void OldStyleSetupDialog::onDisplayModeChanged()
{
    // Enabled first, because an earlier pass may have disabled it for another adapter or device. A
    // box cleared by such a pass comes back enabled but unchecked.
    enableItem(ID_PURE_DEVICE, true);
    const AdapterInfo* a = adapter();
    const bool pureDeviceBit = a && (a->caps.devCaps & DEVCAPS_PUREDEVICE) != 0;
    if (!display->settings->referenceDevice && !pureDeviceBit)
    {
        // Cleared as well as disabled, because readControls reads the check mark without asking
        // whether the box is enabled.
        setItemChecked(ID_PURE_DEVICE, false);
        enableItem(ID_PURE_DEVICE, false);
    }
    // The base step goes last and carries the cascade on to the formats.
    Setup::onDisplayModeChanged();
}

void OldStyleSetupDialog::selectDisplayFormat()
{
    // The base step runs first, so the selection below compares with the display format as that
    // step leaves it in the settings.
    Setup::selectDisplayFormat();
    clearCombo(ID_DISPLAY_FORMAT);
    const AdapterInfo* a = adapter();
    if (!a)
        return;
    // Stays -1, no selection, when the settings' format is not among the adapter's.
    int selected = -1;
    for (int index : a->displayFormats)
    {
        // The adapter stores positions in BACK_BUFFER_FORMATS, not format values, so each one is
        // looked up before it is compared or named.
        const uint32_t format = Display::BACK_BUFFER_FORMATS[index];
        const FormatDescription* d = findFormatDescription(format);
        addComboString(ID_DISPLAY_FORMAT, d ? d->name : "");
        // The entry was just added at the end, so its position is the count less one.
        if (format == display->settings->displayFormat)
            selected = getComboCount(ID_DISPLAY_FORMAT) - 1;
    }
    setComboSelection(ID_DISPLAY_FORMAT, selected);
}

void OldStyleSetupDialog::selectSurfaceFormats(uint32_t deviceType, uint32_t displayFormat, bool windowed)
{
    Setup::selectSurfaceFormats(deviceType, displayFormat, windowed);
    const AdapterInfo* a = adapter();
    // Stands in for the lists when there is no adapter. The references below may be bound to it,
    // so it must live as long as they do.
    const FormatList none;
    const FormatList& backBuffers = a ? a->backBufferFormats : none;
    const FormatList& textures = a ? a->textureFormats : none;
    const FormatList& targets = a ? a->renderTargetTextureFormats : none;
    // Depth formats are picked out of the render-target formats, so a depth format appears in both
    // lists.
    FormatList depthTargets;
    for (const FormatDescription* d : targets)
        if (d->flags & FORMAT_DEPTH)
            depthTargets.push_back(d);

    auto fill = [this](int id, const FormatList& list, int selected) {
        clearCombo(id);
        for (const FormatDescription* d : list)
            addComboString(id, d->name);
        // Nothing is selected when the choice is not listed.
        setComboSelection(id, selected);
    };
    // This selection follows the settings, while the three lists below show what the program's own
    // requirements choose. readControls stores the back-buffer choice but does not read those
    // three.
    fill(ID_BACK_BUFFER, backBuffers, indexOfFormat(backBuffers, display->settings->backBufferFormat));

    // The formats the program will choose: an ordinary picture's texture
    // format, the engine's render targets and shadow maps.
    const FormatDescription* texture = Texture::formatRequirement(0, false, 0).chooseBest(textures);
    // Reports the missing format and does not replace it; a null choice reaches indexOf, which
    // turns it into no selection.
    reportAssert(texture && "device does not support uncompressed textures?");
    fill(ID_TEXTURE, textures, indexOf(textures, texture));
    const FormatDescription* target = Engine::renderTargetRequirement().chooseBest(targets);
    reportAssert(target && "device does not support render to texture?");
    fill(ID_RENDER_TARGET, targets, indexOf(targets, target));
    // No depth target is no error: shadows then go without depth-texture maps.
    fill(ID_DEPTH_TARGET, depthTargets, indexOf(depthTargets, Engine::shadowDepthRequirement().chooseBest(depthTargets)));
}

void OldStyleSetupDialog::selectMultisampleType(uint32_t deviceType, uint32_t backBufferFormat, bool windowed)
{
    Setup::selectMultisampleType(deviceType, backBufferFormat, windowed);
    clearCombo(ID_MULTISAMPLE);
    const AdapterInfo* a = adapter();
    if (!a)
        return;
    const DisplaySettings& s = *display->settings;
    // Entry 0 is "No Multisampling" and stays selected when the stored type or quality is not
    // offered by this adapter.
    int selected = 0;
    addComboString(ID_MULTISAMPLE, "No Multisampling");
    for (size_t i = 0; i < a->multisampleTypes.size(); ++i)
    {
        addComboString(ID_MULTISAMPLE, ("std. - " + std::to_string(a->multisampleTypes[i]) + " Samples").c_str());
        // One is added for the "No Multisampling" entry at the top.
        if (s.multisampleType == a->multisampleTypes[i])
            selected = int(i) + 1;
    }
    for (uint32_t level = 0; level < a->qualityLevels; ++level)
    {
        addComboString(ID_MULTISAMPLE, ("DX9 - Quality " + std::to_string(level)).c_str());
        // Quality levels belong to the non-maskable type alone, so both type and level must match;
        // a stored level of 3 with only two levels listed selects nothing here.
        if (s.multisampleType == gfx::MULTISAMPLE_NONMASKABLE && s.multisampleQuality == level)
            selected = getComboCount(ID_MULTISAMPLE) - 1;
    }
    setComboSelection(ID_MULTISAMPLE, selected);
}

void OldStyleSetupDialog::selectDepthStencilFormat(uint32_t deviceType, uint32_t displayFormat,
                                                   uint32_t backBufferFormat)
{
    Setup::selectDepthStencilFormat(deviceType, displayFormat, backBufferFormat);
    clearCombo(ID_DEPTH_STENCIL);
    const AdapterInfo* a = adapter();
    const FormatList none;
    const FormatList& list = a ? a->depthStencilFormats : none;
    for (const FormatDescription* d : list)
        addComboString(ID_DEPTH_STENCIL, d->name);
    // The format the devices are made with.
    const FormatDescription* preferred = Display::depthStencilRequirement().chooseBest(list);
    reportAssert(preferred && "device does not support depth/stencil?");
    setComboSelection(ID_DEPTH_STENCIL, indexOf(list, preferred));
}

// Runs before each rerun of the cascade as well as at the end, so it overwrites the settings many
// times in one session. The adapter choice is left out: onCommand stores it itself, after this has
// matched the other lists against the old adapter.
void OldStyleSetupDialog::readControls(bool askForOutput)
{
    DisplaySettings& s = *display->settings;
    ProjectSettings& p = *projectSettings;
    const AdapterInfo* a = adapter();

    s.windowed = isItemChecked(ID_WINDOWED) ? 1 : 0;
    if (a)
    {
        FormatList displayFormats;
        // Can add a null entry for a format without a description; formatNamed skips it.
        for (int index : a->displayFormats)
            displayFormats.push_back(findFormatDescription(Display::BACK_BUFFER_FORMATS[index]));
        // Only a name found in the adapter's list is stored, so an empty selection leaves the
        // former format in place.
        if (const std::optional<uint32_t> f = formatNamed(displayFormats, getItemText(ID_DISPLAY_FORMAT)))
            s.displayFormat = *f;
        if (const std::optional<uint32_t> f = formatNamed(a->backBufferFormats, getItemText(ID_BACK_BUFFER)))
            s.backBufferFormat = *f;
    }
    // Reads back a label of the form "1024 x 768" that selectDisplayMode made.
    parseResolution(getItemText(ID_RESOLUTION), &s.fullscreenWidth, &s.fullscreenHeight);
    // A size that is not a whole number in range keeps the one before: a
    // window of size 0 cannot be made.
    if (const uint32_t width = getItemInt(ID_WIDTH); validWindowSize(width))
        s.windowWidth = int32_t(width);
    if (const uint32_t height = getItemInt(ID_HEIGHT); validWindowSize(height))
        s.windowHeight = int32_t(height);
    p.StereoModeEnable = isItemChecked(ID_STEREO);
    s.engineFlag = isItemChecked(ID_NO_DYNAMIC_DEPTH) ? 1 : 0;
    s.referenceDevice = isItemChecked(ID_REFERENCE_DEVICE) ? 1 : 0;
    p.SceneFile = getItemText(ID_ARCHIVE);
    p.ScriptFile = getItemText(ID_SCRIPT);

    // Cleared on each call, so a file chosen earlier does not survive a later read. Both stay
    // cleared when no output is asked for or the user cancels the picker, and Start then goes on
    // without video.
    p.VideoFile.reset();
    p.VideoCompressor = 0;
    const int output = getComboSelection(ID_VIDEO_OUTPUT);
    // Entry 0 means no output. Only Start passes `askForOutput`, otherwise the file picker would
    // open at each change of a list.
    if (askForOutput && output != 0 && prompter)
    {
        dialogs::FileRequest request;
        request.kind = dialogs::FileRequest::Kind::Save;
        request.folder = ".";
        if (output == 1)
        {
            request.filters = {{"Prefix for BMP image sequence", "*."}};
            request.title = "Enter prefix for BMP image sequence";
            // A prefix and not a complete file name.
            request.name = "vid";
        }
        else
        {
            request.filters = {{"Video file (*.avi)", "*.avi"}, {"All files (*.*)", "*.*"}};
            request.title = "Save video file as";
            request.defaultExtension = "avi";
            request.name = "vid.avi";
            request.overwritePrompt = true;
        }
        if (const std::optional<std::string> chosen = prompter->chooseFile(window, request))
        {
            p.VideoFile = *chosen;
            p.VideoCompressor = output - 1;
        }
    }

    // The entries are "No Multisampling", one per listed type, then one per
    // quality level of the non-maskable type.
    const int selected = getComboSelection(ID_MULTISAMPLE);
    const int listed = a ? int(a->multisampleTypes.size()) : 0;
    // With two listed types the entries are 0 for none, 1 and 2 for the types, and 3 onwards for
    // the quality levels. Entry 4 therefore gives quality 4 - 2 - 1 = 1. This must match the order
    // in which selectMultisampleType adds them.
    if (selected > listed)
    {
        s.multisampleType = gfx::MULTISAMPLE_NONMASKABLE;
        s.multisampleQuality = uint32_t(selected - listed - 1);
    }
    else
    {
        s.multisampleType = selected == 0 ? 0 : a->multisampleTypes[size_t(selected - 1)];
        // Reset so that a level left from a non-maskable choice does not stay with a listed type
        // or with none.
        s.multisampleQuality = 0;
    }

    g_breakAlloc = getItemInt(ID_BREAK_ALLOC);
    s.softwareVertexProcessing = isItemChecked(ID_SOFTWARE_VERTEX_PROCESSING) ? 1 : 0;
    s.pureDevice = isItemChecked(ID_PURE_DEVICE) ? 1 : 0;
    p.AudioActivated = !isItemChecked(ID_NO_SOUND);
    s.fixedFunction = isItemChecked(ID_FIXED_FUNCTION) ? 1 : 0;
}

bool OldStyleSetupDialog::onCommand(uint16_t id, uint16_t code)
{
    // Combo boxes also send other notifications; only a completed selection reruns the cascade,
    // since refilling the lists on the others would disturb the user.
    const bool selectionMade = code == dialogs::CBN_SELENDOK;
    switch (id)
    {
    case ID_START:
        readControls(true);
        end(0);
        return true;
    case ID_EXIT:
        // Exit keeps the entries in the settings too; it differs from Start in not asking for a
        // video file and in the result.
        readControls(false);
        end(-1);
        return true;
    case ID_ADAPTER:
        if (selectionMade)
        {
            // Stores the other controls while their lists still belong to the old adapter.
            // Changing the index first would match their texts against the wrong lists.
            readControls(false);
            display->settings->adapterIndex = getComboSelection(ID_ADAPTER);
            onAdapterChanged();
        }
        return false;
    case ID_WINDOWED:
        // Must come first: the two calls after it work from the stored windowed setting.
        readControls(false);
        updateItemStates();
        onDisplayModeChanged();
        return false;
    case ID_RESOLUTION:
        if (selectionMade)
        {
            clearCombo(ID_RATE);
            addComboString(ID_RATE, DEFAULT_RATE);
            setComboSelection(ID_RATE, 0);
        }
        return false;
    case ID_DISPLAY_FORMAT:
        if (selectionMade)
        {
            readControls(false);
            onDisplayFormatChanged();
        }
        return false;
    case ID_REFERENCE_DEVICE:
        // The pure-device test in onDisplayModeChanged reads this box from the settings, so it has
        // to be stored before.
        readControls(false);
        onDisplayModeChanged();
        return false;
    case ID_BACK_BUFFER:
        if (selectionMade)
        {
            readControls(false);
            onSurfaceFormatsChanged();
        }
        return false;
    case ID_STEREO:
    {
        // Halved for two views side by side, doubled back; a field that holds
        // no size in range is left as it is.
        const bool stereo = isItemChecked(ID_STEREO);
        // For example, 1280 by 720 becomes 640 by 360 and goes back to 1280 by 720. An odd 1025
        // becomes 512 and returns as 1024. Size 1 stays 1 when halved, and 10000 doubles only to
        // the limit of 16384.
        for (int field : {ID_WIDTH, ID_HEIGHT})
        {
            const uint32_t size = getItemInt(field);
            if (!validWindowSize(size))
                continue;
            const uint32_t changed = stereo ? std::max(size / 2, uint32_t(MIN_WINDOW_SIZE))
                                            : std::min(size * 2, uint32_t(MAX_WINDOW_SIZE));
            // Changes the fields alone; the settings get the new size at the next readControls.
            setItemInt(field, changed);
        }
        return false;
    }
    default:
        return false;
    }
}

bool runOldStyleSetupDialog(Display* display, ProjectSettings* projectSettings, dialogs::Toolkit* toolkit,
                            dialogs::Prompter* prompter)
{
    // The dialog lives only for this call; the choices remain in the two settings objects passed
    // in.
    OldStyleSetupDialog dialog(display, toolkit, OldStyleSetupDialog::TEMPLATE, projectSettings, prompter);
    return dialog.run(nullptr);
}
