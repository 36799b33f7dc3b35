#include "platform/gfx/GlContext.h"

#include "platform/window/Window.h"

#include <epoxy/gl.h>

#include <cstdio>

namespace gfx::glcontext
{
namespace
{
// GL reports its errors here: a GL error is a fault of this layer, so it
// is written out where a developer sees it.
// (Shader compile errors go to the caller of the compile instead.)
void GLAPIENTRY onDebugMessage(GLenum source, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message,
                               const void*)
{
    if (type == GL_DEBUG_TYPE_ERROR && source != GL_DEBUG_SOURCE_SHADER_COMPILER)
        std::fprintf(stderr, "GL error: %s\n", message);
}

window::Window* g_hidden = nullptr;
window::GlContext* g_context = nullptr;
window::Window* g_current = nullptr;
Device* g_stateOwner = nullptr;
}

bool ensure()
{
    if (g_context)
        return true;
    if (!window::init())
        return false;
    g_hidden = window::createWindow("", 0, 0, 16, 16);
    if (!g_hidden)
        return false;
    g_context = window::createGlContext(g_hidden);
    if (!g_context || epoxy_gl_version() < 33)
    {
        window::destroyGlContext(g_context);
        window::destroyWindow(g_hidden);
        g_context = nullptr;
        g_hidden = nullptr;
        return false;
    }
    g_current = g_hidden;
    if (epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_KHR_debug"))
    {
        glEnable(GL_DEBUG_OUTPUT);
        glDebugMessageCallback(onDebugMessage, nullptr);
    }
    return true;
}

void release()
{
    if (!g_context)
        return;
    // The context first: it cannot be current on a window that is gone.
    window::destroyGlContext(g_context);
    window::destroyWindow(g_hidden);
    g_context = nullptr;
    g_hidden = nullptr;
    g_current = nullptr;
    g_stateOwner = nullptr;
}

bool makeCurrentOn(window::Window* window)
{
    if (!ensure())
        return false;
    if (g_current == window)
        return true;
    if (!window::makeCurrent(window, g_context))
        return false;
    g_current = window;
    return true;
}

void makeCurrentHidden()
{
    if (g_context && g_current != g_hidden)
    {
        window::makeCurrent(g_hidden, g_context);
        g_current = g_hidden;
    }
}

Device*& stateOwner()
{
    return g_stateOwner;
}
}
