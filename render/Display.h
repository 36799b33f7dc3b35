#pragma once

#include "platform/gfx/System.h"
#include "render/DisplaySettings.h"
#include "render/FormatRequirement.h"

#include <memory>
#include <vector>

namespace window
{
class Window;
}

// One record per display adapter: identity, capabilities, modes and the
// candidate format lists that the capability queries fill.
struct AdapterInfo
{
    gfx::AdapterIdentifier identifier;
    int monitor = 0;                        // the display index of the window system
    gfx::Caps caps;
    uint32_t modeCount = 0;                 // modes of format X8R8G8B8
    std::vector<gfx::DisplayMode> modes;
    gfx::DisplayMode currentMode;
    AdapterInfo* groupMaster = nullptr;     // for a subordinate adapter of a group

    std::vector<int> displayFormats;        // indices into the six back-buffer formats
    std::vector<const FormatDescription*> backBufferFormats;
    std::vector<uint32_t> multisampleTypes; // 2..16
    uint32_t qualityLevels = 0;             // of the non-maskable type
    std::vector<const FormatDescription*> textureFormats;
    std::vector<const FormatDescription*> renderTargetTextureFormats;
    std::vector<const FormatDescription*> displacementMapFormats;
    std::vector<const FormatDescription*> cubeTextureFormats;
    std::vector<const FormatDescription*> renderTargetCubeFormats;
    std::vector<const FormatDescription*> volumeTextureFormats;
    std::vector<const FormatDescription*> depthStencilFormats;
};

// One output head: a device and its window (or windows).
struct HeadInfo
{
    std::vector<gfx::PresentParameters> presentParameters;  // one per window
    gfx::Device* device = nullptr;
    std::vector<window::Window*> windows;
    AdapterInfo* adapter = nullptr;
    uint32_t adapterIndex = 0;
    uint32_t m_numHeads = 1;
    uint32_t deviceType = gfx::DEVTYPE_HAL;
    const FormatDescription* m_autoDepthStencilDesc = nullptr;

    // Resets the device with its present parameters.
    gfx::Result reset();
};

// Everything between the program and the graphics hardware: the graphics
// system, the adapters, the output heads with their windows and devices,
// and the display settings.
class Display
{
public:
    gfx::System* direct3D = nullptr;
    int32_t adapterCount = 0;
    int32_t headCount = 0;
    std::vector<AdapterInfo> adapters;
    std::vector<HeadInfo> heads;
    std::unique_ptr<DisplaySettings> settings;
    int32_t stereoMode = 0;
    // Whether the settings are saved as the display goes: a run told to quit
    // before it plays leaves the stored ones as they are.
    bool saveSettings = true;

    // Creates the settings with their defaults and loads them.
    Display();
    // Releases what exists, then saves the settings (see `saveSettings`).
    virtual ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Creates the graphics system and the adapter records.
    bool createDirect3D();
    // Checks the stereo needs and creates the heads, their (hidden) windows and devices.
    bool createWindows();
    // Resets every head's device in order; the first failure is the result.
    gfx::Result resetDevices();
    void hideWindows();
    void setStereoMode(uint8_t flag, bool stereoEnabled, int32_t projectStereoMode);
    void release();

    // Capability queries for the display setup. `listModes` and `findFormats`
    // also settle the settings' display and back-buffer formats on listed ones.
    // Virtual so that tests can answer them for adapters the machine lacks.
    virtual void findFormats(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat, bool windowed);
    virtual void findDepthStencilFormats(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                         uint32_t backBufferFormat);
    virtual void findMultisampleTypes(uint32_t adapter, uint32_t deviceType, uint32_t format, bool windowed);
    virtual void listModes(uint32_t adapter);

    // The requirement that chooses a device's depth-stencil format.
    static FormatRequirement depthStencilRequirement();
    // The six back-buffer formats in the order the display-format list indexes them.
    static const uint32_t BACK_BUFFER_FORMATS[6];

protected:
    // Corrects the settings' multisample type and quality to what `a` offers.
    void settleMultisampleSettings(const AdapterInfo& a);

private:
    bool createDevice(HeadInfo& head);
    // Says once that the stored full-screen size gave way to the default, and why.
    void reportReplacedSize(const char* why);

    bool m_sizeReported = false;
};
