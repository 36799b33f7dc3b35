/*
 * Brings up and tears down the graphics system, the windows and their devices, and matches the
 * stored display settings to what the hardware offers. `createDirect3D` must run first, as it
 * fills the adapter records that the heads point into; `createWindows` then picks an adapter for
 * each head, opens the windows and creates the devices. `stereoMode` decides how many heads and
 * windows there are, so it has to be set before that. The capability queries refill one adapter's
 * lists and may rewrite the settings to listed values. `release` undoes everything in reverse
 * order of dependence.
 */
#include "render/Display.h"

#include "foundation/Log.h"
#include "foundation/Report.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <cstdio>

const uint32_t Display::BACK_BUFFER_FORMATS[6] = {gfx::FMT_A8R8G8B8, gfx::FMT_X8R8G8B8, gfx::FMT_R5G6B5,
                                                  gfx::FMT_X1R5G5B5, gfx::FMT_A1R5G5B5, gfx::FMT_A2R10G10B10};

namespace
{
const char* const CAPTION = "Amber Hollows";

// The 16 bytes hold the longest text, "0x" with eight digits and the terminator, which is 11.
std::string resultText(gfx::Result r)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", uint32_t(r));
    return text;
}

// Keeps the address of `row`, not a copy, so callers must pass an entry of the format table itself
// and not a local.
void addIf(std::vector<const FormatDescription*>& list, gfx::Result r, const FormatDescription& row)
{
    if (gfx::succeeded(r))
        list.push_back(&row);
}
}

gfx::Result HeadInfo::reset()
{
    // There is nothing to reset before the device is created or after `Display::release` has
    // emptied the head; the caller gets an error instead of a null access.
    if (!device || presentParameters.empty())
        return gfx::INVALIDCALL;
    // The address of the first element hands over the whole array, which holds one set of
    // parameters per window when the device drives an adapter group.
    return device->reset(&presentParameters[0]);
}

Display::Display() : settings(std::make_unique<DisplaySettings>())
{
    settings->load();
}

Display::~Display()
{
    if (direct3D)
        release();
    if (saveSettings)
        settings->save();
}

// Returns false when there is no graphics system or when no adapter has hardware transform and
// lighting. In the second case `direct3D` stays set, and the destructor releases it.
bool Display::createDirect3D()
{
    direct3D = gfx::System::create();
    if (!direct3D)
    {
        logStream << "creation of d3d failed... exiting..." << std::endl;
        return false;
    }
    adapterCount = int32_t(direct3D->getAdapterCount());
    // Sized once before the loop: `groupMaster` and later `HeadInfo::adapter` point into this
    // vector, so growing it afterwards would leave them dangling.
    adapters.assign(size_t(adapterCount), AdapterInfo{});
    logStream << "Number of Adapters: " << adapterCount << std::endl;
    bool hardwareTransform = false;
    for (int32_t i = 0; i < adapterCount; ++i)
    {
        AdapterInfo& a = adapters[size_t(i)];
        const uint32_t index = uint32_t(i);
        direct3D->getAdapterIdentifier(index, 0, &a.identifier);
        logStream << "Adapter " << i << ": " << a.identifier.description << std::endl;
        a.monitor = i;
        direct3D->getDeviceCaps(index, gfx::DEVTYPE_HAL, &a.caps);
        a.modeCount = direct3D->getAdapterModeCount(index, gfx::FMT_X8R8G8B8);
        a.modes.resize(a.modeCount);
        for (uint32_t m = 0; m < a.modeCount; ++m)
            direct3D->enumAdapterModes(index, gfx::FMT_X8R8G8B8, m, &a.modes[m]);
        direct3D->getAdapterDisplayMode(index, &a.currentMode);
        // The version packs four 16-bit fields, highest first: 0x0009000F000B0001 is logged as
        // 9.15.11.1.
        const uint64_t v = a.identifier.driverVersion;
        logStream << "  Driver Version: " << (v >> 48) << "." << ((v >> 32) & 0xFFFF) << "." << ((v >> 16) & 0xFFFF)
                  << "." << (v & 0xFFFF) << std::endl;
        if (a.caps.devCaps & gfx::DEVCAPS_HWTRANSFORMANDLIGHT)
            hardwareTransform = true;
        // A nonzero ordinal marks a subordinate adapter of a group. The master's index is checked
        // against the count because it comes from the driver and indexes the vector.
        if (a.caps.adapterOrdinalInGroup != 0 && a.caps.masterAdapterOrdinal < uint32_t(adapterCount))
            a.groupMaster = &adapters[a.caps.masterAdapterOrdinal];
    }
    // One capable adapter is enough to go on; `createWindows` tests the ones that the settings
    // really choose.
    if (!hardwareTransform)
    {
        logStream << "no hardware t&l available. exiting..." << std::endl;
        return false;
    }
    return true;
}

