#include "foundation/File.h"
#include "lightwave/LWO2Binder.h"
#include "lightwave/LWO2Reader.h"
#include "render/meshes/LWObjectFile.h"
#include "scene/Meta.h"

#include <cstddef>
#include <cstdint>

namespace
{
// A file system without files: clips and sequences name whatever the input
// says, and nothing outside the input may be read.
class NoFiles : public File
{
public:
    File* clone() const override { return new NoFiles; }
    bool exists(const char*) override { return false; }
    bool open(const char*) override { return false; }
    bool create(const char*) override { return false; }
    bool close() override { return true; }
    uint32_t read(void*, uint32_t) override { return 0; }
    uint32_t write(const void*, uint32_t) override { return 0; }
    bool seek(uint32_t) override { return false; }
    bool skip(int32_t) override { return false; }
    uint32_t tell() override { return 0; }
};
}

// Reads arbitrary bytes as an LWO2 file and binds what was read into a
// meta: surfaces, texture layers, clip textures, vertex maps and meshes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto object = LWO2Reader::read(data, size, "fuzz.lwo");
    if (!object)
        return 0;
    NoFiles files;
    Meta meta("fuzz", nullptr);
    meta.objectFiles.push_back(LWO2Binder(meta, files).bind(*object, "fuzz.lwo"));
    return 0;
}
