#include "foundation/Report.h"
#include "foundation/TokenReader.h"
#include "player/ScriptCommand.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Parses arbitrary bytes as a scene script and touches every string argument.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    reportLevel = 0;
    TokenReader reader(nullptr);
    reader.loadText(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    std::vector<ScriptCommand> commands;
    parseScript(reader, commands);
    size_t total = 0;
    for (const ScriptCommand& c : commands)
    {
        const ScriptKeyword* k = nullptr;
        for (const ScriptKeyword& e : scriptKeywords())
            if (static_cast<int32_t>(e.id) == c.id)
                k = &e;
        for (int i = 0; k && i < k->argCount(); ++i)
            if (k->argType(i) == SCRIPT_ARG_STRING)
                total += std::strlen(c.args[i].s);
    }
    return total == SIZE_MAX ? 1 : 0;
}
