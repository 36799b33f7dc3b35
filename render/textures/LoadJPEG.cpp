#include "render/textures/Image.h"

#include "foundation/Log.h"
#include "foundation/Report.h"
#include "foundation/String.h"

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

// JPEG decoding through the IJG library. The library reports fatal errors
// through a handler that must not return; ours jumps back with longjmp to
// the step that called into the library. Every step that can jump keeps
// only trivially destructible locals, so no C++ destructor is skipped, and
// everything that owns memory lives outside those steps.

namespace
{
constexpr size_t INPUT_BUFFER_SIZE = 4096;
// A progressive file of a few kilobytes could otherwise ask for thousands of
// passes over a large picture; real files use about ten.
constexpr int MAX_SCANS = 100;
// The library's own working memory (a progressive picture keeps all its
// coefficients) beyond which it refuses to decode.
constexpr long MAX_DECODER_MEMORY = 1024l * 1024 * 1024;

// Reads the compressed data from a `File` in blocks.
struct FileSource
{
    jpeg_source_mgr pub;
    File* file;
    JOCTET* buffer;
    bool startOfFile;
};

struct ErrorHandler
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    // The report to give once the decode has been abandoned.
    char message[JMSG_LENGTH_MAX + 16];
    // The first warning (a truncated file, corrupt data), empty when there was none.
    char warning[JMSG_LENGTH_MAX];
};

void initSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<FileSource*>(cinfo->src)->startOfFile = true;
}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    size_t count = src->file->read(src->buffer, INPUT_BUFFER_SIZE);
    if (count == 0)
    {
        if (src->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A truncated file ends as if its end-of-image marker had come.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        count = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = count;
    src->startOfFile = false;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (count > static_cast<long>(src->pub.bytes_in_buffer))
    {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr)
{
}

[[noreturn]] void abandon(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ErrorHandler*>(cinfo->err)->jump, 1);
}

[[noreturn]] void fatalError(j_common_ptr cinfo)
{
    auto* handler = reinterpret_cast<ErrorHandler*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::snprintf(handler->message, sizeof handler->message, "JPEG: %s\n", text);
    abandon(cinfo);
}

// Warnings (a truncated file, corrupt data) go to the log; the first is kept
// for the one report the user gets once the picture has been decoded.
void outputMessage(j_common_ptr cinfo)
{
    auto* handler = reinterpret_cast<ErrorHandler*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    logStream << "JPEG warning: " << text << '\n';
    if (!handler->warning[0])
        std::snprintf(handler->warning, sizeof handler->warning, "%s", text);
}

void limitScans(j_common_ptr cinfo)
{
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > MAX_SCANS)
    {
        auto* handler = reinterpret_cast<ErrorHandler*>(cinfo->err);
        std::snprintf(handler->message, sizeof handler->message, "JPEG: Too many scans (more than %d)\n", MAX_SCANS);
        abandon(cinfo);
    }
}

// One decompressor with its source and error handler; destroyed with the object.
class JpegDecoder
{
public:
    explicit JpegDecoder(File& file)
    {
        cinfo.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = fatalError;
        errors.pub.output_message = outputMessage;
        errors.message[0] = '\0';
        errors.warning[0] = '\0';
        progress.progress_monitor = limitScans;
        source.file = &file;
    }
    ~JpegDecoder()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // The steps that call into the library each set the jump target in a
    // frame of their own (never inlined into the caller, whose locals own
    // memory) and return false when the library gave up.

