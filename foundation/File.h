#pragma once

#include <cstdint>

// The abstract byte stream through which all content is read. Positions and
// counts are unsigned 32-bit; `size` is the length of the open file (for a
// file being written, the bytes written so far) and 0 when closed.
class File
{
public:
    virtual ~File() = default;
    // A new stream of the same kind and configuration, not open.
    virtual File* clone() const = 0;
    virtual bool exists(const char* name) = 0;
    virtual bool open(const char* name) = 0;
    virtual bool create(const char* name) = 0;
    virtual bool close() = 0;
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
    virtual uint32_t write(const void* buffer, uint32_t count) = 0;
    virtual bool seek(uint32_t position) = 0;
    virtual bool skip(int32_t delta) = 0;
    virtual uint32_t tell() = 0;

    uint32_t size = 0;
};
