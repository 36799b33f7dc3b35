#pragma once

#include "render/Display.h"

#include <functional>

// A display whose capability queries the test may answer. Every adapter
// answers as the machine's first one (the others are copies the test made),
// then the test's hook may change the lists: to make an adapter that lacks
// formats, or one with other multisample types. Multisampling answered by a
// hook leaves the settings' type and quality as asked, unless the test sets
// `settlesMultisampling`: then the display's own correction settles them on
// the hook's lists.
class AnsweringDisplay : public Display
{
public:
    std::function<void(AdapterInfo&)> formats, depthStencil, multisampling;
    bool settlesMultisampling = false;

    void findFormats(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat, bool windowed) override
    {
        if (adapter >= adapters.size())
            return;
        Display::findFormats(0, deviceType, displayFormat, windowed);
        AdapterInfo& a = adapters[adapter];
        const AdapterInfo& first = adapters[0];
        a.backBufferFormats = first.backBufferFormats;
        a.textureFormats = first.textureFormats;
        a.renderTargetTextureFormats = first.renderTargetTextureFormats;
        a.displacementMapFormats = first.displacementMapFormats;
        a.cubeTextureFormats = first.cubeTextureFormats;
        a.renderTargetCubeFormats = first.renderTargetCubeFormats;
        a.volumeTextureFormats = first.volumeTextureFormats;
        if (formats)
            formats(a);
    }
    void findDepthStencilFormats(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                 uint32_t backBufferFormat) override
    {
        if (adapter >= adapters.size())
            return;
        Display::findDepthStencilFormats(0, deviceType, displayFormat, backBufferFormat);
        adapters[adapter].depthStencilFormats = adapters[0].depthStencilFormats;
        if (depthStencil)
            depthStencil(adapters[adapter]);
    }
    void findMultisampleTypes(uint32_t adapter, uint32_t deviceType, uint32_t format, bool windowed) override
    {
        if (adapter >= adapters.size())
            return;
        const uint32_t type = settings->multisampleType, quality = settings->multisampleQuality;
        Display::findMultisampleTypes(0, deviceType, format, windowed);
        AdapterInfo& a = adapters[adapter];
        a.multisampleTypes = adapters[0].multisampleTypes;
        a.qualityLevels = adapters[0].qualityLevels;
        if (multisampling)
        {
            multisampling(a);
            settings->multisampleType = type;
            settings->multisampleQuality = quality;
            if (settlesMultisampling)
                settleMultisampleSettings(a);
        }
    }
};
