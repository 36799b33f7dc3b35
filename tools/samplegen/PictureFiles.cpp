/*
 * Encodes painted pictures into complete file images held in strings. jpeg() converts the float
 * colours to packed RGB bytes and feeds them row by row to libjpeg, whose fatal errors come back
 * by longjmp and leave as a C++ exception. bmp() writes headers, palette and padded rows itself
 * through the little-endian helpers. Both clip colour components to the range 0 to 1 in byteOf().
 */
#include "PictureFiles.h"

#include "LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace
{
using LittleEndian::put16;
using LittleEndian::put32;

uint8_t byteOf(float v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

struct JpegErrors
{
    // Has to stay the first member: jpegFailed() casts the jpeg_error_mgr pointer it gets from the
    // library back to JpegErrors.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect error_exit to return, and its default handler ends the process. The
// message is formatted before the jump, because the branch it lands in destroys cinfo.
[[noreturn]] void jpegFailed(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    cinfo->err->format_message(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

}

std::string PictureFiles::jpeg(const Picture& picture, int quality)
{
    std::vector<uint8_t> rows(static_cast<size_t>(picture.width()) * picture.height() * 3);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
        {
            const Colour& c = picture.at(x, y);
            uint8_t* p = &rows[(static_cast<size_t>(y) * picture.width() + x) * 3];
            p[0] = byteOf(c.r);
            p[1] = byteOf(c.g);
            p[2] = byteOf(c.b);
        }

    jpeg_compress_struct cinfo{};
    JpegErrors errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jpegFailed;
    // Set before jpeg_create_compress, so that a failure there already has a valid place to jump
    // to; cinfo starts zeroed, which lets jpeg_destroy_compress run even then.
    if (setjmp(errors.jump))
    {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        throw std::runtime_error(std::string("JPEG encoder: ") + errors.message);
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width());
    cinfo.image_height = static_cast<JDIMENSION>(picture.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = &rows[static_cast<size_t>(cinfo.next_scanline) * picture.width() * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer pointer and size are final only after jpeg_finish_compress. The string takes a
    // copy, since the library allocated the buffer and leaves it to the caller to free.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

std::string PictureFiles::bmp(const IndexedPicture& picture)
{
    // Rounds up to a multiple of 4: width 5 gives 8, width 8 stays 8.
    const uint32_t rowBytes = (static_cast<uint32_t>(picture.width) + 3) & ~3u;
    const uint32_t dataOffset = 14 + 40 + 256 * 4;
    const uint32_t dataSize = rowBytes * static_cast<uint32_t>(picture.height);
    std::string out;
    out += "BM";
    put32(out, dataOffset + dataSize);
    put32(out, 0);
    put32(out, dataOffset);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(picture.width));
    put32(out, static_cast<uint32_t>(picture.height)); // positive: bottom row first
    put16(out, 1);                                      // planes
    put16(out, 8);                                      // bits per pixel
    put32(out, 0);                                      // no compression
    put32(out, dataSize);
    put32(out, 2835); // 72 dots per inch
    put32(out, 2835);
    put32(out, 256); // colours used
    put32(out, 0);
    for (const Colour& c : picture.palette)
    {
        // Palette entries are stored blue first, with an unused fourth byte.
        out.push_back(static_cast<char>(byteOf(c.b)));
        out.push_back(static_cast<char>(byteOf(c.g)));
        out.push_back(static_cast<char>(byteOf(c.r)));
        out.push_back('\0');
    }
    for (int y = picture.height - 1; y >= 0; --y)
    {
        out.append(reinterpret_cast<const char*>(&picture.index[static_cast<size_t>(y) * picture.width]),
                   static_cast<size_t>(picture.width));
        out.append(rowBytes - static_cast<uint32_t>(picture.width), '\0');
    }
    return out;
}
