#include "platform/resources/Payload.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Reads the payload directory at the end of arbitrary bytes and touches
// every blob it lists, first and last byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    std::vector<resources::PayloadItem> items;
    uint64_t start = 0;
    std::string error;
    if (!resources::readPayloadDirectory(file.data(), file.size(), &items, &start, &error))
        return 0;
    volatile uint8_t sink = 0;
    for (const resources::PayloadItem& item : items)
        if (item.size > 0)
            sink = sink + file[start + item.offset] + file[start + item.offset + item.size - 1];
    return 0;
}
