#include "platform/gfx/GlFormat.h"

#include "platform/gfx/GfxTypes.h"

#include <algorithm>
#include <map>

namespace gfx
{
bool glFormatFor(uint32_t format, GlFormat* out)
{
    GlFormat f;
    switch (format)
    {
    case FMT_A8R8G8B8: f.internalFormat = GL_RGBA8, f.format = GL_BGRA, f.type = GL_UNSIGNED_BYTE; break;
    case FMT_X8R8G8B8:
        f.internalFormat = GL_RGBA8, f.format = GL_BGRA, f.type = GL_UNSIGNED_BYTE;
        f.swizzle[3] = GL_ONE;
        break;
    case FMT_R5G6B5: f.internalFormat = GL_RGB565, f.format = GL_RGB, f.type = GL_UNSIGNED_SHORT_5_6_5; break;
    case FMT_X1R5G5B5:
        f.internalFormat = GL_RGB5_A1, f.format = GL_BGRA, f.type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
        f.swizzle[3] = GL_ONE;
        break;
    case FMT_A1R5G5B5: f.internalFormat = GL_RGB5_A1, f.format = GL_BGRA, f.type = GL_UNSIGNED_SHORT_1_5_5_5_REV; break;
    case FMT_A4R4G4B4: f.internalFormat = GL_RGBA4, f.format = GL_BGRA, f.type = GL_UNSIGNED_SHORT_4_4_4_4_REV; break;
    case FMT_A8:
        f.internalFormat = GL_R8, f.format = GL_RED, f.type = GL_UNSIGNED_BYTE;
        f.swizzle[0] = f.swizzle[1] = f.swizzle[2] = GL_ZERO, f.swizzle[3] = GL_RED;
        break;
    case FMT_L8:
        f.internalFormat = GL_R8, f.format = GL_RED, f.type = GL_UNSIGNED_BYTE;
        f.swizzle[0] = f.swizzle[1] = f.swizzle[2] = GL_RED, f.swizzle[3] = GL_ONE;
        break;
    case FMT_A8L8:
        f.internalFormat = GL_RG8, f.format = GL_RG, f.type = GL_UNSIGNED_BYTE;
        f.swizzle[0] = f.swizzle[1] = f.swizzle[2] = GL_RED, f.swizzle[3] = GL_GREEN;
        break;
    case FMT_DXT1: f.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, f.compressed = true; break;
    case FMT_DXT2:
    case FMT_DXT3: f.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, f.compressed = true; break;
    case FMT_DXT4:
    case FMT_DXT5: f.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, f.compressed = true; break;
    case FMT_D24S8:
        f.internalFormat = GL_DEPTH24_STENCIL8, f.format = GL_DEPTH_STENCIL, f.type = GL_UNSIGNED_INT_24_8;
        f.depth = f.stencil = true;
        break;
    case FMT_D24X8:
        f.internalFormat = GL_DEPTH_COMPONENT24, f.format = GL_DEPTH_COMPONENT, f.type = GL_UNSIGNED_INT;
        f.depth = true;
        break;
    case FMT_D16:
        f.internalFormat = GL_DEPTH_COMPONENT16, f.format = GL_DEPTH_COMPONENT, f.type = GL_UNSIGNED_SHORT;
        f.depth = true;
        break;
    case FMT_D32F_LOCKABLE:
        f.internalFormat = GL_DEPTH_COMPONENT32F, f.format = GL_DEPTH_COMPONENT, f.type = GL_FLOAT;
        f.depth = true;
        break;
    case FMT_R32F: f.internalFormat = GL_R32F, f.format = GL_RED, f.type = GL_FLOAT; break;
    case FMT_G16R16F: f.internalFormat = GL_RG16F, f.format = GL_RG, f.type = GL_HALF_FLOAT; break;
    case FMT_A16B16G16R16F: f.internalFormat = GL_RGBA16F, f.format = GL_RGBA, f.type = GL_HALF_FLOAT; break;
    case FMT_A32B32G32R32F: f.internalFormat = GL_RGBA32F, f.format = GL_RGBA, f.type = GL_FLOAT; break;
    default: return false;
    }
    if (f.compressed && !epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc"))
        return false;
    *out = f;
    return true;
}
}

namespace gfx
{
bool isRenderable(uint32_t format)
{
    static std::map<uint32_t, bool> known;
    const auto found = known.find(format);
    if (found != known.end())
        return found->second;
    GlFormat gl;
    bool ok = false;
    if (glFormatFor(format, &gl) && !gl.compressed)
    {
        // Try it: a small frame buffer with the format attached must be complete.
        GLint previous = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
        GLuint texture = 0, framebuffer = 0;
        glGenTextures(1, &texture);
        glActiveTexture(GL_TEXTURE0 + 20);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(gl.internalFormat), 4, 4, 0, gl.format, gl.type, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        const GLenum attachment = gl.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : gl.depth ? GL_DEPTH_ATTACHMENT
                                                                                      : GL_COLOR_ATTACHMENT0;
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
        if (gl.depth)
            glDrawBuffer(GL_NONE);
        ok = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previous));
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    known[format] = ok;
    return ok;
}

std::vector<int> sampleCounts(uint32_t format)
{
    GlFormat gl;
    std::vector<int> counts;
    if (!glFormatFor(format, &gl) || gl.compressed)
        return counts;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    if (epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_internalformat_query"))
    {
        GLint n = 0;
        glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, gl.internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &n);
        std::vector<GLint> values(size_t(std::max(n, 0)));
        if (n > 0)
            glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, gl.internalFormat, GL_SAMPLES, n, values.data());
        for (GLint v : values)
            if (v > 1 && v <= 16)
                counts.push_back(v);
    }
    else
    {
        for (int v = 2; v <= std::min(maxSamples, 16); v *= 2)
            counts.push_back(v);
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}
}