// Works in passes: all heads are assigned and checked, then all windows are opened, and only then
// are devices created. The needs that can be checked early thus fail before a window appears.
// After a false return, whatever was created stays in `heads` for `release`.
bool Display::createWindows()
{
    if (!direct3D || adapterCount <= 0)
        return false;
    // Mode 4 uses two heads, each with its own device and window. Mode 3 stays with one head,
    // whose single device drives a window for each adapter of its group.
    headCount = stereoMode == 4 ? 2 : 1;
    if (stereoMode == 4 && !settings->windowed && adapterCount < 2)
    {
        showMessage("For fullscreen stereo two adapters are required.", "Error");
        return false;
    }
    heads.assign(size_t(headCount), HeadInfo{});
    for (int32_t h = 0; h < headCount; ++h)
    {
        HeadInfo& head = heads[size_t(h)];
        // Wraps the index into the adapter list; adding the count before the second remainder
        // turns a negative one positive. With two adapters a sum of 2 gives 0 and a sum of -1
        // gives 1.
        head.adapterIndex = uint32_t(((settings->adapterIndex + h) % adapterCount + adapterCount) % adapterCount);
        head.adapter = &adapters[head.adapterIndex];
        // A group size of 0 marks a subordinate adapter. A group device is created on the master,
        // so the head moves there, limited to the last adapter in the list.
        if (stereoMode == 3 && head.adapter->caps.numberOfAdaptersInGroup == 0)
        {
            head.adapterIndex = std::min(head.adapter->caps.masterAdapterOrdinal, uint32_t(adapterCount - 1));
            head.adapter = &adapters[head.adapterIndex];
        }
        head.deviceType = settings->referenceDevice ? gfx::DEVTYPE_REF : gfx::DEVTYPE_HAL;
        if (!(head.adapter->caps.devCaps & gfx::DEVCAPS_HWTRANSFORMANDLIGHT))
        {
            showMessage("The selected video adapter\ndoes not support transformation and lighting in\nhardware, "
                        "which is a requirement by this application.",
                        "Error");
            return false;
        }
    }
    // A group of one adapter has no second output to show the other eye on.
    if (stereoMode == 3 && heads[0].adapter->caps.numberOfAdaptersInGroup == 1)
    {
        showMessage("For dualhead stereo support two monitors are required to be connected to the adapter.\n"
                    "Please refer to the manual on how to set up your system appropriately.",
                    "Error");
        return false;
    }
    for (int32_t h = 0; h < headCount; ++h)
    {
        HeadInfo& head = heads[size_t(h)];
        // The lower bound of 1 covers a reported group size of 0, so each head gets at least one
        // window and one set of parameters; `createDevice` uses element 0 of both.
        head.m_numHeads = stereoMode == 3 ? std::max(1u, head.adapter->caps.numberOfAdaptersInGroup) : 1;
        for (uint32_t w = 0; w < head.m_numHeads; ++w)
        {
            // The size is the client size; the window system adds the frame.
            // The windows of an adapter group's heads open each on its own
            // display (the group's adapters in order), where they go full screen.
            int x = settings->windowWidth * h, y = 0;
            // Without a group, heads open side by side: with a window width of 800 the second one
            // starts at x 800. Group windows take the origin of their display instead.
            if (head.m_numHeads > 1)
            {
                const uint32_t adapter = std::min(head.adapterIndex + w, uint32_t(adapterCount - 1));
                const window::Rect bounds = window::displayBounds(adapters[adapter].monitor);
                x = bounds.x;
                y = bounds.y;
            }
            window::Window* win =
                window::createWindow(CAPTION, x, y, settings->windowWidth, settings->windowHeight);
            if (!win)
            {
                logStream << "creating the window failed: " << window::lastError() << std::endl;
                return false;
            }
            head.windows.push_back(win);
        }
    }
    // Each device needs the finished window list of its head for its present parameters, hence the
    // separate loop. The first failure ends it, and later heads stay without a device.
    for (HeadInfo& head : heads)
        if (!createDevice(head))
            return false;
    return true;
}

