#pragma once

#include "TestSupport.h"
#include "platform/gfx/GfxTypes.h"
#include "player/ProjectSettings.h"
#include "player/RunPlayer.h"
#include "render/Display.h"
#include "render/DisplaySettings.h"

#include <cstdlib>
#include <string>
#include <vector>

// One run of the whole player on the sample presentation (build/demo.sar),
// headless, in a window of width × height, with its own settings folder
// and working folder.
struct SampleRun
{
    TempDir dir;
    ScopedEnv user{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv machine{"XDG_CONFIG_DIRS", dir / "config"};
    WorkingDir cwd{dir.path()};
    PlayerRun run;
    // An archive that does not exist plays the loose files of the working folder.
    std::string archive = GLIM_SAMPLE_ARCHIVE;

    SampleRun(int width = 640, int height = 480)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        run.setup = [width, height](Display& display, ProjectSettings&, SetupChoice) {
            DisplaySettings& s = *display.settings;
            s.windowed = 1;
            s.windowWidth = width;
            s.windowHeight = height;
            display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, true);
            return SetupOutcome::Play;
        };
        run.showFailure = [](const std::string&, const std::string&) {};
        run.logFile = dir / "player.log";
    }

    int play(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"glimmerhold", "-nosetup", "-s", archive});
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        return runPlayer(int(argv.size()), argv.data(), run);
    }
};
