#include "foundation/Report.h"
#include "player/ProjectFile.h"
#include "player/ProjectSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Reads arbitrary bytes as a project file, writes the result and reads that
// back: what was read must always be writable and readable again. A project
// without a scene (an empty SceneFile value) writes no SceneFile line, which
// reads back as the default scene; that is the one difference allowed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ProjectSettings settings;
    settings.setDefaults();
    if (!loadProjectText(settings, reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), "fuzz.qzp"))
        return 0;
    const std::string text = projectFileText(settings);
    ProjectSettings again = settings;
    if (!loadProjectText(again, text.data(), static_cast<uint32_t>(text.size()), "fuzz.qzp"))
        __builtin_trap();
    if (!settings.SceneFile)
        again.SceneFile.reset();
    if (projectFileText(again) != text)
        __builtin_trap();
    return 0;
}
