/*
 * Manages device textures from creation through pixel transfer to release. Content is built on
 * device 0: `create` makes the texture, level 0 is written, and `generateMips` derives the smaller
 * levels, converts heights to normals if asked, chooses a format, moves the pixels out of staging
 * and copies them to the other devices. The flags word steers these steps and may change on the
 * way, as a refused creation switches to staging. The per-device slot lists are shared by all
 * steps and are resized only when the textures are released.
 */
#include "render/textures/Texture.h"

#include "foundation/Report.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/PixelFormat.h"
#include "platform/gfx/Surface.h"
#include "render/Display.h"
#include "render/Engine.h"
#include "render/FormatRequirement.h"

#include <algorithm>
#include <cmath>

namespace
{
struct Normal
{
    double x, y, z;
};

// A zero vector has no direction and becomes straight up, which also avoids dividing by zero.
Normal normalised(double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0)
        return {0.0, 0.0, 1.0};
    return {x / length, y / length, z / length};
}

// Rounds to nearest, with halves going up: 127.5 becomes 128.
uint32_t toByte(double v)
{
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}
}

// `argb` must hold width × height words of that level; the size is not checked here.
bool writeTextureLevel(gfx::Texture* texture, uint32_t level, const uint32_t* argb)
{
    if (!texture || level >= texture->getLevelCount())
        return false;
    // The whole level is written: nothing needs to be read first.
    gfx::LockedRect locked{};
    if (gfx::failed(texture->lockRect(level, &locked, nullptr, gfx::LOCK_DISCARD)))
        return false;
    const bool ok = gfx::encodeImage(texture->format(), argb, texture->levelWidth(level),
                                     texture->levelHeight(level), static_cast<uint8_t*>(locked.bits),
                                     static_cast<uint32_t>(locked.pitch));
    // Unlocks before the result is returned, so a failed conversion does not leave the level
    // locked.
    texture->unlockRect(level);
    return ok;
}

// Resizes `argb` to the level's size. If the level is missing or cannot be locked, `argb` keeps
// its old contents, so callers must check the result.
bool readTextureLevel(gfx::Texture* texture, uint32_t level, std::vector<uint32_t>& argb)
{
    if (!texture || level >= texture->getLevelCount())
        return false;
    gfx::LockedRect locked{};
    if (gfx::failed(texture->lockRect(level, &locked, nullptr, gfx::LOCK_READONLY)))
        return false;
    const uint32_t w = texture->levelWidth(level), h = texture->levelHeight(level);
    argb.assign(static_cast<size_t>(w) * h, 0);
    const bool ok = gfx::decodeImage(texture->format(), static_cast<const uint8_t*>(locked.bits),
                                     static_cast<uint32_t>(locked.pitch), w, h, argb.data());
    texture->unlockRect(level);
    return ok;
}

// Makes one null slot per device known now. Without an engine or devices the lists are empty,
// which is why code that reads a slot checks the list size first.
Texture::Texture(Engine* engine, uint32_t flags) : engine(engine), flags(flags)
{
    const size_t count = engine ? engine->devices.size() : 0;
    textures.assign(count, nullptr);
    volumes.assign(count, nullptr);
    baseTextures.assign(count, nullptr);
}

// Copies settings but takes no references to device textures, so both objects can release their
// own. The alpha texture pointer is shared and must outlive both.
Texture::Texture(const Texture& other)
    : EngineResource(),
      engine(other.engine),
      name(other.name),
      alphaTexture(other.alphaTexture),
      alphaMode(other.alphaMode),
      frameRate(other.frameRate),
      frameScale(other.frameScale),
      bumpScale(other.bumpScale),
      flags(other.flags),
      hue(other.hue),
      brightness(other.brightness),
      contrast(other.contrast),
      saturation(other.saturation),
      gamma(other.gamma),
      loopMode(other.loopMode),
      width(other.width),
      height(other.height),
      depth(other.depth),
      format(other.format),
      pool(other.pool),
      levels(other.levels)
{
    textures.assign(other.textures.size(), nullptr);
    volumes.assign(other.volumes.size(), nullptr);
    baseTextures.assign(other.baseTextures.size(), nullptr);
}

