#include "foundation/File.h"
#include "lightwave/LWO2Binder.h"
#include "lightwave/LWO2Reader.h"
#include "lightwave/LwoWriter.h"
#include "render/meshes/LWObjectFile.h"
#include "scene/Meta.h"
#include "NoFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Reads arbitrary bytes as an LWO2 file and binds what was read into a
// meta: surfaces, texture layers, clip textures, vertex maps and meshes.
// Then writes the object, reads and binds the image in a fresh meta and
// writes that again: the two images must be the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto object = LWO2Reader::read(data, size, "fuzz.lwo");
    if (!object)
        return 0;
    NoFiles files;
    Meta meta("fuzz", nullptr);
    meta.objectFiles.push_back(LWO2Binder(meta, files).bind(*object, "fuzz.lwo"));

    LwoWriter writer;
    if (!saveLWO2(*meta.objectFiles.back(), writer))
        return 0;
    const std::vector<uint8_t> first(writer.data(), writer.data() + writer.size());
    const auto again = LWO2Reader::read(first.data(), first.size(), "fuzz.lwo");
    if (!again)
        std::abort();
    Meta fresh("fresh", nullptr);
    fresh.objectFiles.push_back(LWO2Binder(fresh, files).bind(*again, "fuzz.lwo"));
    if (!saveLWO2(*fresh.objectFiles.back(), writer))
        std::abort();
    if (writer.size() != first.size() || !std::equal(first.begin(), first.end(), writer.data()))
        std::abort();
    return 0;
}
