#include "platform/gfx/EffectCompiler.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The effect source up to the first zero byte; every include reads the rest.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string source = input.substr(0, split);
    const std::string included = split == std::string::npos ? std::string() : input.substr(split + 1);
    gfx::EffectCompiler compiler;
    std::string errors, body;
    auto resolve = [&](const std::string& name, std::string* text) {
        if (name.size() > 8)
            return false;
        *text = included;
        return true;
    };
    if (compiler.load("fuzz.fx", source, resolve, &errors))
    {
        const int32_t values[3] = {1, 2, 3};
        compiler.setSwitch("numTexCOLR", values, 3);
        compiler.stageSource("vshader", true, &body, &errors);
        compiler.stageSource("pshader", false, &body, &errors);
    }
    return 0;
}
