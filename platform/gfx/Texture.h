#pragma once

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Object.h"

#include <vector>

// Textures: 2D with mip levels, cube (six faces of mip levels) and volume.
// Rows are kept top-down in every level, as written through a lock, so a
// level drawn into as a render target samples upright like one filled by
// the program. A lock hands out a copy of the level in the caller's format
// and the unlock uploads it.
namespace gfx
{
class Device;
class Surface;

class BaseTexture : public Object
{
public:
    enum class Kind
    {
        Texture2D,
        Cube,
        Volume,
    };

    Kind kind() const { return m_kind; }
    uint32_t format() const { return m_format; }
    uint32_t usage() const { return m_usage; }
    uint32_t pool() const { return m_pool; }
    uint32_t getLevelCount() const { return m_levels; }
    uint32_t levelWidth(uint32_t level) const;
    uint32_t levelHeight(uint32_t level) const;
    uint32_t levelDepth(uint32_t level) const;
    uint32_t samples() const { return m_samples; }
    Device* getDevice() const { return m_device; }
    void preLoad() {}  // GL keeps textures resident; nothing to do

    // Makes every level below the top one from the level above it with a
    // 2×2 box filter (the platform's default filter for mip chains).
    Result generateMips();

    // The GL texture name and target (GLuint, GLenum), for the layer's own use;
    // name 0 for a texture held in memory.
    uint32_t glName() const { return m_name; }
    uint32_t glTarget() const { return m_target; }

    // Locks an image: `face` is the cube face (0 otherwise); `box` a part of
    // the level or null for all of it.
    Result lockImage(uint32_t face, uint32_t level, const Box* box, uint32_t flags, LockedBox* out);
    Result unlockImage(uint32_t face, uint32_t level);
    // `lockImage` of one face and level through a rectangle (null: all of it).
    Result lockImageRect(uint32_t face, uint32_t level, const Rect* rect, uint32_t flags, LockedRect* out);

    // Reads a whole image into `bytes` in the texture's format (top-down rows).
    bool readImage(uint32_t face, uint32_t level, std::vector<uint8_t>& bytes) const;
    // Writes a whole image from bytes in the texture's format.
    bool writeImage(uint32_t face, uint32_t level, const uint8_t* bytes);

    // The surface object of an image while anyone holds it (weak: the
    // surface holds the texture, not the other way round).
    Surface*& surfaceSlot(uint32_t face, uint32_t level) { return m_surfaces[face * m_levels + level]; }

    static BaseTexture* create(Device* device, Kind kind, uint32_t width, uint32_t height, uint32_t depth,
                               uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool, uint32_t samples,
                               Result* result);

protected:
    BaseTexture() = default;
    ~BaseTexture() override;

private:
    struct Lock
    {
        std::vector<uint8_t> bytes;
        bool locked = false;
        bool readOnly = false;
    };

    uint32_t faceCount() const { return m_kind == Kind::Cube ? 6 : 1; }
    uint32_t imageTarget(uint32_t face) const;
    // Gives every level its bytes in memory, all zero.
    Result holdInMemory();
    size_t imageBytes(uint32_t level) const;

    Device* m_device = nullptr;
    Kind m_kind = Kind::Texture2D;
    uint32_t m_width = 0, m_height = 0, m_depth = 1, m_levels = 1;
    uint32_t m_usage = 0, m_format = 0, m_pool = 0, m_samples = 0;
    uint32_t m_name = 0, m_target = 0;
    std::vector<Lock> m_locks;  // face-major, one per image
    std::vector<std::vector<uint8_t>> m_memory;  // the levels of a texture held in memory, else empty
    std::vector<Surface*> m_surfaces;
};

class Texture : public BaseTexture
{
public:
    Result lockRect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags);
    Result unlockRect(uint32_t level);
    Result getSurfaceLevel(uint32_t level, Surface** out);
    Result getLevelDesc(uint32_t level, SurfaceDesc* out) const;
};

class CubeTexture : public BaseTexture
{
public:
    Result lockRect(uint32_t face, uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags);
    Result unlockRect(uint32_t face, uint32_t level);
    Result getCubeMapSurface(uint32_t face, uint32_t level, Surface** out);
    Result getLevelDesc(uint32_t level, SurfaceDesc* out) const;
};

class VolumeTexture : public BaseTexture
{
public:
    Result lockBox(uint32_t level, LockedBox* out, const Box* box, uint32_t flags);
    Result unlockBox(uint32_t level);
    Result getLevelDesc(uint32_t level, VolumeDesc* out) const;
};
}