// Entry 0 of the arrays is the stencil and entry 1 the depth, the order in which `createDevice`
// reads the chosen format. The minimum of 15 depth bits and no stencil is wider than what
// `createDevice` accepts, which is 24 and 8 only, so a format chosen here can still be turned down
// there.
FormatRequirement Display::depthStencilRequirement()
{
    FormatRequirement r;
    r.minimum[0] = channel(0);
    r.minimum[1] = channel(15);
    r.preferred[0] = channel(8);
    r.preferred[1] = channel(24, 0, 2);
    for (uint32_t& m : r.maximum)
        m = channel(32, 2, 2);
    r.requiredFlags = FORMAT_DEPTH;
    r.allowedFlags = 0x7;
    r.m_preferredFlags = {FORMAT_DEPTH_UNLOCKABLE};
    return r;
}

// Expects the head's adapter, device type and windows to be set. It chooses the depth format,
// fills one set of parameters per window and then tries up to three times: twice with the same
// request and, in full screen with a size other than the default, once more with the default size.
bool Display::createDevice(HeadInfo& head)
{
    head.presentParameters.assign(head.m_numHeads, gfx::PresentParameters{});
    AdapterInfo& adapter = *head.adapter;
    // With no back-buffer format stored, the depth formats are matched against X8R8G8B8. The
    // setting itself is left at 0.
    const uint32_t backBuffer = settings->backBufferFormat ? settings->backBufferFormat : uint32_t(gfx::FMT_X8R8G8B8);
    // A list that is already filled is used as it is, so two heads on the same adapter query the
    // hardware once.
    if (adapter.depthStencilFormats.empty())
        findDepthStencilFormats(head.adapterIndex, head.deviceType, gfx::FMT_X8R8G8B8, backBuffer);
    // The result is null when no format fits, which the check below handles before `depth` is
    // read.
    head.m_autoDepthStencilDesc = depthStencilRequirement().chooseBest(adapter.depthStencilFormats);
    // The program draws its mirrors and shadows with the stencil and needs
    // 24 bits of depth: without both there is no device.
    const FormatDescription* depth = head.m_autoDepthStencilDesc;
    if (!depth || channelBits(depth->channels[1]) != 24 || channelBits(depth->channels[0]) != 8)
    {
        logStream << "no depth/stencil format of 24 bits depth and 8 bits stencil. exiting..." << std::endl;
        showMessage("The selected video adapter offers no depth buffer with 24 bits of depth and 8 bits of "
                    "stencil, which is a requirement by this application.",
                    "Error");
        return false;
    }
    for (uint32_t w = 0; w < head.m_numHeads; ++w)
    {
        gfx::PresentParameters& p = head.presentParameters[w];
        p.swapEffect = gfx::SWAPEFFECT_DISCARD;
        p.backBufferCount = 2;
        p.multiSampleType = settings->multisampleType;
        p.multiSampleQuality = settings->multisampleQuality;
        p.presentationInterval = 0;
        // Each set of parameters names its own window; this is what ties the heads of a group
        // device to their displays.
        p.deviceWindow = head.windows[w];
        p.enableAutoDepthStencil = true;
        p.autoDepthStencilFormat = depth->format;
        p.flags = gfx::PRESENTFLAG_DISCARD_DEPTHSTENCIL;
        p.backBufferFormat = settings->backBufferFormat;
        if (settings->windowed)
        {
            p.windowed = true;
            // A zero size makes the device take the client area of its window.
            p.backBufferWidth = p.backBufferHeight = 0;
        }
        else
        {
            p.windowed = false;
            // The lower bound keeps a zero or negative setting from becoming an empty or, as
            // unsigned, a huge back buffer.
            p.backBufferWidth = uint32_t(std::max(1, settings->fullscreenWidth));
            p.backBufferHeight = uint32_t(std::max(1, settings->fullscreenHeight));
            p.fullScreenRefreshRate = 0;
        }
    }
    // The full-screen size plays no part in a window, so a replaced one is mentioned only when it
    // is about to be used.
    if (!settings->windowed && settings->sizeReplaced)
        reportReplacedSize("it is outside 16 to 16384");
    logStream << "trying to create the d3d device for adapter " << head.adapterIndex << "... ";
    // The group flag makes one device serve all the windows, and the call then reads one element
    // of `presentParameters` per head.
    const uint32_t behaviour = head.m_numHeads > 1 ? uint32_t(gfx::CREATE_ADAPTERGROUP_DEVICE) : 0u;
    gfx::Result r = direct3D->createDevice(head.adapterIndex, head.deviceType, head.windows[0], behaviour,
                                           &head.presentParameters[0], &head.device);
    if (gfx::failed(r))
    {
        logStream << "failed! (" << resultText(r) << ")" << std::endl;
        logStream << "CreateDevice first attempt failed, starting second attempt... ";
        r = direct3D->createDevice(head.adapterIndex, head.deviceType, head.windows[0], behaviour,
                                   &head.presentParameters[0], &head.device);
    }
    // A full-screen size the device refuses gives way to the default size,
    // once: a stored size the display cannot give must not end every run.
    if (gfx::failed(r) && !settings->windowed &&
        (settings->fullscreenWidth != DisplaySettings::DEFAULT_WIDTH ||
         settings->fullscreenHeight != DisplaySettings::DEFAULT_HEIGHT))
    {
        logStream << "failed! (" << resultText(r) << ")" << std::endl;
        // Has to come before the report, which prints the size now in the settings as the one used
        // instead.
        settings->replaceSize();
        reportReplacedSize("the display refuses it");
        // The parameters still hold copies of the refused size, so the new one must be written
        // into every set before the next attempt.
        for (gfx::PresentParameters& p : head.presentParameters)
        {
            p.backBufferWidth = uint32_t(settings->fullscreenWidth);
            p.backBufferHeight = uint32_t(settings->fullscreenHeight);
        }
        logStream << "CreateDevice with the default size... ";
        r = direct3D->createDevice(head.adapterIndex, head.deviceType, head.windows[0], behaviour,
                                   &head.presentParameters[0], &head.device);
    }
    if (gfx::failed(r))
    {
        logStream << "failed! (" << resultText(r) << ")" << std::endl;
        logStream << "CreateDevice failed... exiting..." << std::endl;
        return false;
    }
    logStream << "succeeded!" << std::endl;
    return true;
}

