#include "platform/gfx/Texture.h"

#include "platform/gfx/GlFormat.h"
#include "platform/gfx/PixelFormat.h"
#include "platform/gfx/Surface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gfx
{
namespace
{
// Texture work binds on a unit of its own so that the units the device
// draws with keep their bindings.
constexpr GLenum SCRATCH_UNIT = GL_TEXTURE0 + 20;

// A texture held in memory takes at most this much, all levels together: a
// larger one is refused as out of memory rather than allocated.
constexpr uint64_t MEMORY_LIMIT = uint64_t(1) << 30;

// Whether a w × h × d image of a plain format stays under MEMORY_LIMIT,
// multiplied step by step so that no product overflows.
bool fitsInMemory(uint32_t format, uint32_t w, uint32_t h, uint32_t d)
{
    const PixelFormatInfo* info = pixelFormatInfo(format);
    uint64_t bytes = info ? info->bytesPerPixel : 0;
    for (const uint32_t extent : {w, h, d})
        if ((bytes *= extent) > MEMORY_LIMIT)
            return false;
    return bytes != 0;
}

uint32_t fullChain(uint32_t w, uint32_t h, uint32_t d)
{
    uint32_t levels = 1;
    uint32_t m = std::max({w, h, d});
    while (m > 1)
        m /= 2, ++levels;
    return levels;
}

void setPixelStore()
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}
}

uint32_t BaseTexture::levelWidth(uint32_t level) const
{
    return std::max(1u, m_width >> level);
}

uint32_t BaseTexture::levelHeight(uint32_t level) const
{
    return std::max(1u, m_height >> level);
}

uint32_t BaseTexture::levelDepth(uint32_t level) const
{
    return m_kind == Kind::Volume ? std::max(1u, m_depth >> level) : 1;
}

uint32_t BaseTexture::imageTarget(uint32_t face) const
{
    return m_kind == Kind::Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : m_target;
}

size_t BaseTexture::imageBytes(uint32_t level) const
{
    return imageSize(m_format, levelWidth(level), levelHeight(level)) * levelDepth(level);
}

