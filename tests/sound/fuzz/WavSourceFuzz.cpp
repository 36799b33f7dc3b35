#include "sound/WavSource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Parses arbitrary bytes as a WAV file and reads the sound, once through
// and looping past its end, from the source and from a clone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    std::unique_ptr<WavSource> source = WavSource::load(bytes);
    if (!source)
        return 0;
    source->duration();
    std::vector<uint8_t> block(4096);
    for (int i = 0; i < 8 && source->read(block.data(), int32_t(block.size())) > 0; ++i)
    {
    }
    std::unique_ptr<SoundSource> copy = source->clone();
    copy->setLoop(true);
    for (int i = 0; i < 8; ++i)
        copy->read(block.data(), 4093);
    return 0;
}
