#pragma once

#include "platform/media/MediaInput.h"

extern "C" {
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