BaseTexture* BaseTexture::create(Device* device, Kind kind, uint32_t width, uint32_t height, uint32_t depth,
                                 uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool, uint32_t samples,
                                 Result* result)
{
    GlFormat gl;
    *result = INVALIDCALL;
    if (width == 0 || height == 0 || depth == 0 || !glFormatFor(format, &gl))
        return nullptr;
    if (kind == Kind::Cube && width != height)
        return nullptr;
    if ((usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) && (gl.compressed || kind == Kind::Volume))
        return nullptr;
    if ((usage & USAGE_DEPTHSTENCIL) && !gl.depth)
        return nullptr;
    if ((usage & USAGE_RENDERTARGET) && gl.depth)
        return nullptr;
    if (gl.compressed && kind == Kind::Volume)
        return nullptr;
    const bool inMemory = kind == Kind::Volume && pool == POOL_SCRATCH;
    if (inMemory && !fitsInMemory(format, width, height, depth))
    {
        *result = OUTOFMEMORY;
        return nullptr;
    }
    GLint maxSize = 0;
    glGetIntegerv(kind == Kind::Volume ? GL_MAX_3D_TEXTURE_SIZE
                  : kind == Kind::Cube ? GL_MAX_CUBE_MAP_TEXTURE_SIZE
                                       : GL_MAX_TEXTURE_SIZE,
                  &maxSize);
    if (!inMemory &&
        (width > uint32_t(maxSize) || height > uint32_t(maxSize) || (kind == Kind::Volume && depth > uint32_t(maxSize))))
        return nullptr;

    BaseTexture* t = kind == Kind::Texture2D ? static_cast<BaseTexture*>(new Texture)
                     : kind == Kind::Cube    ? static_cast<BaseTexture*>(new CubeTexture)
                                             : static_cast<BaseTexture*>(new VolumeTexture);
    t->m_device = device;
    t->m_kind = kind;
    t->m_width = width;
    t->m_height = height;
    t->m_depth = kind == Kind::Volume ? depth : 1;
    const uint32_t chain = fullChain(width, height, t->m_depth);
    t->m_levels = samples > 1 ? 1 : (levels == 0 ? chain : std::min(levels, chain));
    t->m_usage = usage;
    t->m_format = format;
    t->m_pool = pool;
    t->m_samples = samples > 1 ? samples : 0;
    t->m_target = kind == Kind::Cube ? GL_TEXTURE_CUBE_MAP
                  : kind == Kind::Volume ? GL_TEXTURE_3D
                  : t->m_samples ? GL_TEXTURE_2D_MULTISAMPLE
                                 : GL_TEXTURE_2D;
    t->m_locks.resize(t->faceCount() * t->m_levels);
    t->m_surfaces.assign(t->m_locks.size(), nullptr);
    if (inMemory)
    {
        *result = t->holdInMemory();
        if (failed(*result))
        {
            t->release();
            return nullptr;
        }
        return t;
    }

    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    t->m_name = name;
    glActiveTexture(SCRATCH_UNIT);
    glBindTexture(t->m_target, name);
    setPixelStore();
    if (t->m_samples)
    {
        glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, GLsizei(t->m_samples), gl.internalFormat, GLsizei(width),
                                GLsizei(height), GL_TRUE);
    }
    else
    {
        glTexParameteri(t->m_target, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(t->m_target, GL_TEXTURE_MAX_LEVEL, GLint(t->m_levels - 1));
        glTexParameteriv(t->m_target, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
        for (uint32_t level = 0; level < t->m_levels; ++level)
        {
            const GLsizei w = GLsizei(t->levelWidth(level)), h = GLsizei(t->levelHeight(level));
            for (uint32_t face = 0; face < t->faceCount(); ++face)
            {
                const GLenum target = t->imageTarget(face);
                if (gl.compressed)
                {
                    std::vector<uint8_t> zeros(t->imageBytes(level));
                    glCompressedTexImage2D(target, GLint(level), gl.internalFormat, w, h, 0, GLsizei(zeros.size()),
                                           zeros.data());
                }
                else if (kind == Kind::Volume)
                    glTexImage3D(target, GLint(level), GLint(gl.internalFormat), w, h,
                                 GLsizei(t->levelDepth(level)), 0, gl.format, gl.type, nullptr);
                else
                    glTexImage2D(target, GLint(level), GLint(gl.internalFormat), w, h, 0, gl.format, gl.type,
                                 nullptr);
            }
        }
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        t->release();
        *result = error == GL_OUT_OF_MEMORY ? OUTOFVIDEOMEMORY : INVALIDCALL;
        return nullptr;
    }
    *result = OK;
    return t;
}

Result BaseTexture::holdInMemory()
{
    uint64_t total = 0;
    for (uint32_t level = 0; level < m_levels; ++level)
        total += imageBytes(level);
    if (total > MEMORY_LIMIT)
        return OUTOFMEMORY;
    try
    {
        m_memory.resize(m_levels);
        for (uint32_t level = 0; level < m_levels; ++level)
            m_memory[level].assign(imageBytes(level), 0);
    }
    catch (const std::bad_alloc&)
    {
        return OUTOFMEMORY;
    }
    return OK;
}

BaseTexture::~BaseTexture()
{
    if (m_name)
    {
        GLuint name = m_name;
        glDeleteTextures(1, &name);
    }
}

bool BaseTexture::readImage(uint32_t face, uint32_t level, std::vector<uint8_t>& bytes) const
{
    GlFormat gl;
    if (level >= m_levels || face >= faceCount() || m_samples || !glFormatFor(m_format, &gl))
        return false;
    if (!m_memory.empty())
    {
        bytes = m_memory[level];
        return true;
    }
    bytes.resize(imageBytes(level));
    glActiveTexture(SCRATCH_UNIT);
    glBindTexture(m_target, m_name);
    setPixelStore();
    if (gl.compressed)
        glGetCompressedTexImage(imageTarget(face), GLint(level), bytes.data());
    else
        glGetTexImage(imageTarget(face), GLint(level), gl.format, gl.type, bytes.data());
    return true;
}

bool BaseTexture::writeImage(uint32_t face, uint32_t level, const uint8_t* bytes)
{
    GlFormat gl;
    if (level >= m_levels || face >= faceCount() || m_samples || !glFormatFor(m_format, &gl))
        return false;
    if (!m_memory.empty())
    {
        std::memcpy(m_memory[level].data(), bytes, m_memory[level].size());
        return true;
    }
    glActiveTexture(SCRATCH_UNIT);
    glBindTexture(m_target, m_name);
    setPixelStore();
    const GLsizei w = GLsizei(levelWidth(level)), h = GLsizei(levelHeight(level));
    if (gl.compressed)
        glCompressedTexSubImage2D(imageTarget(face), GLint(level), 0, 0, w, h, gl.internalFormat,
                                  GLsizei(imageBytes(level)), bytes);
    else if (m_kind == Kind::Volume)
        glTexSubImage3D(m_target, GLint(level), 0, 0, 0, w, h, GLsizei(levelDepth(level)), gl.format, gl.type, bytes);
    else
        glTexSubImage2D(imageTarget(face), GLint(level), 0, 0, w, h, gl.format, gl.type, bytes);
    return true;
}

Result BaseTexture::lockImage(uint32_t face, uint32_t level, const Box* box, uint32_t flags, LockedBox* out)
{
    if (!out || level >= m_levels || face >= faceCount() || m_samples)
        return INVALIDCALL;
    Lock& lock = m_locks[face * m_levels + level];
    if (lock.locked)
        return INVALIDCALL;
    const uint32_t w = levelWidth(level), h = levelHeight(level), d = levelDepth(level);
    const bool block = isBlockFormat(m_format);
    if (box)
    {
        if (box->left >= box->right || box->top >= box->bottom || box->right > w || box->bottom > h ||
            (m_kind == Kind::Volume && (box->front >= box->back || box->back > d)))
            return INVALIDCALL;
        if (block && ((box->left | box->top) & 3))
            return INVALIDCALL;
    }
    if (flags & LOCK_DISCARD)
        lock.bytes.assign(imageBytes(level), 0);
    else if (!readImage(face, level, lock.bytes))
        return INVALIDCALL;
    lock.locked = true;
    lock.readOnly = (flags & LOCK_READONLY) != 0;
    const uint32_t pitch = rowPitch(m_format, w);
    const uint32_t slice = pitch * rowCount(m_format, h);
    size_t offset = 0;
    if (box)
    {
        const PixelFormatInfo* info = pixelFormatInfo(m_format);
        const uint32_t row = block ? box->top / 4 : box->top;
        const uint32_t column = block ? box->left / 4 * info->bytesPerBlock : box->left * info->bytesPerPixel;
        offset = size_t(m_kind == Kind::Volume ? box->front : 0) * slice + size_t(row) * pitch + column;
    }
    out->rowPitch = int32_t(pitch);
    out->slicePitch = int32_t(slice);
    out->bits = lock.bytes.data() + offset;
    return OK;
}

Result BaseTexture::unlockImage(uint32_t face, uint32_t level)
{
    if (level >= m_levels || face >= faceCount())
        return INVALIDCALL;
    Lock& lock = m_locks[face * m_levels + level];
    if (!lock.locked)
        return INVALIDCALL;
    lock.locked = false;
    if (!lock.readOnly)
        writeImage(face, level, lock.bytes.data());
    std::vector<uint8_t>().swap(lock.bytes);
    return OK;
}

Result BaseTexture::generateMips()
{
    if (m_levels <= 1)
        return OK;
    const PixelFormatInfo* info = pixelFormatInfo(m_format);
    if (!info || info->depth)
        return INVALIDCALL;
    if (info->floating)
    {
        // GL makes the chain of a float format; a texture in memory has none.
        if (!m_memory.empty())
            return INVALIDCALL;
        glActiveTexture(SCRATCH_UNIT);
        glBindTexture(m_target, m_name);
        glGenerateMipmap(m_target);
        return OK;
    }
    for (uint32_t face = 0; face < faceCount(); ++face)
    {
        std::vector<uint8_t> bytes;
        if (!readImage(face, 0, bytes))
            return INVALIDCALL;
        uint32_t w = levelWidth(0), h = levelHeight(0);
        const uint32_t depth = levelDepth(0);
        std::vector<std::vector<uint32_t>> slices(depth);
        for (uint32_t z = 0; z < depth; ++z)
        {
            slices[z].resize(size_t(w) * h);
            decodeImage(m_format, bytes.data() + z * imageSize(m_format, w, h), rowPitch(m_format, w), w, h,
                        slices[z].data());
        }
        for (uint32_t level = 1; level < m_levels; ++level)
        {
            for (auto& s : slices)
                s = boxFilterHalf(s, w, h);
            // Volume levels also halve their depth: average pairs of slices.
            const uint32_t newDepth = levelDepth(level);
            if (newDepth < slices.size())
            {
                std::vector<std::vector<uint32_t>> halved(newDepth);
                for (uint32_t z = 0; z < newDepth; ++z)
                {
                    const auto& a = slices[std::min<size_t>(2 * z, slices.size() - 1)];
                    const auto& b = slices[std::min<size_t>(2 * z + 1, slices.size() - 1)];
                    halved[z].resize(a.size());
                    for (size_t i = 0; i < a.size(); ++i)
                    {
                        uint32_t v = 0;
                        for (int sh = 0; sh < 32; sh += 8)
                            v |= ((((a[i] >> sh) & 255) + ((b[i] >> sh) & 255) + 1) / 2) << sh;
                        halved[z][i] = v;
                    }
                }
                slices.swap(halved);
            }
            w = levelWidth(level), h = levelHeight(level);
            const size_t sliceBytes = imageSize(m_format, w, h);
            std::vector<uint8_t> out(sliceBytes * slices.size());
            for (size_t z = 0; z < slices.size(); ++z)
                encodeImage(m_format, slices[z].data(), w, h, out.data() + z * sliceBytes, rowPitch(m_format, w));
            writeImage(face, level, out.data());
        }
    }
    return OK;
}

Result BaseTexture::lockImageRect(uint32_t face, uint32_t level, const Rect* rect, uint32_t flags, LockedRect* out)
{
    if (!out)
        return INVALIDCALL;
    Box box{};
    if (rect)
    {
        if (rect->left < 0 || rect->top < 0)
            return INVALIDCALL;
        box = {uint32_t(rect->left), uint32_t(rect->top), uint32_t(rect->right), uint32_t(rect->bottom), 0, 1};
    }
    LockedBox locked{};
    const Result r = lockImage(face, level, rect ? &box : nullptr, flags, &locked);
    out->pitch = locked.rowPitch;
    out->bits = locked.bits;
    return r;
}

Result Texture::lockRect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags)
{
    return lockImageRect(0, level, rect, flags, out);
}