void Display::reportReplacedSize(const char* why)
{
    // One flag serves both reasons and all heads: a size first replaced as out of range and then
    // refused by the display, or refused on two heads, gives a single message box.
    if (m_sizeReported)
        return;
    m_sizeReported = true;
    char text[256];
    std::snprintf(text, sizeof text, "The stored display size %d x %d cannot be used (%s); %d x %d is used instead.",
                  int(settings->storedWidth), int(settings->storedHeight), why, int(settings->fullscreenWidth),
                  int(settings->fullscreenHeight));
    logStream << text << std::endl;
    showMessage(text, "Error");
}

// A failure does not stop the loop, so the later heads are reset too. If the second of two heads
// fails, its error is returned; if both fail, the first one's. With no heads the result is OK,
// while a head without a device counts as a failure.
gfx::Result Display::resetDevices()
{
    gfx::Result first = gfx::OK;
    for (HeadInfo& head : heads)
    {
        const gfx::Result r = head.reset();
        if (gfx::failed(r) && gfx::succeeded(first))
            first = r;
    }
    return first;
}

void Display::hideWindows()
{
    for (HeadInfo& head : heads)
        for (window::Window* w : head.windows)
            window::hideWindow(w);
}

// `flag` matters only when stereo is enabled and the project's mode is not 1: then a nonzero flag
// gives mode 2 and zero gives mode 3, the one for which `createWindows` asks for an adapter group.
// Call it before `createWindows`, which reads the result.
void Display::setStereoMode(uint8_t flag, bool stereoEnabled, int32_t projectStereoMode)
{
    if (!stereoEnabled)
        stereoMode = 0;
    else if (projectStereoMode == 1)
        stereoMode = 1;
    else
        stereoMode = flag != 0 ? 2 : 3;
}

