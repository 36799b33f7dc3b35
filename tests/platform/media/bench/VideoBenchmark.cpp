#include "TestSupport.h"
#include "platform/media/VideoDecoder.h"
#include "support/VideoTestFiles.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

// Decoding a 640 × 480 MPEG-4 video into BGRA pictures, as a video texture's
// thread does. Real time is 25 pictures a second: the rate reported here
// divided by 25 is how many times faster than real time decoding runs.

namespace
{
// A moving pattern, so the encoder has work and the decoder too.
uint32_t pattern(int k, int x, int y)
{
    const uint32_t r = uint32_t(x + 3 * k) & 255, g = uint32_t(y * 2 + k) & 255, b = uint32_t((x ^ y) + 5 * k) & 255;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

void decodeMpeg4(benchmark::State& state)
{
    TempDir dir;
    const std::string path = dir / "clip.avi";
    constexpr int kFrames = 100;
    std::string error;
    if (!testfiles::video(path, "mpeg4", 640, 480, 25, kFrames, pattern, &error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    std::ifstream in(path, std::ios::binary);
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                               std::istreambuf_iterator<char>());
    int64_t pictures = 0;
    for (auto _ : state)
    {
        auto input = media::MediaInput::open(media::memoryInput(bytes), "clip.avi");
        auto decoder = media::VideoDecoder::open(std::move(input));
        media::VideoFrame frame;
        while (decoder->read(frame))
            ++pictures;
        benchmark::DoNotOptimize(frame.bgra.data());
    }
    state.counters["pictures/s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
    state.counters["x real time"] = benchmark::Counter(double(pictures) / 25.0, benchmark::Counter::kIsRate);
}
BENCHMARK(decodeMpeg4)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
