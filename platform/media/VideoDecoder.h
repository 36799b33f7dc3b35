#pragma once

#include "platform/media/MediaInput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Decodes the main video stream of an input, whatever its format, into
// pictures of BGRA bytes (blue, green, red, alpha; alpha 255), top row
// first, at the stream's size. Pictures are numbered by their time: the
// number of a picture is its start time × the stream's frame rate, rounded,
// counted from the start of the stream.
namespace media
{
struct VideoFrame
{
    int64_t number = -1;
    // width × height × 4 bytes of picture, followed by a few bytes of
    // padding that mean nothing (the converter may write whole blocks).
    std::vector<uint8_t> bgra;
};

class VideoDecoder
{
public:
    // Larger pictures are refused: they would take memory out of all
    // proportion to what a texture can show.
    static constexpr int64_t kMaxPixels = int64_t(4096) * 4096;

    // Null, with `error` set, when the input has no video stream, its codec
    // does not open or its size is out of range.
    static std::unique_ptr<VideoDecoder> open(std::unique_ptr<MediaInput> input, std::string* error = nullptr);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Frames per second of the stream (25 when it does not say).
    double frameRate() const { return m_frameRate; }
    // The number of frames the container declares; 0 when it does not.
    int64_t frameCount() const { return m_frameCount; }

    // Decodes the next picture into `frame`. Numbers rise from picture to
    // picture. False at the end of the stream; damaged packets are skipped.
    bool read(VideoFrame& frame);
    // Makes the next `read` give the picture shown at frame `number`: the
    // last one that starts at or before it (the first of the stream when
    // none does), then those after it. False when the input cannot go back;
    // the decoder then has ended.
    bool seek(int64_t number);

private:
    struct Impl;
    explicit VideoDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
    int m_width = 0;
    int m_height = 0;
    double m_frameRate = 25.0;
    int64_t m_frameCount = 0;
};
}