Texture::~Texture()
{
    releaseTextures();
}

// Base entries point to the same objects as the other two lists, so they are cleared without a
// release; releasing them too would drop each reference twice.
void Texture::releaseTextures()
{
    for (gfx::Texture* t : textures)
        if (t)
            t->release();
    for (gfx::VolumeTexture* v : volumes)
        if (v)
            v->release();
    // One slot per device the engine has now: a texture made before the
    // engine had its devices gets its slots when it first creates them.
    const size_t count = engine ? engine->devices.size() : 0;
    textures.assign(count, nullptr);
    volumes.assign(count, nullptr);
    baseTextures.assign(count, nullptr);
}

gfx::Device* Texture::device(size_t index) const
{
    return engine && index < engine->devices.size() ? engine->devices[index] : nullptr;
}

// The time is ignored here; a kind whose picture changes with time overrides this. Null means
// there is no current device or that its slot is empty, so callers need to allow for it.
gfx::BaseTexture* Texture::getTexture(double)
{
    if (!engine || engine->currentDevice < 0)
        return nullptr;
    const size_t index = static_cast<size_t>(engine->currentDevice);
    return index < baseTextures.size() ? baseTextures[index] : nullptr;
}

void Texture::setFlags(uint32_t newFlags)
{
    flags = newFlags;
}

gfx::Surface* Texture::getSurface()
{
    gfx::Texture* t = getPrimaryTexture();
    // Textures in other pools yield no surface.
    if (!t || t->pool() != gfx::POOL_DEFAULT)
        return nullptr;
    gfx::Surface* surface = nullptr;
    if (gfx::failed(t->getSurfaceLevel(0, &surface)))
        return nullptr;
    return surface;
}

gfx::Texture* Texture::getPrimaryTexture()
{
    return textures.empty() ? nullptr : textures[0];
}

// Packed and block-compressed formats with alpha go to A8R8G8B8, and those without it to X8R8G8B8,
// so an opaque format does not gain a meaningful alpha. Any other code, 0 included, passes
// through.
uint32_t Texture::storageFormat(uint32_t chosen)
{
    switch (chosen)
    {
    case gfx::FMT_A1R5G5B5:
    case gfx::FMT_A4R4G4B4:
    case gfx::FMT_DXT1:
    case gfx::FMT_DXT2:
    case gfx::FMT_DXT3:
    case gfx::FMT_DXT4:
    case gfx::FMT_DXT5:
        return gfx::FMT_A8R8G8B8;
    case gfx::FMT_R5G6B5:
    case gfx::FMT_X1R5G5B5:
    case gfx::FMT_X4R4G4B4:
    case gfx::FMT_R8G8B8:
        return gfx::FMT_X8R8G8B8;
    default:
        return chosen;
    }
}

bool Texture::create(const char* newName, uint32_t newFlags, int32_t newWidth, int32_t newHeight)
{
    // The first non-empty name stays; creating again does not rename the texture.
    if (name.empty() && newName && *newName)
        name = newName;
    width = newWidth;
    height = newHeight;
    depth = 1;
    flags = newFlags;
    // Also resizes the slot lists to the current devices, so once device 0 is known to exist,
    // `textures[0]` is a valid slot.
    releaseTextures();
    gfx::Device* d = device(0);
    if (!d || newWidth <= 0 || newHeight <= 0)
        return false;

    uint32_t createPool = (flags & TEXTURE_STAGED) ? gfx::POOL_SCRATCH : gfx::POOL_MANAGED;
    uint32_t usage = 0;
    // Tested after staging, so dynamic wins the choice of pool when both flags are set.
    if (flags & TEXTURE_DYNAMIC)
        createPool = gfx::POOL_DEFAULT, usage = gfx::USAGE_DYNAMIC;
    // Zero levels asks for the full mip chain, down to 1 × 1; the real count is read back below.
    const uint32_t createLevels = (flags & TEXTURE_MIPMAPPED) ? 0 : 1;
    // Staging always writes A8R8G8B8 words.
    const uint32_t createFormat = (flags & TEXTURE_STAGED) ? gfx::FMT_A8R8G8B8 : storageFormat(format);
    gfx::Texture* t = nullptr;
    if (gfx::failed(d->createTexture(uint32_t(width), uint32_t(height), createLevels, usage, createFormat, createPool,
                                     &t)))
    {
        // Produce the content in staging and move it into a device format later.
        flags |= TEXTURE_STAGED;
        // The staged flag set above makes `generateMips` choose a format and attempt the move
        // later.
        pool = gfx::POOL_SCRATCH;
        t = nullptr;
        if (gfx::failed(d->createTexture(uint32_t(width), uint32_t(height), createLevels, 0, gfx::FMT_A8R8G8B8,
                                         gfx::POOL_SCRATCH, &t)))
            t = nullptr;
    }
    textures[0] = t;
    baseTextures[0] = t;
    // Read from the texture itself, since the requested count may have been 0.
    levels = t ? t->getLevelCount() : 0;
    return t != nullptr;
}

