#pragma once

#include "platform/media/MediaInput.h"

#include <cstdint>
#include <memory>
#include <string>

// Decodes the main audio stream of an input, whatever its format, into
// interleaved signed 16-bit PCM at the rate and channel count asked for.
namespace media
{
class AudioDecoder
{
public:
    // Null, with `error` set, when the input has no audio stream or its
    // codec does not open. `rate` 8000..192000, `channels` 1 or 2.
    static std::unique_ptr<AudioDecoder> open(std::unique_ptr<MediaInput> input, int rate, int channels,
                                              std::string* error = nullptr);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Fills `out` with up to `frames` frames and returns how many it wrote:
    // fewer only at the end of the stream, 0 once it has ended, negative
    // when nothing could be decoded. Damaged packets are skipped.
    int read(int16_t* out, int frames);
    // Continues from `seconds` into the stream. False when the input cannot seek.
    bool seek(double seconds);

    double duration() const;  // seconds; 0 when not known
    int rate() const { return m_rate; }
    int channels() const { return m_channels; }

private:
    struct Impl;
    AudioDecoder(std::unique_ptr<Impl> impl, int rate, int channels);
    std::unique_ptr<Impl> m_impl;
    int m_rate;
    int m_channels;
};
}
