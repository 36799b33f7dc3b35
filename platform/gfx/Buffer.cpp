#include "platform/gfx/Buffer.h"

#include <epoxy/gl.h>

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
    if (flags & LOCK_DISCARD)
        std::memset(m_bytes.data() + offset, 0, size);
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
