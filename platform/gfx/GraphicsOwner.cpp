#include "platform/gfx/GraphicsOwner.h"

#include "platform/gfx/GlContext.h"
#include "platform/window/Window.h"

namespace gfx
{
GraphicsOwner::~GraphicsOwner()
{
    glcontext::release();
    window::shutdown();
}
}
