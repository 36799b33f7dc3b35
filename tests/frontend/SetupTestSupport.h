/*
 * Gives tests a real display whose settings stay out of the user's configuration. The fixture
 * redirects the configuration folders to temporary ones and makes the display in SetUp; tests then
 * replace adapter modes with setModes and read combo lists back with items. settings() looks at
 * the current display, so it stays right after a test swaps the display.
 */
#pragma once

#include "TestSupport.h"
#include "player/ProjectSettings.h"
#include "platform/dialogs/DialogHost.h"
#include "player/LocalizedString.h"
#include "render/Display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct Mode
{
    uint32_t width, height, rate;
};

// A display of the graphics layer, its settings kept in a configuration of the test's own.
struct SetupFixtureBase : ::testing::Test
{
    void SetUp() override
    {
        g_language = LANGUAGE_ENGLISH;
        display = std::make_unique<Display>();
        ASSERT_TRUE(display->createDirect3D());
    }

    DisplaySettings& settings() { return *display->settings; }

    // Gives adapter `index` (made when missing, as a copy of the first) these X8R8G8B8 modes.
    void setModes(size_t index, const std::vector<Mode>& modes, const char* displayName = "")
    {
        if (display->adapters.size() <= index)
        {
            display->adapters.resize(index + 1, display->adapters[0]);
            display->adapterCount = int32_t(display->adapters.size());
        }
        // Taken only after the resize, which may move the adapters and leave earlier references
        // dangling.
        AdapterInfo& a = display->adapters[index];
        a.modes.clear();
        for (const Mode& m : modes)
            a.modes.push_back({m.width, m.height, m.rate, gfx::FMT_X8R8G8B8});
        a.modeCount = uint32_t(a.modes.size());
        std::snprintf(a.identifier.deviceName, sizeof a.identifier.deviceName, "%s", displayName);
    }

    static std::vector<std::string> items(const dialogs::DialogHost& h, int id)
    {
        std::vector<std::string> out;
        for (int i = 0; i < h.comboCount(id); ++i)
            out.push_back(h.comboItemText(id, i));
        return out;
    }

    // Order matters: members are destroyed in reverse, so the display goes first, while the
    // variables still point to the temporary folders.
    TempDir home, machine;
    ScopedEnv userEnv{"XDG_CONFIG_HOME", home.path()};
    ScopedEnv machineEnv{"XDG_CONFIG_DIRS", machine.path()};
    std::unique_ptr<Display> display;
    ProjectSettings project;
};
