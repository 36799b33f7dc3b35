#include "foundation/TokenReader.h"

#include <cstddef>
#include <cstdint>

// Splits arbitrary bytes into tokens and reads every token as each kind of value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TokenReader reader(nullptr);
    reader.loadText(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    while (!reader.atEnd())
    {
        const char* token = reader.nextToken();
        TokenReader::parseInt(token);
        TokenReader::parseTime(token);
        reader.lineNumber();
    }
    return 0;
}