// Devices go before the windows they present to, and both before the graphics system that created
// the devices. `heads` is emptied before `adapters`, as its entries point there. A second call
// finds empty lists and a null system and only pumps events.
void Display::release()
{
    for (HeadInfo& head : heads)
    {
        head.presentParameters.clear();
        if (head.device)
            head.device->release();
        head.device = nullptr;
        for (window::Window* w : head.windows)
            window::destroyWindow(w);
        head.windows.clear();
    }
    // Lets the window system work through the events left by the closed windows.
    window::pumpEvents();
    heads.clear();
    adapters.clear();
    if (direct3D)
        direct3D->release();
    direct3D = nullptr;
    adapterCount = 0;
    headCount = 0;
}

// Rebuilds the format lists of one adapter for the given device type and display format, then
// settles the back-buffer setting. Only this adapter's lists change; an index outside the list
// changes nothing.
void Display::findFormats(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat, bool windowed)
{
    if (!direct3D || adapter >= adapters.size())
        return;
    AdapterInfo& a = adapters[adapter];
    a.backBufferFormats.clear();
    a.textureFormats.clear();
    a.renderTargetTextureFormats.clear();
    a.displacementMapFormats.clear();
    a.cubeTextureFormats.clear();
    a.renderTargetCubeFormats.clear();
    a.volumeTextureFormats.clear();
    for (uint32_t format : BACK_BUFFER_FORMATS)
    {
        const FormatDescription* row = findFormatDescription(format);
        // A format needs both a row in the format table and the consent of the device, since the
        // list holds pointers to rows.
        if (row && gfx::succeeded(direct3D->checkDeviceType(adapter, deviceType, displayFormat, format, windowed)))
            a.backBufferFormats.push_back(row);
    }
    const FormatDescription* table = formatTable();
    for (size_t i = 0; i < formatTableSize(); ++i)
    {
        const FormatDescription& row = table[i];
        // A depth format cannot be drawn to as colour, so its render-target checks ask for
        // depth-stencil use instead.
        const uint32_t targetUsage = (row.flags & FORMAT_DEPTH) ? gfx::USAGE_DEPTHSTENCIL : gfx::USAGE_RENDERTARGET;
        auto check = [&](uint32_t usage, uint32_t type) {
            return direct3D->checkDeviceFormat(adapter, deviceType, displayFormat, usage, type, row.format);
        };
        addIf(a.textureFormats, check(0, gfx::RTYPE_TEXTURE), row);
        addIf(a.renderTargetTextureFormats, check(targetUsage, gfx::RTYPE_TEXTURE), row);
        addIf(a.displacementMapFormats, check(gfx::USAGE_DMAP, gfx::RTYPE_TEXTURE), row);
        addIf(a.cubeTextureFormats, check(0, gfx::RTYPE_CUBETEXTURE), row);
        addIf(a.renderTargetCubeFormats, check(targetUsage, gfx::RTYPE_CUBETEXTURE), row);
        addIf(a.volumeTextureFormats, check(0, gfx::RTYPE_VOLUMETEXTURE), row);
    }

    // Keep the back-buffer format when it is usable, else take the display
    // format, else the first usable one.
    auto listed = [&](uint32_t format) {
        return std::any_of(a.backBufferFormats.begin(), a.backBufferFormats.end(),
                           [&](const FormatDescription* d) { return d->format == format; });
    };
    // With an empty list there is nothing to choose from, and the setting keeps its value.
    if (!a.backBufferFormats.empty() && !listed(settings->backBufferFormat))
        settings->backBufferFormat = listed(displayFormat) ? displayFormat : a.backBufferFormats.front()->format;
}

// Lists the depth formats that pass two tests: the device can create such a surface, and it can be
// used together with a render target of `backBufferFormat`. The second test ties the list to that
// back-buffer format, so a change of format calls for a new query.
void Display::findDepthStencilFormats(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                      uint32_t backBufferFormat)
{
    if (!direct3D || adapter >= adapters.size())
        return;
    AdapterInfo& a = adapters[adapter];
    a.depthStencilFormats.clear();
    const FormatDescription* table = formatTable();
    for (size_t i = 0; i < formatTableSize(); ++i)
    {
        const FormatDescription& row = table[i];
        if (!(row.flags & FORMAT_DEPTH))
            continue;
        if (gfx::succeeded(direct3D->checkDeviceFormat(adapter, deviceType, displayFormat, gfx::USAGE_DEPTHSTENCIL,
                                                       gfx::RTYPE_SURFACE, row.format)) &&
            gfx::succeeded(
                direct3D->checkDepthStencilMatch(adapter, deviceType, displayFormat, backBufferFormat, row.format)))
            a.depthStencilFormats.push_back(&row);
    }
}

