#pragma once

#include "platform/gfx/Device.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Object.h"

#include <vector>

// The entry object of the graphics layer: adapters (the displays of the
// window system), their modes, the capability and format checks, and
// device creation. All answers come from what the GL backend supports.
namespace gfx
{
class System : public Object
{
public:
    // Null when there is no video system or no GL 3.3 context.
    static System* create();

    uint32_t getAdapterCount() const;
    Result getAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* out) const;
    // Display modes exist for X8R8G8B8 only (32-bit modes).
    uint32_t getAdapterModeCount(uint32_t adapter, uint32_t format) const;
    Result enumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, DisplayMode* out) const;
    Result getAdapterDisplayMode(uint32_t adapter, DisplayMode* out) const;
    Result getDeviceCaps(uint32_t adapter, uint32_t deviceType, Caps* out) const;

    Result checkDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat, uint32_t backBufferFormat,
                           bool windowed) const;
    Result checkDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                             uint32_t resourceType, uint32_t format) const;
    Result checkDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                  uint32_t renderTargetFormat, uint32_t depthStencilFormat) const;
    // `qualityLevels` (optional) receives the non-maskable type's level count.
    Result checkDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t surfaceFormat, bool windowed,
                                      uint32_t type, uint32_t* qualityLevels) const;

    // Creates a device drawing into `parameters->deviceWindow` (or `focus`).
    Result createDevice(uint32_t adapter, uint32_t deviceType, window::Window* focus, uint32_t behaviourFlags,
                        PresentParameters* parameters, Device** out);

private:
    System() = default;
    std::vector<DisplayMode> modes(uint32_t adapter) const;
};
}
