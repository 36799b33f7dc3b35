#include "platform/resources/Payload.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Reads the payload after `programSize` bytes and touches every blob it
// lists, first and last byte.
void readAfter(const std::vector<uint8_t>& file, uint64_t programSize)
{
    std::vector<resources::PayloadItem> items;
    std::string error;
    if (!resources::readPayloadDirectory(file.data(), file.size(), programSize, &items, &error))
        return;
    volatile uint8_t sink = 0;
    for (const resources::PayloadItem& item : items)
        if (item.size > 0)
            sink = sink + file[programSize + item.offset] + file[programSize + item.offset + item.size - 1];
}
}

// Arbitrary bytes as a program file: where its ELF headers say it ends, and
// the payload after that. The directory is also read after the program
// size its own footer names, so that it is reached without valid headers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    uint64_t extent = 0;
    std::string error;
    if (resources::programExtent(file.data(), file.size(), &extent, &error))
    {
        if (extent > file.size())
            __builtin_trap();
        readAfter(file, extent);
    }
    if (size >= resources::kPayloadFooterSize)
    {
        uint64_t claimed = 0;
        for (int i = 7; i >= 0; --i)
            claimed = claimed << 8 | file[size - resources::kPayloadFooterSize + size_t(i)];
        readAfter(file, claimed);
    }
    return 0;
}
