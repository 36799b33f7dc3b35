#pragma once

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Object.h"

#include <vector>

// A two-dimensional image: one level (and face) of a texture, which it
// keeps alive, or a plain image in system memory (for read-back). The back
// buffer and depth-stencil surfaces of a device are levels of textures of
// the device's own.
namespace gfx
{
class BaseTexture;

class Surface : public Object
{
public:
    Result getDesc(SurfaceDesc* out) const;
    Result lockRect(LockedRect* out, const Rect* rect, uint32_t flags);
    Result unlockRect();

    // The texture this surface belongs to (null for a system-memory image);
    // not a new reference.
    BaseTexture* texture() const { return m_texture; }
    uint32_t face() const { return m_face; }
    uint32_t level() const { return m_level; }
    uint32_t width() const { return m_desc.width; }
    uint32_t height() const { return m_desc.height; }
    uint32_t format() const { return m_desc.format; }
    // System-memory contents (top-down rows of the format's pitch).
    std::vector<uint8_t>& memory() { return m_memory; }

    static Surface* ofTexture(BaseTexture* texture, uint32_t face, uint32_t level);
    static Surface* inSystemMemory(uint32_t width, uint32_t height, uint32_t format, uint32_t pool);

private:
    Surface() = default;
    ~Surface() override;

    BaseTexture* m_texture = nullptr;
    uint32_t m_face = 0, m_level = 0;
    SurfaceDesc m_desc;
    std::vector<uint8_t> m_memory;
    bool m_locked = false;
};
}