// Only slot 0 of the volume and base lists is filled. `textures[0]` stays null, so `generateMips`
// and the copying to other devices do nothing for a volume.
bool Texture::createVolume(const char* newName, uint32_t newFlags, int32_t newWidth, int32_t newHeight,
                           int32_t newDepth)
{
    if (name.empty() && newName && *newName)
        name = newName;
    width = newWidth;
    height = newHeight;
    depth = newDepth;
    flags = newFlags;
    // Must come before the slots are written, as it both frees the old textures and sizes the
    // lists.
    releaseTextures();
    gfx::Device* d = device(0);
    if (!d || newWidth <= 0 || newHeight <= 0 || newDepth <= 0)
        return false;

    const uint32_t w = uint32_t(width), h = uint32_t(height), z = uint32_t(depth);
    const uint32_t createFormat = storageFormat(format);
    pool = gfx::POOL_MANAGED;
    gfx::VolumeTexture* v = nullptr;
    if (gfx::failed(d->createVolumeTexture(w, h, z, 1, 0, createFormat, pool, &v)))
    {
        flags |= TEXTURE_STAGED;
        // The second attempt changes only the pool; size and format stay the same.
        pool = gfx::POOL_SCRATCH;
        v = nullptr;
        if (gfx::failed(d->createVolumeTexture(w, h, z, 1, 0, createFormat, pool, &v)))
            v = nullptr;
    }
    volumes[0] = v;
    baseTextures[0] = v;
    levels = v ? v->getLevelCount() : 0;
    return v != nullptr;
}

// Weighs the channels in the order alpha, red, green, blue. Flags 0 with no alpha texture and
// alpha mode 0 prefer {1, 5, 5, 5} with a minimum of 1 everywhere. Alpha-only without the colour
// flag prefers {4, 0, 0, 0} and demands alpha alone. Alpha mode 1 without an alpha texture or the
// alpha-only flag drops alpha to 0.
FormatRequirement Texture::formatRequirement(uint32_t flags, bool hasAlphaTexture, int32_t alphaMode)
{
    const uint32_t c = ((flags & TEXTURE_COLOR) || !(flags & TEXTURE_ALPHA_ONLY)) ? 5 : 0;
    const uint32_t a = ((flags & TEXTURE_ALPHA_ONLY) || hasAlphaTexture) ? 4 : (alphaMode == 0 ? 1 : 0);
    FormatRequirement requirement;
    const uint32_t minimumColor = c != 0 ? 1 : 0;
    const uint32_t minimum[4] = {a != 0 ? 1u : 0u, minimumColor, minimumColor, minimumColor};
    const uint32_t preferred[4] = {a, c, c, c};
    for (int i = 0; i < 4; ++i)
    {
        requirement.minimum[i] = minimum[i];
        requirement.preferred[i] = preferred[i];
        requirement.maximum[i] = channel(32, 2, 2);
    }
    requirement.requiredFlags = 0;
    requirement.allowedFlags = FORMAT_DISPLAY;
    // These properties are permitted, but a format without them is favoured.
    requirement.allowButAvoid(FORMAT_INTERPOLATED_ALPHA);
    requirement.allowButAvoid(FORMAT_NOT_PLAIN);
    requirement.allowButAvoid(FORMAT_NEWER_SET);
    return requirement;
}

