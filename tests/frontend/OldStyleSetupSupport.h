#pragma once

#include "AnsweringDisplay.h"
#include "SetupTestSupport.h"
#include "frontend/OldStyleSetupDialog.h"
#include "platform/dialogs/MemoryPrompter.h"
#include "platform/dialogs/MemoryToolkit.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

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
