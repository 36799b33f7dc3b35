#pragma once

#include "foundation/File.h"
#include "foundation/RefCountBase.h"

#include <cstdint>
#include <memory>
#include <string>

class Image;

// Decoders refuse pictures beyond these: no device texture is larger, and
// they bound the memory that a damaged header can ask for.
constexpr int32_t MAX_IMAGE_SIDE = 16384;
constexpr int64_t MAX_IMAGE_PIXELS = int64_t(8192) * 8192;

// A file's bytes, loaded once per name and shared. The bytes are kept in
// 32-bit words so that an `Image` can hold its pixels in the same storage;
// a raw file's buffer is its size rounded up to a multiple of 4 bytes.
// The object stays in the shared image list until its last holder releases
// it; the destructor takes it out.
class RawImage : public RefCountBase
{
public:
    explicit RawImage(const char* name);
    ~RawImage() override;

    // Null for a raw file, the object itself for an `Image`.
    virtual Image* asImage() { return nullptr; }

    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(data.get()); }

    std::unique_ptr<uint32_t[]> data;
    // Byte count of `data` in use (the file's size for a raw file).
    uint32_t size = 0;
    // The name it was loaded by: the key of the shared list.
    std::string name;
};

// Decoded pixels: `width` × `height` words of alpha in the top byte, then
// red, green and blue, row after row.
class Image : public RawImage
{
public:
    Image(const char* name, int32_t width, int32_t height);

    Image* asImage() override { return this; }

    uint32_t* pixels() { return data.get(); }
    const uint32_t* pixels() const { return data.get(); }
    uint32_t* row(int32_t y) { return data.get() + static_cast<size_t>(y) * static_cast<size_t>(width); }

    int32_t width;
    int32_t height;
    // Decoded in spite of damage (a file cut short, corrupt data): the
    // pixels are those that decoded.
    bool damaged = false;
};

// The shared list: the first entry whose name equals `name` without regard
// to ASCII case, or null. The list holds no reference of its own.
RawImage* findImage(const char* name);
// Entries in the list, in load order (for diagnostics and tests).
size_t sharedImageCount();
// Files that could not be used (a picture that does not decode, a ".dds"
// file the texture loader refuses, a picture that is missing) have been
// reported: their names are kept for the run, beside the shared list, so
// that no further use reads or reports them again. Names compare as an
// archive looks them up: '/' and '\' alike, without regard to ASCII case.
void rememberFailedImage(const char* name);
bool imageFailed(const char* name);
// Pictures that decoded in spite of damage have had their damage reported:
// their names are kept for the run in the same way, so that a further
// decode (the shared list keeps no picture that nothing holds) says nothing.
void rememberDamagedImage(const char* name);
bool imageDamaged(const char* name);
// Forgets the failed and the damaged pictures: a new run (or a fuzz input)
// reads and reports every file afresh.
void forgetFailedImages();

// A BMP, JPEG or PCX image by the last three characters of its name, decoded
// through a clone of `file`; shared by name. `bottomUp` stores the picture's
// bottom row first. The caller owns one reference to the result. A picture
// that does not decode is reported once: it gives null without a report
// from then on. A picture that decodes with damage is reported once in the
// run too, by whichever use decodes it first.
Image* loadImage(const char* name, File& file, bool bottomUp);
// Any file's bytes unchanged, shared by name (an `Image` of the name too).
RawImage* loadRawFile(const char* name, File& file);

// The readers behind `loadImage`; they open `name` on `file` and return a
// new, unshared image or null after at most one report. Without
// `reportDamage` the damage of a picture that decodes all the same
// (`Image::damaged`) goes to the log only.
Image* loadBMP(const char* name, File& file, bool bottomUp);
Image* loadJPEG(const char* name, File& file, bool bottomUp, bool reportDamage = true);
Image* loadPCX(const char* name, File& file, bool bottomUp);

// Whether `name` ends in `extension`, compared without regard to ASCII case.
bool hasExtension(const char* name, const char* extension);
