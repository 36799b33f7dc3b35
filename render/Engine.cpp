#include "render/Engine.h"

#include "foundation/Report.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"
#include "render/Display.h"
#include "render/FormatRequirement.h"
#include "render/shaders/FVFShaderPair.h"
#include "render/shaders/ShaderPair.h"
#include "render/shaders/Sourcefile.h"
#include "sound/SoundDeviceList.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>

namespace
{
// Degrees per radian, doubled: a field of view is twice its half angle.
constexpr double FULL_ANGLE_DEGREES = 114.59155902616465;

gfx::Caps zeroedCaps()
{
    return std::bit_cast<gfx::Caps>(std::array<std::byte, sizeof(gfx::Caps)>{});
}

// "vs_2_0" from prefix "vs" and version 0x200.
std::string profileName(const char* prefix, uint32_t version)
{
    return std::string(prefix) + "_" + std::to_string(version >> 8) + "_" + std::to_string(version & 0xFF);
}
}

float signedSqrtProduct(float a, float b)
{
    const float r = std::sqrt(std::fabs(a * b));
    return a < 0.0f ? -r : r;
}

Engine::ShaderProfiles Engine::chooseShaderProfiles(const gfx::Caps& caps, const DisplaySettings& settings)
{
    const uint32_t vs = caps.vertexShaderVersion & 0xFFFF;
    const uint32_t ps = caps.pixelShaderVersion & 0xFFFF;
    ShaderProfiles p;
    p.hwVertexShaders = vs >= 0x101 && !settings.softwareVertexProcessing;
    p.pixelShaders = ps >= 0x101;
    const bool hardware = !settings.referenceDevice;
    p.vertex = hardware && p.hwVertexShaders ? profileName("vs", std::min(vs, 0x200u)) : "vs_2_sw";
    p.pixel = hardware && p.pixelShaders ? profileName("ps", std::min(ps, 0x200u)) : "ps_2_sw";
    return p;
}

// Colour formats of 5 to 8 bits per channel, flag 0x10 allowed but avoided.
FormatRequirement Engine::renderTargetRequirement()
{
    FormatRequirement r;
    r.minimum[1] = r.minimum[2] = r.minimum[3] = channel(5);
    for (uint32_t& p : r.preferred)
        p = channel(8);
    for (uint32_t& m : r.maximum)
        m = channel(32, 2, 2);
    r.requiredFlags = 0;
    r.allowedFlags = 0x11;
    r.m_preferredFlags = {~uint32_t(FORMAT_NEWER_SET)};
    return r;
}

// Depth formats of 15 bits or more, preferably 32-bit float and unlockable.
FormatRequirement Engine::shadowDepthRequirement()
{
    FormatRequirement r;
    r.minimum[1] = channel(15);
    r.preferred[1] = channel(32, 0, 2);
    for (uint32_t& m : r.maximum)
        m = channel(32, 2, 2);
    r.requiredFlags = FORMAT_DEPTH;
    r.allowedFlags = 0x7;
    r.m_preferredFlags = {FORMAT_DEPTH_UNLOCKABLE};
    return r;
}

Engine::Engine(Display* display)
    : shaderStateFlags(std::make_unique<ShaderStateFlags>(this)),
      effectParameters(std::make_unique<EffectParameters>(this)),
      caps(zeroedCaps()),
      swCaps(zeroedCaps()),
      fieldOfViewH(static_cast<float>(std::atan2(1.0, 2.4) * FULL_ANGLE_DEGREES)),
      fieldOfViewV(static_cast<float>(std::atan2(1.0, 3.2) * FULL_ANGLE_DEGREES))
{
    const DisplaySettings defaults;
    const DisplaySettings& settings = display && display->settings ? *display->settings : defaults;
    if (display)
    {
        for (const HeadInfo& head : display->heads)
            devices.push_back(head.device);
        numDevices = static_cast<int32_t>(devices.size());
        stereoMode = display->stereoMode;
        if (!display->heads.empty() && display->heads[0].device)
            readFirstHead(*display, settings);
    }
    setCurrentDevice(0);

    const ShaderProfiles profiles = chooseShaderProfiles(caps, settings);
    hwVertexShaders = profiles.hwVertexShaders;
    pixelShaders = profiles.pixelShaders;
    vertexProfile = profiles.vertex;
    pixelProfile = profiles.pixel;
    textureProfile = "tx_1_0";
    hwTransformAndLight = (caps.devCaps & gfx::DEVCAPS_HWTRANSFORMANDLIGHT) && !settings.softwareVertexProcessing;
    textureStageCount = static_cast<int32_t>(std::min(caps.maxTextureBlendStages, gfx::TEXTURE_STAGE_COUNT));
    samplerCount = static_cast<int32_t>(std::min(caps.maxSimultaneousTextures, gfx::SAMPLER_COUNT));

    engineFlag = settings.engineFlag;
    fixedFunction = settings.fixedFunction != 0;

    if (fixedFunction)
        standardPair = std::make_unique<FVFShaderPair>(this);
    else
    {
        standardPair = std::make_unique<StandardShaderPair>(this);
        nullPair = std::make_unique<ShaderPair>(this);
        bakePair = std::make_unique<BakeShaderPair>(this);
    }
    mirrorPair = std::make_unique<MirrorShaderPair>(this);
}

