#include "platform/media/AudioDecoder.h"
#include "sound/MediaSource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes arbitrary bytes through the media layer as the project's music
// would be, looping past the end, then seeks a decoder of its own into the
// sound and reads on from there. The first byte picks the name the file
// goes by, which steers the format guess, and the time sought.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const names[] = {"tune.mp3", "tune.ogg", "tune.wav", "tune"};
    const char* name = names[data[0] % 4];
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data + 1, data + size);
    std::unique_ptr<MediaSource> source = MediaSource::load(bytes, name);
    if (!source)
        return 0;
    source->setLoop(true);
    std::vector<uint8_t> block(16384);
    for (int i = 0; i < 6; ++i)
        source->read(block.data(), int32_t(block.size()));

    auto decoder = media::AudioDecoder::open(media::MediaInput::open(media::memoryInput(bytes), name), 44100, 2);
    if (decoder && decoder->seek((data[0] >> 2) * 0.0371))
    {
        std::vector<int16_t> frames(4096 * 2);
        for (int i = 0; i < 4 && decoder->read(frames.data(), 4096) > 0; ++i)
        {
        }
    }
    return 0;
}
