#include "frontend/ScenePreview.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Scans arbitrary text for the preview keys and cameras: no camera name is
// longer than the text, and the times it gives lie within one day in order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ScenePreview preview = scanScenePreview(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& camera : preview.cameras)
        if (camera.size() > size)
            __builtin_trap();
    int32_t start = 0, end = 0;
    if (preview.videoTimes(start, end) && (start < 0 || end > 86399 || end <= start))
        __builtin_trap();
    return 0;
}