    // Reads the header and starts decompression; false on a fatal error or
    // a picture too large to decode.
    [[gnu::noinline]] bool start()
    {
        if (setjmp(errors.jump))
            return false;
        jpeg_create_decompress(&cinfo);
        created = true;
        cinfo.mem->max_memory_to_use = MAX_DECODER_MEMORY;
        cinfo.progress = &progress;
        source.buffer = static_cast<JOCTET*>(
            (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, INPUT_BUFFER_SIZE));
        source.pub.init_source = initSource;
        source.pub.fill_input_buffer = fillInputBuffer;
        source.pub.skip_input_data = skipInputData;
        source.pub.resync_to_restart = jpeg_resync_to_restart;
        source.pub.term_source = termSource;
        source.pub.bytes_in_buffer = 0;
        source.pub.next_input_byte = nullptr;
        cinfo.src = &source.pub;
        jpeg_read_header(&cinfo, TRUE);
        if (cinfo.image_width > MAX_IMAGE_SIDE || cinfo.image_height > MAX_IMAGE_SIDE ||
            static_cast<int64_t>(cinfo.image_width) * cinfo.image_height > MAX_IMAGE_PIXELS)
        {
            std::snprintf(errors.message, sizeof errors.message, "JPEG: Image too large: %u x %u\n",
                          cinfo.image_width, cinfo.image_height);
            return false;
        }
        jpeg_start_decompress(&cinfo);
        return true;
    }

    // Decodes the next scanline into `row`.
    [[gnu::noinline]] bool readRow(JSAMPROW row)
    {
        if (setjmp(errors.jump))
            return false;
        jpeg_read_scanlines(&cinfo, &row, 1);
        return true;
    }

    [[gnu::noinline]] bool finish()
    {
        if (setjmp(errors.jump))
            return false;
        jpeg_finish_decompress(&cinfo);
        return true;
    }

    // The fatal error's report, empty when there was none.
    const char* message() const { return errors.message; }
    // The first warning, empty when there was none.
    const char* warning() const { return errors.warning; }

    jpeg_decompress_struct cinfo{};

private:
    ErrorHandler errors{};
    FileSource source{};
    jpeg_progress_mgr progress{};
    bool created = false;
};

// Reports `message` with the picture's name on the line after it.
Image* fail(const char* name, std::string message)
{
    if (message.empty() || message.back() != '\n')
        message += '\n';
    reportError(REPORT_LOAD, (message + '"' + (name ? name : "") + "\"\n").c_str());
    return nullptr;
}

Image* fail(const char* name, const JpegDecoder& decoder)
{
    if (*decoder.message())
        return fail(name, decoder.message());
    return nullptr;
}

struct Closer
{
    File& file;
    ~Closer() { file.close(); }
};
}

Image* loadJPEG(const char* name, File& file, bool bottomUp, bool reportDamage)
{
    if (!file.open(name))
        return nullptr;
    Closer closer{file};
    JpegDecoder decoder(file);
    if (!decoder.start())
        return fail(name, decoder);

    const jpeg_decompress_struct& info = decoder.cinfo;
    const int components = info.output_components;
    if (info.out_color_space == JCS_GRAYSCALE && components != 1)
        return fail(name, formatStatic("Wrong grayscale JPEG color depth: %d bit", components * 8));
    if (info.out_color_space != JCS_GRAYSCALE && components != 3)
        return fail(name, formatStatic("Wrong non-grayscale JPEG color depth: %d bit", components * 8));

    const int32_t width = static_cast<int32_t>(info.output_width);
    const int32_t height = static_cast<int32_t>(info.output_height);
    auto image = std::make_unique<Image>(name, width, height);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * components);
    for (int32_t i = 0; i < height; ++i)
    {
        if (!decoder.readRow(row.data()))
            return fail(name, decoder);
        uint32_t* out = image->row(bottomUp ? height - 1 - i : i);
        if (components == 1)
        {
            for (int32_t x = 0; x < width; ++x)
                out[x] = 0xFF000000u | row[x] * 0x010101u;
        }
        else
        {
            const JSAMPLE* rgb = row.data();
            for (int32_t x = 0; x < width; ++x, rgb += 3)
                out[x] = 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
        }
    }
    if (!decoder.finish())
        return fail(name, decoder);
    // A damaged picture is still shown as far as it decoded, but the user
    // learns which file it was (the warnings are in the log already).
    image->damaged = *decoder.warning() != '\0';
    if (image->damaged && reportDamage)
        reportError(REPORT_LOAD, formatStatic("Damaged JPEG file \"%s\": %s\n", name, decoder.warning()));
    return image.release();
}
