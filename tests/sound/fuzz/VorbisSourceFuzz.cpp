#include "sound/VorbisSource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes arbitrary bytes as Ogg Vorbis, once through and looping past
// its end, from the source and from a clone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    std::unique_ptr<VorbisSource> source = VorbisSource::load(bytes);
    if (!source)
        return 0;
    source->duration();
    source->totalBytes();
    std::vector<uint8_t> block(4096);
    for (int i = 0; i < 64; ++i)
        source->read(block.data(), int32_t(block.size()));
    std::unique_ptr<SoundSource> copy = source->clone();
    if (copy)
    {
        copy->setLoop(true);
        for (int i = 0; i < 64; ++i)
            copy->read(block.data(), int32_t(block.size()));
    }
    return 0;
}
