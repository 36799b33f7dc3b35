#include "platform/gfx/Query.h"

#include <epoxy/gl.h>

#include <cstring>

namespace gfx
{
Query::Query(uint32_t type) : m_type(type)
{
    if (type == QUERYTYPE_OCCLUSION)
    {
        GLuint name = 0;
        glGenQueries(1, &name);
        m_name = name;
    }
}

Query::~Query()
{
    if (m_begun && !m_ended)
        glEndQuery(GL_SAMPLES_PASSED);
    if (m_name)
    {
        GLuint name = m_name;
        glDeleteQueries(1, &name);
    }
    if (m_fence)
        glDeleteSync(static_cast<GLsync>(m_fence));
}

Query* Query::create(uint32_t type)
{
    if (type != QUERYTYPE_OCCLUSION && type != QUERYTYPE_EVENT)
        return nullptr;
    return new Query(type);
}

Result Query::issue(uint32_t flags)
{
    if (m_type == QUERYTYPE_EVENT)
    {
        if (!(flags & ISSUE_END))
            return INVALIDCALL;
        if (m_fence)
            glDeleteSync(static_cast<GLsync>(m_fence));
        m_fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        m_ended = true;
        return OK;
    }
    if (flags & ISSUE_BEGIN)
    {
        if (m_begun && !m_ended)
            glEndQuery(GL_SAMPLES_PASSED);
        glBeginQuery(GL_SAMPLES_PASSED, m_name);
        m_begun = true;
        m_ended = false;
        return OK;
    }
    if (flags & ISSUE_END)
    {
        if (!m_begun || m_ended)
            return INVALIDCALL;
        glEndQuery(GL_SAMPLES_PASSED);
        m_ended = true;
        return OK;
    }
    return INVALIDCALL;
}

Result Query::getData(void* data, uint32_t size, uint32_t flags)
{
    if (!m_ended)
        return INVALIDCALL;
    uint32_t value = 0;
    if (m_type == QUERYTYPE_EVENT)
    {
        const GLenum status = glClientWaitSync(static_cast<GLsync>(m_fence),
                                               (flags & GETDATA_FLUSH) ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
        if (status == GL_TIMEOUT_EXPIRED)
            return FALSE_RESULT;
        value = 1;
    }
    else
    {
        GLuint available = 0;
        glGetQueryObjectuiv(m_name, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available)
        {
            if (flags & GETDATA_FLUSH)
                glFlush();
            return FALSE_RESULT;
        }
        GLuint samples = 0;
        glGetQueryObjectuiv(m_name, GL_QUERY_RESULT, &samples);
        value = samples;
    }
    if (data && size >= 4)
        std::memcpy(data, &value, 4);
    return OK;
}
}
