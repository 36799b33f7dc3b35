#pragma once

#include "foundation/File.h"

#include <cstdint>

// A file system with nothing in it: whatever a loader looks for beside the
// bytes it was given (clips, frames, other objects) is not found, and no
// test touches the disk for it.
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
