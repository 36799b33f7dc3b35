#pragma once

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Object.h"

#include <vector>

// Vertex and index buffers. Each keeps a copy of its contents in memory
// (the managed pool's copy, also what a lock hands out) and uploads the
// locked range to its GL buffer at unlock.
namespace gfx
{
class Device;

class Buffer : public Object
{
public:
    Result lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    Result unlock();
    uint32_t length() const { return uint32_t(m_bytes.size()); }
    uint32_t usage() const { return m_usage; }
    uint32_t pool() const { return m_pool; }
    uint32_t glName() const { return m_name; }  // the GL buffer (GLuint)
    const uint8_t* contents() const { return m_bytes.data(); }
    void preLoad() {}  // GL keeps buffers resident; nothing to do
    uint32_t version() const { return m_version; }  // grows with every written unlock

protected:
    Buffer(uint32_t length, uint32_t usage, uint32_t pool);
    ~Buffer() override;

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_usage, m_pool;
    uint32_t m_name = 0;
    bool m_locked = false;
    uint32_t m_lockOffset = 0, m_lockSize = 0;
    uint32_t m_version = 0;
    bool m_lockReadOnly = false;
};

class VertexBuffer : public Buffer
{
public:
    uint32_t fvf() const { return m_fvf; }
    static VertexBuffer* create(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool);

private:
    VertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool)
        : Buffer(length, usage, pool), m_fvf(fvf)
    {
    }
    uint32_t m_fvf;
};

class IndexBuffer : public Buffer
{
public:
    uint32_t format() const { return m_format; }  // FMT_INDEX16 or FMT_INDEX32
    uint32_t indexSize() const { return m_format == FMT_INDEX32 ? 4 : 2; }
    static IndexBuffer* create(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool);
    // The smallest and largest index of `count` indices from `start`; false
    // when they do not lie inside the buffer.
    bool range(uint32_t start, uint32_t count, uint32_t* lowest, uint32_t* highest);

private:
    struct RangeCache
    {
        uint32_t start, count, version, lowest, highest;
    };
    std::vector<RangeCache> m_ranges;
    IndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool)
        : Buffer(length, usage, pool), m_format(format)
    {
    }
    uint32_t m_format;
};
}
