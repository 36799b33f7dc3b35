#include "platform/media/VideoDecoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Decodes arbitrary bytes as a video texture's file would be: the first
// pictures, a seek back into them, a seek far ahead, and the rest up to a
// bound. The first byte picks the name the file goes by, which steers the
// format guess.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const names[] = {"clip.avi", "clip.mp4", "clip.mpg", "clip"};
    const char* name = names[data[0] % 4];
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data + 1, data + size);
    auto input = media::MediaInput::open(media::memoryInput(bytes), name);
    if (!input)
        return 0;
    auto decoder = media::VideoDecoder::open(std::move(input));
    if (!decoder)
        return 0;
    media::VideoFrame frame;
    for (int i = 0; i < 8 && decoder->read(frame); ++i)
    {
    }
    if (decoder->seek(2))
        decoder->read(frame);
    if (decoder->seek(1000))
        decoder->read(frame);
    if (decoder->seek(0))
        for (int i = 0; i < 64 && decoder->read(frame); ++i)
        {
        }
    return 0;
}
