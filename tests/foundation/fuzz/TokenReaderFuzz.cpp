#include "foundation/TokenReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Splits arbitrary bytes into tokens, with and without empty quoted tokens,
// and reads every token as each kind of value. Keeping the empty tokens adds
// tokens and changes no other.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> found[2];
    for (bool keep : {false, true})
    {
        TokenReader reader(nullptr);
        reader.keepEmptyQuotes = keep;
        reader.loadText(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
        while (!reader.atEnd())
        {
            const char* token = reader.nextToken();
            TokenReader::parseInt(token);
            TokenReader::parseTime(token);
            reader.lineNumber();
            if (*token)
                found[keep].push_back(token);
        }
        if (*reader.nextToken())
            __builtin_trap();
    }
    if (found[0] != found[1])
        __builtin_trap();
    return 0;
}
