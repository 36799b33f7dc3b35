#pragma once

#include "sound/SoundSource.h"

#include <string>

struct OggVorbis_File;

// An Ogg Vorbis file decoded with vorbisfile from its bytes in memory.
class VorbisSource : public SoundSource
{
public:
    // Null, with `error` set, when vorbisfile refuses the bytes or the stream
    // is not mono or stereo at 100 to 200000 Hz.
    static std::unique_ptr<VorbisSource> load(SoundBytes file, std::string* error = nullptr);
    ~VorbisSource() override;

    // Decodes up to `length` bytes. At the end a source that does not loop
    // fills the whole request with silence; a looping one starts over from
    // the first sample.
    int32_t read(void* buffer, int32_t length) override;
    int32_t bits() const override { return 16; }
    int32_t channels() const override { return m_channels; }
    int32_t rate() const override { return m_rate; }
    float duration() const override;
    int32_t totalBytes() const override;
    std::unique_ptr<SoundSource> clone() const override;

    // The memory stream vorbisfile reads through.
    struct Stream
    {
        SoundBytes data;
        int64_t position = 0;
    };

private:
    VorbisSource() = default;

    std::unique_ptr<OggVorbis_File> m_decoder;
    Stream m_stream;
    int m_bitstream = 0;
    int32_t m_rate = 0;
    int32_t m_channels = 0;
};
