#pragma once

#include "platform/media/AudioDecoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Records an AVI file: pictures of BGRA bytes encoded by one of FFmpeg's
// video encoders, and optionally a soundtrack of 16-bit PCM, either pulled
// from an audio decoder in step with the pictures (after picture k the
// sound runs to (k + 1) ÷ frames per second, so it is as long as the video
// and no longer) or handed in by the caller as it is made.
namespace media
{
class AviWriter
{
public:
    // Every encoder that may record an AVI file on this machine, by name in
    // byte order, whatever the size: FFmpeg's own video encoders that the AVI
    // muxer accepts and the software encoders of the outside libraries
    // FFmpeg was built with. A compressor's number is its place in this list
    // (from 1), so a number names the same encoder at every size. Hardware
    // encoders are not offered: they need a device that may not be there,
    // and opening them to find out can claim the graphics card.
    static const std::vector<std::string>& installedEncoders();
    // Those of `installedEncoders` that record an AVI of width × height, in
    // the same order.
    static std::vector<std::string> encoders(int width, int height);
    // Whether `encoder` (one of `installedEncoders`) records pictures of
    // width × height: it opens at that size and encodes a picture of it, or
    // of a smaller size of the same remainders modulo 64 (an outside
    // library's encoder is tried on that alone where it takes it, as
    // opening it at large sizes is slow). False, with `why` set to the
    // encoder's own reason where it gives one, when it does not.
    static bool records(const std::string& encoder, int width, int height, std::string* why = nullptr);

    // Starts the file at `path` (replacing any file there) for pictures of
    // width × height at `framesPerSecond`, encoded by `encoder` (one of
    // `installedEncoders` that `records` the size), with the sound of
    // `audio` when it is given, read from its current position. Null, with
    // `error` set, when anything fails.
    static std::unique_ptr<AviWriter> open(const std::string& path, int width, int height, int framesPerSecond,
                                           const std::string& encoder, std::unique_ptr<AudioDecoder> audio = nullptr,
                                           std::string* error = nullptr);

    // What kept `openWithSound` from starting the file.
    enum class Failure
    {
        None,
        Encoder,  // the encoder does not open at that size or rate
        Output,   // the file cannot be created or written
        Other,
    };
    // The same with a soundtrack of `soundChannels` channels at `soundRate`
    // handed in by `writeSound` (none when `soundRate` is 0). The reason of a failure is the encoder's
    // own text where it gives one ("MPEG-1/2 does not support 1/1 fps"),
    // else FFmpeg's text for the error.
    static std::unique_ptr<AviWriter> openWithSound(const std::string& path, int width, int height,
                                                    int framesPerSecond, const std::string& encoder, int soundRate,
                                                    int soundChannels, std::string* error = nullptr,
                                                    Failure* failure = nullptr);
    // Without `finish` the file is closed as it stands: not a complete AVI.
    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Appends one picture: `height` rows of `width` BGRA pixels, top row
    // first, `stride` bytes apart. A picture of another size is scaled to
    // the file's. The picture is copied; it is encoded and written on the
    // writer's own thread while the caller goes on (the caller waits only
    // when two pictures are still waiting). False, with `error` set, once
    // encoding or writing has failed (noticed a picture or two late); every
    // later call then fails too.
    bool writeFrame(const uint8_t* bgra, int width, int height, int stride, std::string* error = nullptr);
    // The same for a picture of rows `width` × 4 bytes apart, taken over
    // without a copy: `bgra` is left holding a buffer to reuse (of any size).
    bool writeFrame(std::vector<uint8_t>& bgra, int width, int height, std::string* error = nullptr);
    // Appends `frames` interleaved frames to the soundtrack of a writer made
    // by `openWithSound`; they follow the sound handed in before, whatever
    // pictures came between. The file interleaves pictures and sound by
    // time, so pictures are held until the sound of their time has come:
    // hand sound in as the pictures go (a frame's worth each). False, with
    // `error` set, once writing has failed.
    bool writeSound(const int16_t* samples, int frames, std::string* error = nullptr);
    // The file is to carry no soundtrack after all (nothing was ever to be
    // heard): `finish` rewrites it with the video stream alone, through a
    // file of its own beside it; where that cannot be done the file keeps
    // its empty soundtrack.
    void dropSound();
    // Encodes what is waiting, drains the encoders and writes the index.
    // False, with `error` set, when anything could not be written. The
    // writer takes no more frames.
    bool finish(std::string* error = nullptr);

    // Pictures taken by `writeFrame`.
    int64_t framesWritten() const;
    // Sample frames of sound written, once every picture taken is written.
    int64_t soundWritten() const;
    const std::string& encoderName() const { return m_encoder; }

private:
    struct Impl;
    static std::unique_ptr<AviWriter> create(const std::string& path, int width, int height, int framesPerSecond,
                                             const std::string& encoder, std::unique_ptr<AudioDecoder> audio,
                                             int soundRate, int soundChannels, std::string* error, Failure* failure);
    explicit AviWriter(std::unique_ptr<Impl> impl, std::string encoder);
    // Queues a picture of width × height whose pixels `fill` puts into the
    // buffer it is given.
    template <class Fill>
    bool queuePicture(int width, int height, std::string* error, Fill fill);
    std::unique_ptr<Impl> m_impl;
    std::string m_encoder;
};
}
