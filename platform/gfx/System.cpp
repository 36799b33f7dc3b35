#include "platform/gfx/System.h"

#include "platform/gfx/GlContext.h"
#include "platform/gfx/GlFormat.h"
#include "platform/gfx/PixelFormat.h"
#include "platform/window/Window.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace gfx
{
namespace
{
bool isBackBufferFormat(uint32_t format)
{
    return format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8;
}
}

System* System::create()
{
    if (!window::init() || !glcontext::ensure())
        return nullptr;
    return new System;
}

uint32_t System::getAdapterCount() const
{
    return uint32_t(std::max(1, window::displayCount()));
}

Result System::getAdapterIdentifier(uint32_t adapter, uint32_t /*flags*/, AdapterIdentifier* out) const
{
    if (!out || adapter >= getAdapterCount())
        return INVALIDCALL;
    *out = AdapterIdentifier{};
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    std::snprintf(out->description, sizeof out->description, "%s", renderer ? renderer : "OpenGL");
    std::snprintf(out->driver, sizeof out->driver, "%s", vendor ? vendor : "");
    std::snprintf(out->deviceName, sizeof out->deviceName, "%s", window::displayName(int(adapter)).c_str());
    // The driver version is the GL version, major and minor in the top two parts.
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    out->driverVersion = uint64_t(uint16_t(major)) << 48 | uint64_t(uint16_t(minor)) << 32;
    return OK;
}

std::vector<DisplayMode> System::modes(uint32_t adapter) const
{
    std::vector<DisplayMode> result;
    for (const window::DisplayMode& m : window::displayModes(int(adapter)))
        if (m.width > 0 && m.height > 0)
            result.push_back({uint32_t(m.width), uint32_t(m.height), uint32_t(m.refreshRate), FMT_X8R8G8B8});
    // A display without modes of its own (a headless one) offers the default
    // full-screen size, so that a setup always has a choice.
    if (result.empty())
        result.push_back({1024, 768, 60, FMT_X8R8G8B8});
    return result;
}

uint32_t System::getAdapterModeCount(uint32_t adapter, uint32_t format) const
{
    if (adapter >= getAdapterCount() || format != FMT_X8R8G8B8)
        return 0;
    return uint32_t(modes(adapter).size());
}

Result System::enumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, DisplayMode* out) const
{
    if (!out || adapter >= getAdapterCount() || format != FMT_X8R8G8B8)
        return INVALIDCALL;
    const std::vector<DisplayMode> all = modes(adapter);
    if (mode >= all.size())
        return INVALIDCALL;
    *out = all[mode];
    return OK;
}

Result System::getAdapterDisplayMode(uint32_t adapter, DisplayMode* out) const
{
    if (!out || adapter >= getAdapterCount())
        return INVALIDCALL;
    const window::DisplayMode m = window::desktopMode(int(adapter));
    if (m.width > 0 && m.height > 0)
        *out = {uint32_t(m.width), uint32_t(m.height), uint32_t(m.refreshRate), FMT_X8R8G8B8};
    else
        *out = modes(adapter).front();
    return OK;
}

Result System::getDeviceCaps(uint32_t adapter, uint32_t deviceType, Caps* out) const
{
    if (!out || adapter >= getAdapterCount())
        return INVALIDCALL;
    Caps c;
    c.deviceType = deviceType;
    c.adapterOrdinal = adapter;
    // The displays of the window system form one adapter group, display 0
    // its master with one head per display (all share the one GL context).
    c.masterAdapterOrdinal = 0;
    c.adapterOrdinalInGroup = adapter;
    c.numberOfAdaptersInGroup = adapter == 0 ? getAdapterCount() : 0;
    c.devCaps = DEVCAPS_HWTRANSFORMANDLIGHT;
    // Every size is allowed; the conditional bit is what the program tests
    // before it sizes render targets to the back buffer.
    c.textureCaps = PTEXTURECAPS_POW2 | PTEXTURECAPS_NONPOW2CONDITIONAL | PTEXTURECAPS_MIPMAP | PTEXTURECAPS_CUBEMAP |
                    PTEXTURECAPS_VOLUMEMAP | PTEXTURECAPS_MIPCUBEMAP;
    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    c.maxTextureWidth = c.maxTextureHeight = uint32_t(value);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &value);
    c.maxVolumeExtent = uint32_t(value);
    if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
    {
        GLfloat aniso = 1;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &aniso);
        c.maxAnisotropy = uint32_t(aniso);
    }
    GLfloat range[2] = {1, 1};
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    c.maxPointSize = range[1];
    glGetIntegerv(GL_MAX_CLIP_DISTANCES, &value);
    c.maxUserClipPlanes = uint32_t(std::min(value, 6));
    c.vertexShaderVersion = shaderVersionVS(3, 0);
    c.pixelShaderVersion = shaderVersionPS(3, 0);
    c.maxVertexIndex = 0xFFFFFF;
    c.maxPrimitiveCount = 0xFFFFFF;
    *out = c;
    return OK;
}

