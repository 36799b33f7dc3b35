#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

// How each surface format is stored in GL (internal to the graphics layer).
// Channels are given in the layout the caller writes (so an A8R8G8B8 level
// uploads unchanged as BGRA bytes), and a swizzle makes the one- and
// two-channel formats sample as Direct3D samples them.
namespace gfx
{
struct GlFormat
{
    GLenum internalFormat = 0;
    GLenum format = 0;        // the pixel transfer format
    GLenum type = 0;          // the pixel transfer type
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool compressed = false;
    bool depth = false;
    bool stencil = false;
};

// False when the format has no GL storage here.
bool glFormatFor(uint32_t format, GlFormat* out);
// True when a frame buffer can draw into (or test depth against) the format.
bool isRenderable(uint32_t format);
// The sample counts above 1 that GL offers for the format, ascending.
std::vector<int> sampleCounts(uint32_t format);
}