void Display::findMultisampleTypes(uint32_t adapter, uint32_t deviceType, uint32_t format, bool windowed)
{
    if (!direct3D || adapter >= adapters.size())
        return;
    AdapterInfo& a = adapters[adapter];
    a.multisampleTypes.clear();
    // The ascending order is relied on by `settleMultisampleSettings`, which takes the last type
    // within its limit as the highest.
    for (uint32_t type = 2; type <= 16; ++type)
        if (gfx::succeeded(direct3D->checkDeviceMultiSampleType(adapter, deviceType, format, windowed, type, nullptr)))
            a.multisampleTypes.push_back(type);
    uint32_t levels = 0;
    // A failed query counts as no levels, whatever it may have written to `levels`.
    if (gfx::failed(direct3D->checkDeviceMultiSampleType(adapter, deviceType, format, windowed,
                                                         gfx::MULTISAMPLE_NONMASKABLE, &levels)))
        levels = 0;
    a.qualityLevels = levels;
    settleMultisampleSettings(a);
}

// Brings the request down to something in the lists, so `multisampleTypes` and `qualityLevels`
// must be filled first, as `findMultisampleTypes` does.
void Display::settleMultisampleSettings(const AdapterInfo& a)
{
    const uint32_t requested = settings->multisampleType;
    auto highestBelowOrAt = [&](uint32_t limit) {
        // Stays 0, meaning no multisampling, when no listed type is within the limit.
        uint32_t best = 0;
        for (uint32_t t : a.multisampleTypes)
            if (t <= limit)
                best = t;
        return best;
    };
    if (requested == 0)
    {
        settings->multisampleQuality = 0;
    }
    else if (requested >= 2 && requested <= 16)
    {
        // With types 2 and 4 listed, a request for 8 becomes 4 and one for 3 becomes 2. Quality
        // levels are counted only for the non-maskable type, so the quality goes to 0.
        settings->multisampleType = highestBelowOrAt(requested);
        settings->multisampleQuality = 0;
    }
    else if (a.qualityLevels > 0)
    {
        settings->multisampleType = gfx::MULTISAMPLE_NONMASKABLE;
        // Valid levels run from 0 to the count less one: with 4 levels a stored quality of 6
        // becomes 3. The test for a count above 0 keeps the subtraction from wrapping around.
        settings->multisampleQuality = std::min(settings->multisampleQuality, a.qualityLevels - 1);
    }
    else
    {
        // Without quality levels the non-maskable request falls back to the highest listed type,
        // or to 0 if there is none.
        settings->multisampleType = highestBelowOrAt(16);
        settings->multisampleQuality = 0;
    }
}

// Works on the modes already read by `createDirect3D` and asks the hardware nothing. The list
// holds positions in `BACK_BUFFER_FORMATS`, not format codes: modes of X8R8G8B8 add the index 1.
void Display::listModes(uint32_t adapter)
{
    if (adapter >= adapters.size())
        return;
    AdapterInfo& a = adapters[adapter];
    a.displayFormats.clear();
    for (int i = 0; i < 6; ++i)
    {
        const bool present = std::any_of(a.modes.begin(), a.modes.end(), [&](const gfx::DisplayMode& m) {
            return m.format == BACK_BUFFER_FORMATS[i];
        });
        if (present)
            a.displayFormats.push_back(i);
    }

    // Keep the display format when the adapter has modes of it, else take the first listed.
    const bool listed = std::any_of(a.displayFormats.begin(), a.displayFormats.end(),
                                    [&](int i) { return BACK_BUFFER_FORMATS[i] == settings->displayFormat; });
    // Indices are listed in ascending order, so the replacement is the earliest format in the
    // table that has modes. With no listed format the setting stays as it is.
    if (!a.displayFormats.empty() && !listed)
        settings->displayFormat = BACK_BUFFER_FORMATS[a.displayFormats.front()];
}
