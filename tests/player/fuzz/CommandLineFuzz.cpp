#include "player/ProjectSettings.h"
#include "player/SetupOptions.h"
#include "render/DisplaySettings.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// Reads arbitrary bytes as a command line, one argument per zero byte. A
// line that starts the program leaves a recording that can run: a positive
// frame rate, times and compressor not below zero.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words(1, "glimmerhold");
    words.emplace_back();
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += char(data[i]);
    }
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());

    DisplaySettings display;
    ProjectSettings project;
    SetupOptions setup(&display, &project);
    std::ostringstream out;
    const bool starts = parseSetupCommandLine(int(argv.size()), argv.data(), setup, out);
    if (starts && !setup.projectFile &&
        (setup.exitStatus != 0 || project.VideoFps < 1 || project.VideoStartTime < 0 || project.VideoEndTime < 0 ||
         project.VideoCompressor < 0))
        __builtin_trap();
    if (!starts && setup.exitStatus == 0 && out.str().empty())
        __builtin_trap();
    return 0;
}
