#pragma once

#include "TestSupport.h"
#include "platform/gfx/GfxTypes.h"
#include "render/Display.h"
#include "render/Engine.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

// A display of headless heads with its renderer, built as the player builds
// them: the display setup's format queries, the windows and devices, then
// the engine. Each head is a small window of its own on one adapter (two
// heads are the side-by-side stereo setup); no head gives an engine without
// devices. The display keeps its settings in a configuration folder of its
// own, removed afterwards.
class HeadlessEngine
{
public:
    explicit HeadlessEngine(int heads = 1, int width = 64, int height = 48)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (heads > 0 && display.createDirect3D())
        {
            DisplaySettings& s = *display.settings;
            s.windowed = 1;
            s.windowWidth = width;
            s.windowHeight = height;
            display.stereoMode = heads >= 2 ? 4 : 0;
            display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, true);
            display.createWindows();
        }
        engine = std::make_unique<Engine>(&display);
    }
    ~HeadlessEngine() { engine.reset(); }
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    // Every head has its device.
    bool ready() const
    {
        return engine->numDevices > 0 &&
               std::all_of(engine->devices.begin(), engine->devices.end(), [](gfx::Device* d) { return d; });
    }

private:
    TempDir m_config;
    ScopedEnv m_user{"XDG_CONFIG_HOME", m_config.path()};
    ScopedEnv m_machine{"XDG_CONFIG_DIRS", m_config.path()};

public:
    Display display;
    std::unique_ptr<Engine> engine;
};
