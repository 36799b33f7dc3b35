#pragma once

#include "platform/media/VideoDecoder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Video files made by the tests themselves through the media layer's AVI
// writer, and what such files hold as libavformat reads them.
namespace testfiles
{
// Colour of pixel (x, y), top row first, of picture k: 0xAARRGGBB.
using Painter = std::function<uint32_t(int k, int x, int y)>;

// Writes an AVI of `frames` pictures of width × height at `fps` through
// `encoder`; false (with `error` set) when anything fails.
bool video(const std::string& path, const std::string& encoder, int width, int height, int fps, int frames,
           const Painter& paint, std::string* error = nullptr);

// A NUT file of MJPEG pictures of width × height grey 5k at 25 frames a
// second, shown at the given frame numbers k only (numbers between them
// have no picture of their own); false when writing fails.
bool videoWithGaps(const std::string& path, int width, int height, const std::vector<int>& numbers);

// Grey 0xFF000000 | v·0x010101.
inline uint32_t grey(int v)
{
    return 0xFF000000u | uint32_t(v) * 0x010101u;
}

// What an AVI file holds, read with libavformat and libavcodec directly.
struct AviFacts
{
    bool opened = false;
    std::string videoCodec;  // the codec's name, "" without video
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    int64_t videoPackets = 0;
    int audioRate = 0;
    int audioChannels = 0;
    std::string audioCodec;
    std::vector<int16_t> audio;  // every sample, interleaved
};
AviFacts probeAvi(const std::string& path);

// Every picture of a video file, decoded through the media layer.
std::vector<media::VideoFrame> decodePictures(const std::string& path, int* width = nullptr, int* height = nullptr);

// Pixel (x, y) of a picture of the given width, as 0xAARRGGBB.
uint32_t pixelAt(const media::VideoFrame& frame, int width, int x, int y);

// Largest difference of the red, green and blue channels.
int colourDistance(uint32_t a, uint32_t b);
}
