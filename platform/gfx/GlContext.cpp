#include "platform/gfx/GlContext.h"

#include "platform/window/Window.h"

#include <epoxy/gl.h>

namespace gfx::glcontext
{
namespace
{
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
    return true;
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
