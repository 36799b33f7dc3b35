#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <vector>

namespace gfx
{
class Device;
}
struct AdapterInfo;

// What textures read of the renderer: the device of every head, the one
// being drawn now, the first device's capabilities, the candidate texture
// formats of the first head's adapter, the render-target format and the
// back-buffer size. The renderer fills and updates these; textures keep a
// pointer and own nothing in it.
struct EngineDevices
{
    // Head order; the devices belong to the display manager.
    std::vector<gfx::Device*> devices;
    // Index into `devices` of the device being drawn now.
    int32_t currentDevice = 0;
    // `devices[currentDevice]`, kept in step by `setCurrentDevice`.
    gfx::Device* d3ddevice = nullptr;
    // Source of the candidate format lists; may be null (no format fits then).
    const AdapterInfo* adapterInfo = nullptr;
    gfx::Caps caps;
    uint32_t renderTargetFormat = 0;
    int32_t backBufferWidth = 0;
    int32_t backBufferHeight = 0;

    int32_t numDevices() const { return static_cast<int32_t>(devices.size()); }
    void setCurrentDevice(int32_t index)
    {
        currentDevice = index;
        d3ddevice = index >= 0 && index < numDevices() ? devices[static_cast<size_t>(index)] : nullptr;
    }
};
