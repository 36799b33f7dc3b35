#pragma once

#include "sound/SoundSource.h"

#include <string>

namespace media
{
class AudioDecoder;
}

// Any sound file the media layer reads (mp3 and the rest), decoded to 16-bit
// stereo at 44100 Hz, the format the presentation clock is counted in.
class MediaSource : public SoundSource
{
public:
    static constexpr int32_t RATE = 44100;
    static constexpr int32_t CHANNELS = 2;

    // Null, with `error` set, when the media layer finds no sound it can
    // decode. `name` is the file's name, a hint for telling formats apart.
    static std::unique_ptr<MediaSource> load(SoundBytes file, const std::string& name, std::string* error = nullptr);
    ~MediaSource() override;

    // At the end a looping source starts over at once, within the same
    // read; one that does not loop fills the request with silence.
    int32_t read(void* buffer, int32_t length) override;
    int32_t bits() const override { return 16; }
    int32_t channels() const override { return CHANNELS; }
    int32_t rate() const override { return RATE; }
    float duration() const override { return m_duration; }
    int32_t totalBytes() const override;
    std::unique_ptr<SoundSource> clone() const override;

private:
    MediaSource() = default;

    std::unique_ptr<media::AudioDecoder> m_decoder;
    SoundBytes m_file;
    std::string m_name;
    float m_duration = 0.0f;
};
