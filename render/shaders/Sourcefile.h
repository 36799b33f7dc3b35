#pragma once

#include "platform/gfx/EffectCompiler.h"

#include <memory>
#include <string>

class File;

// Serves effect files and their includes from the program's file search:
// the shader pairs read an effect through it and hand `includeResolver` to
// the effect compiler.
class Sourcefile
{
public:
    // Reads through a clone of `search`; the original is left as it is.
    explicit Sourcefile(const File& search);
    ~Sourcefile();
    Sourcefile(const Sourcefile&) = delete;
    Sourcefile& operator=(const Sourcefile&) = delete;

    // The whole named file; false, with `text` empty, when it cannot be
    // opened, is too large to hold, or ends before its size.
    bool readFile(const std::string& name, std::string* text);
    // Reads includes through `readFile`; valid while this object lives.
    gfx::IncludeResolver includeResolver();

    std::unique_ptr<File> file;
};
