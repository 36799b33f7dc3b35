#pragma once

#include "SetupTestSupport.h"
#include "frontend/OldStyleSetupDialog.h"
#include "platform/dialogs/MemoryPrompter.h"
#include "platform/dialogs/MemoryToolkit.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A display whose capability queries the test may answer. Every adapter
// answers as the machine's first one (the others are copies the test made),
// then the test's hook may change the lists: to make an adapter that lacks
// formats, or one with other multisample types. Multisampling answered by a
// hook leaves the settings' type and quality as asked.
class AnsweringDisplay : public Display
{
public:
    std::function<void(AdapterInfo&)> formats, depthStencil, multisampling;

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
        }
    }
};

// The old-style dialog in memory on an answering display: multisampling
// answers 2 and 4 samples and two quality levels, whatever the machine has.
struct OldStyleFixture : SetupFixtureBase
{
    void SetUp() override
    {
        SetupFixtureBase::SetUp();
        display.reset();
        display = std::make_unique<AnsweringDisplay>();
        ASSERT_TRUE(display->createDirect3D());
        answering().multisampling = [](AdapterInfo& a) {
            a.multisampleTypes = {2, 4};
            a.qualityLevels = 2;
        };
    }

    AnsweringDisplay& answering() { return static_cast<AnsweringDisplay&>(*display); }

    // Runs the dialog with `script` as the user; true when it ends with Start.
    bool run(std::function<void(dialogs::MemoryDialogHost&)> script)
    {
        toolkit.onRun(OldStyleSetupDialog::TEMPLATE, std::move(script));
        OldStyleSetupDialog dialog(display.get(), &toolkit, OldStyleSetupDialog::TEMPLATE, &project, &prompter);
        return dialog.run(nullptr);
    }

    static std::vector<std::string> names(const std::vector<const FormatDescription*>& list)
    {
        std::vector<std::string> out;
        for (const FormatDescription* d : list)
            out.push_back(d->name);
        return out;
    }

    dialogs::MemoryToolkit toolkit;
    dialogs::MemoryPrompter prompter;
};
