#include "frontend/ScenePreview.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// Reads arbitrary bytes as a scene file: whatever they hold, the preview
// reader answers with a result, and a preview read has a range it can use.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/glim-fuzz-preview-" + std::to_string(getpid()) + ".qzs";
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    ScenePreview preview;
    if (readScenePreviewFile(path.c_str(), preview) == ScenePreviewError::None)
    {
        int32_t start = -1, end = -1;
        if (preview.videoTimes(start, end) && (start < 0 || end > 86399 || end <= start))
            __builtin_trap();
    }
    return 0;
}
