#include "platform/gfx/Buffer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

namespace gfx
{
Buffer::Buffer(uint32_t length, uint32_t usage, uint32_t pool) : m_bytes(length, 0), m_usage(usage), m_pool(pool)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    m_name = name;
    // Buffers are bound to the copy target so that no vertex array state changes.
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(length), m_bytes.data(),
                 (usage & USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

Buffer::~Buffer()
{
    GLuint name = m_name;
    glDeleteBuffers(1, &name);
}

Result Buffer::lock(uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    if (!data || m_locked || offset > m_bytes.size())
        return INVALIDCALL;
    // A size of 0 locks everything from the offset on, as in Direct3D.
    if (size == 0 || size > m_bytes.size() - offset)
        size = uint32_t(m_bytes.size() - offset);
    m_locked = true;
    m_lockOffset = offset;
    m_lockSize = size;
    m_lockReadOnly = (flags & LOCK_READONLY) != 0;
    *data = m_bytes.data() + offset;
    return OK;
}

Result Buffer::unlock()
{
    if (!m_locked)
        return INVALIDCALL;
    m_locked = false;
    if (!m_lockReadOnly && m_lockSize)
    {
        ++m_version;
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
        glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(m_lockOffset), GLsizeiptr(m_lockSize),
                        m_bytes.data() + m_lockOffset);
    }
    return OK;
}

VertexBuffer* VertexBuffer::create(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool)
{
    if (length == 0)
        return nullptr;
    return new VertexBuffer(length, usage, fvf, pool);
}

IndexBuffer* IndexBuffer::create(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool)
{
    if (length == 0 || (format != FMT_INDEX16 && format != FMT_INDEX32))
        return nullptr;
    return new IndexBuffer(length, usage, format, pool);
}
}

namespace gfx
{
bool IndexBuffer::range(uint32_t start, uint32_t count, uint32_t* lowest, uint32_t* highest)
{
    const uint32_t size = indexSize();
    if (count == 0 || uint64_t(start) + count > length() / size)
        return false;
    for (const RangeCache& c : m_ranges)
        if (c.start == start && c.count == count && c.version == version())
        {
            *lowest = c.lowest;
            *highest = c.highest;
            return true;
        }
    uint32_t lo = 0xFFFFFFFF, hi = 0;
    const uint8_t* data = contents() + size_t(start) * size;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t v;
        if (size == 4)
            std::memcpy(&v, data + 4 * i, 4);
        else
        {
            uint16_t s;
            std::memcpy(&s, data + 2 * i, 2);
            v = s;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // A few ranges are remembered: a mesh draws the same batches every frame.
    if (m_ranges.size() >= 16)
        m_ranges.erase(m_ranges.begin());
    m_ranges.push_back({start, count, version(), lo, hi});
    *lowest = lo;
    *highest = hi;
    return true;
}
}