void Texture::chooseFormat()
{
    // An unstaged texture already has its storage format, so only the pool is set for it.
    if (flags & TEXTURE_STAGED)
    {
        const FormatRequirement requirement = formatRequirement(flags, alphaTexture != nullptr, alphaMode);
        const FormatDescription* best =
            engine && engine->adapterInfo ? requirement.chooseBest(engine->adapterInfo->textureFormats) : nullptr;
        // Format 0 records that nothing suitable was found; `generateMips` then skips the move and
        // the staging texture stays in place.
        format = best ? best->format : 0;
        reportAssert(best && "device does not support appropriate texture formats!");
    }
    pool = (flags & TEXTURE_DYNAMIC) ? gfx::POOL_DEFAULT : gfx::POOL_MANAGED;
}

// Requires level 0 to be filled. The order matters: the smaller levels are made from heights, and
// only then is each level turned into normals from its own heights. The format is chosen last,
// since the normal map step sets `format` as well. Does nothing without a device-0 texture.
void Texture::generateMips()
{
    gfx::Texture* staging = getPrimaryTexture();
    if (!staging)
        return;
    if (staging->getLevelCount() > 1)
        staging->generateMips();
    if (flags & TEXTURE_HEIGHT_MAP)
        normalMapFromHeights();
    chooseFormat();
    if (flags & TEXTURE_STAGED)
    {
        gfx::Texture* moved = nullptr;
        gfx::Device* d = device(0);
        const uint32_t count = staging->getLevelCount();
        if (d && format != 0 &&
            gfx::succeeded(d->createTexture(uint32_t(width), uint32_t(height), count, 0, storageFormat(format), pool,
                                            &moved)))
        {
            bool ok = true;
            std::vector<uint8_t> bytes;
            std::vector<uint32_t> argb;
            for (uint32_t level = 0; level < count && ok; ++level)
            {
                // With equal formats the raw bytes are copied; otherwise each level passes through
                // ARGB words. The first failure ends the loop.
                if (moved->format() == staging->format())
                    ok = staging->readImage(0, level, bytes) && moved->writeImage(0, level, bytes.data());
                else
                    ok = readTextureLevel(staging, level, argb) && writeTextureLevel(moved, level, argb.data());
            }
            if (ok)
            {
                // Staging is given up only after every level has arrived. On failure the new
                // texture is released instead and slot 0 keeps the staging texture.
                staging->release();
                textures[0] = moved;
                baseTextures[0] = moved;
            }
            else
                moved->release();
        }
    }
    // Slot 0 holds either the moved texture or the staging one, so it is not null here.
    levels = textures[0]->getLevelCount();
    createOnOtherDevices();
}

// Copies raw bytes level by level, which works because each copy has the source's size, level
// count, format and pool. Earlier copies are released first, so it can run again after the content
// changes.
void Texture::createOnOtherDevices()
{
    gfx::Texture* source = getPrimaryTexture();
    if (!source)
        return;
    // Starts at 1 because slot 0 is the source. A device that is missing or refuses the texture is
    // skipped, and the rest still get theirs.
    for (size_t i = 1; i < textures.size(); ++i)
    {
        gfx::Device* d = device(i);
        if (!d)
            continue;
        if (textures[i])
            textures[i]->release();
        textures[i] = nullptr;
        baseTextures[i] = nullptr;
        gfx::Texture* copy = nullptr;
        if (gfx::failed(d->createTexture(source->levelWidth(0), source->levelHeight(0), source->getLevelCount(), 0,
                                         source->format(), source->pool(), &copy)))
            continue;
        std::vector<uint8_t> bytes;
        for (uint32_t level = 0; level < source->getLevelCount(); ++level)
            if (source->readImage(0, level, bytes))
                copy->writeImage(0, level, bytes.data());
        textures[i] = copy;
        baseTextures[i] = copy;
    }
}

void Texture::preload()
{
    for (gfx::BaseTexture* b : baseTextures)
        if (b)
            b->preLoad();
}

// Depth formats count as unknown too, even though they have a description.
std::string Texture::formatName() const
{
    const FormatDescription* d = findFormatDescription(format);
    return d && !(d->flags & FORMAT_DEPTH) ? d->name : "unknown";
}