Result Texture::unlockRect(uint32_t level)
{
    return unlockImage(0, level);
}

Result Texture::getSurfaceLevel(uint32_t level, Surface** out)
{
    if (!out || level >= getLevelCount())
        return INVALIDCALL;
    *out = Surface::ofTexture(this, 0, level);
    return OK;
}

Result Texture::getLevelDesc(uint32_t level, SurfaceDesc* out) const
{
    if (!out || level >= getLevelCount())
        return INVALIDCALL;
    *out = {format(), RTYPE_SURFACE, usage(), pool(), samples(), 0, levelWidth(level), levelHeight(level)};
    return OK;
}

Result CubeTexture::lockRect(uint32_t face, uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags)
{
    return lockImageRect(face, level, rect, flags, out);
}

Result CubeTexture::unlockRect(uint32_t face, uint32_t level)
{
    return unlockImage(face, level);
}

Result CubeTexture::getCubeMapSurface(uint32_t face, uint32_t level, Surface** out)
{
    if (!out || face > 5 || level >= getLevelCount())
        return INVALIDCALL;
    *out = Surface::ofTexture(this, face, level);
    return OK;
}

Result CubeTexture::getLevelDesc(uint32_t level, SurfaceDesc* out) const
{
    if (!out || level >= getLevelCount())
        return INVALIDCALL;
    *out = {format(), RTYPE_SURFACE, usage(), pool(), 0, 0, levelWidth(level), levelHeight(level)};
    return OK;
}

Result VolumeTexture::lockBox(uint32_t level, LockedBox* out, const Box* box, uint32_t flags)
{
    return lockImage(0, level, box, flags, out);
}

Result VolumeTexture::unlockBox(uint32_t level)
{
    return unlockImage(0, level);
}

Result VolumeTexture::getLevelDesc(uint32_t level, VolumeDesc* out) const
{
    if (!out || level >= getLevelCount())
        return INVALIDCALL;
    *out = {format(), usage(), pool(), levelWidth(level), levelHeight(level), levelDepth(level)};
    return OK;
}
}
