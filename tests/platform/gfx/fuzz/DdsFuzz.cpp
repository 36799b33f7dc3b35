#include "platform/gfx/DdsFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gfx::DdsImage image;
    std::string error;
    gfx::readDds(data, size, &image, &error);
    return 0;
}