bool Engine::loadEffects(const File& search)
{
    Sourcefile source(search);
    if (!fixedFunction)
    {
        const std::pair<ShaderPair*, const char*> effects[] = {
            {standardPair.get(), "standard.fx"}, {nullPair.get(), "nullshader.fx"}, {bakePair.get(), "bake.fx"}};
        for (const auto& [pair, name] : effects)
            if (!pair->load(name, source))
                return false;
    }
    return mirrorPair->load("mirrorshader.fx", source);
}

// Everything that comes from the first head: its adapter's formats, its
// depth-stencil format, its device's capabilities and depth-stencil surface,
// and the back-buffer size.
void Engine::readFirstHead(Display& display, const DisplaySettings& settings)
{
    const HeadInfo& head = display.heads[0];
    gfx::Device* device = head.device;
    adapterInfo = head.adapter;
    if (adapterInfo)
    {
        const FormatDescription* target = renderTargetRequirement().chooseBest(adapterInfo->renderTargetTextureFormats);
        reportAssert(target && "device does not support render to texture?");
        renderTargetFormat = target ? target->format : 0;
        const FormatDescription* depth = shadowDepthRequirement().chooseBest(adapterInfo->renderTargetTextureFormats);
        shadowDepthFormat = depth ? depth->format : 0;
    }
    if (const FormatDescription* d = head.m_autoDepthStencilDesc)
    {
        depthProperty1 = !(d->flags & FORMAT_DEPTH_UNLOCKABLE);
        depthHasStencil = channelBits(d->channels[0]) > 0;
    }
    device->setSoftwareVertexProcessing(false);
    device->getDeviceCaps(&caps);
    device->setSoftwareVertexProcessing(true);
    device->getDeviceCaps(&swCaps);

    if (settings.windowed)
    {
        if (!head.windows.empty())
            window::clientSize(head.windows[0], &backBufferWidth, &backBufferHeight);
    }
    else
    {
        backBufferWidth = settings.fullscreenWidth;
        backBufferHeight = settings.fullscreenHeight;
    }
    device->getDepthStencilSurface(&depthStencilSurface);
}

Engine::~Engine()
{
    releaseDeviceObjects();
}

void Engine::setCurrentDevice(int32_t index)
{
    currentDevice = index;
    d3ddevice = index >= 0 && index < numDevices ? devices[static_cast<size_t>(index)] : nullptr;
}

void Engine::releaseDeviceObjects()
{
    if (depthStencilSurface)
        depthStencilSurface->release();
    depthStencilSurface = nullptr;
}

void Engine::restoreDeviceObjects()
{
    releaseDeviceObjects();
    if (d3ddevice)
        d3ddevice->getDepthStencilSurface(&depthStencilSurface);
}

void Engine::dollyInteractionCamera(float delta, double t)
{
    if (interaction)
        interaction->dollyCamera(delta, t);
}

void Engine::moveInteractionCamera(double t, float dx, float dy, float dz)
{
    if (interaction)
        interaction->movePivot(t, dx, dy, dz);
}

void Engine::setObjectTransforms()
{
    EffectParameters& p = *effectParameters;
    if (p.matricesCurrent)
        return;
    Matrix worldView;
    matrixMultiplyAffine(&worldView, p.world, p.view);
    matrixPack4x3(p.matWorldView, worldView);

    Matrix worldViewProj;
    matrixMultiplyAffineByFull(&worldViewProj, worldView, p.projection);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            p.matWorldViewProj[4 * c + r] = worldViewProj(r, c);

    // Each element scaled by its counterpart of the inverse: for a rotation
    // with a scale per axis this leaves the rotation.
    Matrix inverse;
    matrixInverseAffine(&inverse, worldView);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p.matWorldViewNormalized[3 * i + j] = signedSqrtProduct(worldView(i, j), inverse(j, i));

    matrixPack4x3(p.matWorldWT, p.world);
    p.matricesCurrent = true;
}
