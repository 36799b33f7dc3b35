#pragma once

#include "animation/DynamicValue.h"
#include "platform/gfx/Texture.h"
#include "render/EngineResource.h"
#include "render/FormatRequirement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Engine;
class Image;

namespace gfx
{
class Surface;
}

// The flags word of a texture.
enum : uint32_t
{
    // Content is written into a scratch A8R8G8B8 texture first and moved
    // into a device format chosen afterwards.
    TEXTURE_STAGED = 0x1,
    TEXTURE_MIPMAPPED = 0x2,
    // The format choice keeps colour even for an alpha-only texture.
    TEXTURE_COLOR = 0x4,
    // Images load as inverted intensity into alpha.
    TEXTURE_ALPHA_ONLY = 0x8,
    // Converted into a normal map before the copies are made.
    TEXTURE_HEIGHT_MAP = 0x10,
    // Images keep their size where the device allows it.
    TEXTURE_NON_POW2 = 0x40,
    // Default pool with dynamic usage.
    TEXTURE_DYNAMIC = 0x80,
    // Exempt from a user texture-size limit (the renderer has none).
    TEXTURE_NO_SIZE_LIMIT = 0x100,
};

// A clip filter value: a float with an optional envelope. A texture and its
// clones share the envelope; it goes with the last of them.
struct ClipValue
{
    float value = 0.0f;
    std::shared_ptr<DynamicValue> envelope;

    double get(double t) { return evaluateInto(value, envelope.get(), t); }
};

// The common base of every texture drawn with: one device texture per
// device of the renderer. Content is always produced on device 0; the
// copies for the other devices are made from it. Users ask for the device
// texture of the device being drawn now with `getTexture`.
//
// The format choice may name a format of fewer than 8 bits per channel (or
// a block-compressed one); the device texture is then kept in the 8-bit
// format of the same channels, so nothing is lost in GL, while `format`
// keeps the chosen code for whoever reads it.
class Texture : public EngineResource
{
public:
    Texture(Engine* engine, uint32_t flags);
    ~Texture() override;
    Texture& operator=(const Texture&) = delete;

    // A new texture of the same kind and settings without device textures.
    virtual Texture* clone() const = 0;
    // Produces the content.
    virtual void load() = 0;
    // The device texture of the renderer's current device at time t.
    virtual gfx::BaseTexture* getTexture(double t);
    virtual void setFlags(uint32_t newFlags);
    // Level 0 of the device-0 texture when it lives in the default pool
    // (render targets), else null; the caller releases it.
    virtual gfx::Surface* getSurface();
    // The decoded image of an image texture; null for other kinds.
    virtual Image* getImage() { return nullptr; }
    virtual gfx::Texture* getPrimaryTexture();

    // Creates the device-0 texture (dropping any earlier device textures).
    // False when no texture could be made.
    bool create(const char* newName, uint32_t newFlags, int32_t newWidth, int32_t newHeight);
    // Creates a device-0 volume texture of one level in the managed pool
    // instead (dropping any earlier device textures); a size or format the
    // device refuses is tried again in the scratch pool, marked staged: held
    // in memory there, it can be locked but not drawn.
    // False when no volume could be made.
    bool createVolume(const char* newName, uint32_t newFlags, int32_t newWidth, int32_t newHeight,
                      int32_t newDepth);
    // Picks `format` for a staged texture, and `pool`.
    void chooseFormat();
    // The requirement by which a staged texture's format is chosen from the
    // adapter's texture formats; an ordinary picture has flags without
    // TEXTURE_ALPHA_ONLY, no alpha texture and alpha mode 0.
    static FormatRequirement formatRequirement(uint32_t flags, bool hasAlphaTexture, int32_t alphaMode);
    // Finishes a texture whose level 0 is filled on device 0: mip levels,
    // normal map, format choice, the move out of staging, the copies.
    void generateMips();
    // Makes and fills the copies for devices 1 and up.
    void createOnOtherDevices();
    void preload();
    // The name of `format` ("A8R8G8B8", "DXT1"), "unknown" for others.
    std::string formatName() const;
    // A 128 × 8 texture whose texel i is i × i.
    void createTestPattern();
    // Turns every level of the device-0 texture from heights into normals.
    void normalMapFromHeights();

    // Level `level` of the texture of device `device` as ARGB words, top row
    // first; false when there is no such level.
    bool readLevel(int32_t device, uint32_t level, std::vector<uint32_t>& argb) const;
    // The device format a texture of `chosen` format is stored in.
    static uint32_t storageFormat(uint32_t chosen);

    Engine* engine;
    std::string name;
    // An image texture whose image gives this texture's alpha; not owned.
    Texture* alphaTexture = nullptr;
    // 0 keeps the image's alpha, 1 makes the image opaque.
    int32_t alphaMode = 0;
    float frameRate = 0.0f;
    // Stored and copied with the settings; nothing reads it.
    float frameScale = 1.0f;
    // Strength of a bump map: the layer's amplitude times its surface's bump,
    // both at time 0. Stored with the settings; the shading reads the bump
    // from the normal map alone.
    float bumpScale = 1.0f;
    uint32_t flags;
    ClipValue hue, brightness, contrast, saturation;
    ClipValue gamma{1.0f, nullptr};
    uint32_t loopMode = 0;
    int32_t width = 0, height = 0, depth = 0;
    uint32_t format = gfx::FMT_A8R8G8B8;
    uint32_t pool = gfx::POOL_MANAGED;
    uint32_t levels = 0;
    // One entry per device; owned references.
    std::vector<gfx::Texture*> textures;
    // Entry 0 holds the volume texture of `createVolume`, else null; owned.
    std::vector<gfx::VolumeTexture*> volumes;
    // The same objects seen as base textures.
    std::vector<gfx::BaseTexture*> baseTextures;

protected:
    // For `clone`: the settings without device textures.
    Texture(const Texture& other);

    gfx::Device* device(size_t index) const;
    // Releases every device texture.
    void releaseTextures();
    // Writes level 0 of the device-0 texture from ARGB words, top row first.
    // False when the texture does not exist or cannot be locked.
    bool writeLevel0(const std::vector<uint32_t>& argb);
};

// Writes ARGB words into a texture level, converting to its format.
bool writeTextureLevel(gfx::Texture* texture, uint32_t level, const uint32_t* argb);
// Reads a texture level as ARGB words.
bool readTextureLevel(gfx::Texture* texture, uint32_t level, std::vector<uint32_t>& argb);