void Texture::createTestPattern()
{
    if (!create("", TEXTURE_COLOR, 128, 8))
        return;
    std::vector<uint32_t> texels(128 * 8);
    // The largest value is 1023 × 1023 = 0xFF801, so the alpha byte is 0 throughout.
    for (uint32_t i = 0; i < texels.size(); ++i)
        texels[i] = i * i;
    if (writeLevel0(texels))
        generateMips();
}

bool Texture::writeLevel0(const std::vector<uint32_t>& argb)
{
    gfx::Texture* t = getPrimaryTexture();
    // The exact size check protects `writeTextureLevel`, which reads a full level from a bare
    // pointer.
    if (!t || argb.size() != static_cast<size_t>(t->levelWidth(0)) * t->levelHeight(0))
        return false;
    return writeTextureLevel(t, 0, argb.data());
}

bool Texture::readLevel(int32_t deviceIndex, uint32_t level, std::vector<uint32_t>& argb) const
{
    // Checks only the device index; an empty slot or a level that is too high is rejected by
    // `readTextureLevel`.
    if (deviceIndex < 0 || static_cast<size_t>(deviceIndex) >= textures.size())
        return false;
    return readTextureLevel(textures[static_cast<size_t>(deviceIndex)], level, argb);
}

// Works on each level separately, reading all its heights before writing any normals, so
// neighbours are never taken from converted pixels. A level that cannot be read is left as it is.
void Texture::normalMapFromHeights()
{
    gfx::Texture* t = getPrimaryTexture();
    if (!t)
        return;
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> normals;
    std::vector<float> heights;
    for (uint32_t level = 0; level < t->getLevelCount(); ++level)
    {
        if (!readTextureLevel(t, level, pixels))
            continue;
        const int32_t w = int32_t(t->levelWidth(level)), h = int32_t(t->levelHeight(level));
        heights.resize(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            const uint32_t p = pixels[i];
            // A grey of value g becomes 16 × g, so white is 4080. The alpha byte plays no part.
            heights[i] = float(int32_t((((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) * 16 / 3));
        }
        // Neighbours wrap around the edges (also for sizes that are not powers of two).
        const auto at = [&](int32_t x, int32_t y) {
            // Adding the size before the modulo keeps an index of -1 valid: in a row of 8 it
            // becomes 7. It also holds for a size of 1, where a pixel is its own neighbour.
            return double(heights[size_t((y + h) % h) * size_t(w) + size_t((x + w) % w)]);
        };
        normals.resize(pixels.size());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                const double c = at(x, y);
                // Height differences to the four direct neighbours, each relative to the centre.
                const double l = at(x - 1, y) - c, r = at(x + 1, y) - c;
                const double u = at(x, y - 1) - c, d = at(x, y + 1) - c;
                // Each of the four is the cross product of two edges from the centre to adjacent
                // neighbours, with pixels 255 units apart, hence 255 × 255 = 65025 for z.
                // Normalising each before adding gives the four faces equal weight.
                const Normal n1 = normalised(-255 * r, -255 * d, 65025);
                const Normal n2 = normalised(255 * l, -255 * d, 65025);
                const Normal n3 = normalised(255 * l, 255 * u, 65025);
                const Normal n4 = normalised(-255 * r, 255 * u, 65025);
                const Normal n = normalised(n1.x + n2.x + n3.x + n4.x, n1.y + n2.y + n3.y + n4.y,
                                            n1.z + n2.z + n3.z + n4.z);
                // Maps -1 to 1 onto 0 to 255, with x in red, y in green and z in blue, and alpha
                // left at 0. Flat ground gives 0x8080FF. Heights rising by 255 per pixel to the
                // right give a normal of about (-0.707, 0, 0.707), stored as 37, 128, 218.
                normals[size_t(y) * size_t(w) + size_t(x)] =
                    toByte((n.x + 1) * 127.5) << 16 | toByte((n.y + 1) * 127.5) << 8 | toByte((n.z + 1) * 127.5);
            }
        writeTextureLevel(t, level, normals.data());
    }
    // Holds for an unstaged texture; for a staged one `chooseFormat` replaces it right afterwards
    // when called from `generateMips`.
    format = gfx::FMT_A8R8G8B8;
}
