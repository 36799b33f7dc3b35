#include "foundation/Report.h"
#include "foundation/TokenReader.h"
#include "player/Demo.h"
#include "player/ProjectSettings.h"
#include "render/Engine.h"

#include <cstddef>
#include <cstdint>

// Parses arbitrary bytes as a scene script and runs every command of it on
// a player without devices, sound or content.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    reportLevel = 0;
    TokenReader reader(nullptr);
    reader.loadText(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    Engine engine(nullptr);
    ProjectSettings settings;
    {
        Demo demo(&engine);
        parseScript(reader, demo.commands);
        // One frame at each command's time; a command that fails is passed
        // over so that the rest runs too.
        while (demo.nextCommand < demo.commands.size())
        {
            const int32_t ms = demo.commands[demo.nextCommand].time;
            demo.time = ms * 0.001 + 0.5;
            if (!demo.runCommands(ms, settings))
                ++demo.nextCommand;
            demo.drawPictureFade();
        }
    }
    return 0;
}
