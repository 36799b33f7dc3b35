#include "platform/gfx/Surface.h"

#include "platform/gfx/PixelFormat.h"
#include "platform/gfx/Texture.h"

namespace gfx
{
Surface* Surface::ofTexture(BaseTexture* texture, uint32_t face, uint32_t level)
{
    // One surface object per image, as long as someone holds it, so that
    // the same level always compares equal.
    Surface*& slot = texture->surfaceSlot(face, level);
    if (slot)
    {
        slot->addRef();
        return slot;
    }
    Surface* s = new Surface;
    slot = s;
    texture->addRef();
    s->m_texture = texture;
    s->m_face = face;
    s->m_level = level;
    s->m_desc = {texture->format(),
                 RTYPE_SURFACE,
                 texture->usage(),
                 texture->pool(),
                 texture->samples(),
                 0,
                 texture->levelWidth(level),
                 texture->levelHeight(level)};
    return s;
}

Surface* Surface::inSystemMemory(uint32_t width, uint32_t height, uint32_t format, uint32_t pool)
{
    if (width == 0 || height == 0 || !pixelFormatInfo(format))
        return nullptr;
    Surface* s = new Surface;
    s->m_desc = {format, RTYPE_SURFACE, 0, pool, 0, 0, width, height};
    s->m_memory.assign(imageSize(format, width, height), 0);
    return s;
}

Surface::~Surface()
{
    if (m_texture)
    {
        m_texture->surfaceSlot(m_face, m_level) = nullptr;
        m_texture->release();
    }
}

Result Surface::getDesc(SurfaceDesc* out) const
{
    if (!out)
        return INVALIDCALL;
    *out = m_desc;
    return OK;
}

Result Surface::lockRect(LockedRect* out, const Rect* rect, uint32_t flags)
{
    if (!out)
        return INVALIDCALL;
    if (m_texture)
        return m_texture->lockImageRect(m_face, m_level, rect, flags, out);
    if (m_locked)
        return INVALIDCALL;
    const uint32_t pitch = rowPitch(m_desc.format, m_desc.width);
    size_t offset = 0;
    if (rect)
    {
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            uint32_t(rect->right) > m_desc.width || uint32_t(rect->bottom) > m_desc.height)
            return INVALIDCALL;
        const PixelFormatInfo* info = pixelFormatInfo(m_desc.format);
        offset = info->bytesPerBlock
                     ? size_t(rect->top / 4) * pitch + size_t(rect->left / 4) * info->bytesPerBlock
                     : size_t(rect->top) * pitch + size_t(rect->left) * info->bytesPerPixel;
    }
    m_locked = true;
    out->pitch = int32_t(pitch);
    out->bits = m_memory.data() + offset;
    return OK;
}

Result Surface::unlockRect()
{
    if (m_texture)
        return m_texture->unlockImage(m_face, m_level);
    if (!m_locked)
        return INVALIDCALL;
    m_locked = false;
    return OK;
}
}
