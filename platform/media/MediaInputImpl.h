#pragma once

#include "platform/media/MediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// The FFmpeg objects behind a `MediaInput`: the I/O context over the
// caller's callbacks and the opened format context. Only the decoders of
// this folder include this header.
namespace media
{
struct MediaInput::Impl
{
    ~Impl();
    // Opens the container on the I/O context from its first byte.
    bool openFormat(std::string* error);
    // Closes the container and opens it again from the start, so that
    // decoding repeats exactly what it gave the first time.
    bool reopen(std::string* error);

    InputCallbacks callbacks;
    std::string name;
    int64_t position = 0;  // where the next read starts, for relative seeks
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
};

// Opens the decoder of the input's best stream of `type` (audio or video)
// and discards the other streams; decoding runs on the caller's thread
// alone, and pictures of more than `maxPixels` (0: any) are refused. Null,
// with `error` set, when there is no such stream or its decoder does not open.
AVCodecContext* openStreamDecoder(AVFormatContext* format, AVMediaType type, int64_t maxPixels, int* streamIndex,
                                  std::string* error);
// Reads the next packet of the input and sends it to `codec` when it
// belongs to the stream (a refused one counts in `errorsInARow`): true. At
// the end of the input the decoder is sent its flush instead: false.
bool feedDecoder(AVFormatContext* format, AVCodecContext* codec, AVPacket* packet, int streamIndex,
                 int& errorsInARow);

// FFmpeg's text for an error code.
std::string errorText(int code);
// Silences FFmpeg's own messages (once, for the whole process): what fails
// is said by the callers, a damaged file would fill the terminal.
void quietLogging();

inline void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}
}