Result System::checkDeviceType(uint32_t adapter, uint32_t /*deviceType*/, uint32_t displayFormat,
                               uint32_t backBufferFormat, bool /*windowed*/) const
{
    if (adapter >= getAdapterCount())
        return INVALIDCALL;
    if (displayFormat != FMT_X8R8G8B8 || !isBackBufferFormat(backBufferFormat))
        return NOTAVAILABLE;
    return OK;
}

Result System::checkDeviceFormat(uint32_t adapter, uint32_t /*deviceType*/, uint32_t adapterFormat, uint32_t usage,
                                 uint32_t resourceType, uint32_t format) const
{
    if (adapter >= getAdapterCount())
        return INVALIDCALL;
    if (adapterFormat != FMT_X8R8G8B8)
        return NOTAVAILABLE;
    GlFormat gl;
    if (!glFormatFor(format, &gl) || (usage & USAGE_DMAP))
        return NOTAVAILABLE;
    if (usage & USAGE_DEPTHSTENCIL)
    {
        if (!gl.depth || !isRenderable(format) || resourceType == RTYPE_VOLUMETEXTURE)
            return NOTAVAILABLE;
        // The float depth format serves as a depth texture only, not as a
        // device's depth-stencil surface.
        if (resourceType == RTYPE_SURFACE && format == FMT_D32F_LOCKABLE)
            return NOTAVAILABLE;
        return OK;
    }
    if (usage & USAGE_RENDERTARGET)
    {
        if (gl.depth || gl.compressed || !isRenderable(format) || resourceType == RTYPE_VOLUMETEXTURE)
            return NOTAVAILABLE;
        return OK;
    }
    // Depth formats are not textures of plain content.
    if (gl.depth)
        return NOTAVAILABLE;
    if (resourceType == RTYPE_VOLUMETEXTURE && gl.compressed)
        return NOTAVAILABLE;
    return OK;
}

Result System::checkDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                      uint32_t renderTargetFormat, uint32_t depthStencilFormat) const
{
    if (adapter >= getAdapterCount())
        return INVALIDCALL;
    if (failed(checkDeviceFormat(adapter, deviceType, adapterFormat, USAGE_RENDERTARGET, RTYPE_SURFACE,
                                 renderTargetFormat)) ||
        failed(checkDeviceFormat(adapter, deviceType, adapterFormat, USAGE_DEPTHSTENCIL, RTYPE_SURFACE,
                                 depthStencilFormat)))
        return NOTAVAILABLE;
    return OK;
}

Result System::checkDeviceMultiSampleType(uint32_t adapter, uint32_t /*deviceType*/, uint32_t surfaceFormat,
                                          bool /*windowed*/, uint32_t type, uint32_t* qualityLevels) const
{
    if (adapter >= getAdapterCount())
        return INVALIDCALL;
    if (qualityLevels)
        *qualityLevels = 0;
    const std::vector<int> counts = sampleCounts(surfaceFormat);
    if (type == MULTISAMPLE_NONE)
    {
        if (qualityLevels)
            *qualityLevels = 1;
        return OK;
    }
    if (type == MULTISAMPLE_NONMASKABLE)
    {
        if (counts.empty())
            return NOTAVAILABLE;
        if (qualityLevels)
            *qualityLevels = uint32_t(counts.size());
        return OK;
    }
    if (std::find(counts.begin(), counts.end(), int(type)) == counts.end())
        return NOTAVAILABLE;
    if (qualityLevels)
        *qualityLevels = 1;
    return OK;
}

Result System::createDevice(uint32_t adapter, uint32_t /*deviceType*/, window::Window* focus,
                            uint32_t behaviourFlags, PresentParameters* parameters, Device** out)
{
    if (!out || !parameters || adapter >= getAdapterCount())
        return INVALIDCALL;
    *out = nullptr;
    window::Window* target = parameters->deviceWindow ? parameters->deviceWindow : focus;
    if (!target)
        return INVALIDCALL;
    Caps caps;
    getDeviceCaps(adapter, DEVTYPE_HAL, &caps);
    // An adapter-group device is made on the group's master, with one set
    // of parameters per head.
    uint32_t heads = 1;
    if (behaviourFlags & CREATE_ADAPTERGROUP_DEVICE)
    {
        if (caps.numberOfAdaptersInGroup == 0)
            return INVALIDCALL;
        heads = caps.numberOfAdaptersInGroup;
    }
    std::vector<PresentParameters> all(parameters, parameters + heads);
    all[0].deviceWindow = target;
    Result r = OK;
    *out = Device::create(target, all.data(), heads, caps, &r);
    if (*out)
        std::copy(all.begin(), all.end(), parameters);
    return r;
}
}
