#pragma once

#include "sound/SoundSource.h"

#include <string>

// A RIFF WAVE file of PCM samples, held in memory and passed on as stored.
// Its chunks are found by their tags, in any order, with others skipped.
class WavSource : public SoundSource
{
public:
    // Format as in the file's "fmt " chunk.
    struct Format
    {
        uint16_t formatTag = 0;
        uint16_t channels = 0;
        uint32_t samplesPerSec = 0;
        uint32_t avgBytesPerSec = 0;
        uint16_t blockAlign = 0;
        uint16_t bitsPerSample = 0;
    };

    // Null, with `error` set, when the bytes are not a WAV file of 8- or
    // 16-bit PCM in one or two channels at 100 to 200000 Hz with sound in it.
    // A file that is cut short or damaged around its sound plays what it
    // holds, and `damage` says what is wrong with it.
    static std::unique_ptr<WavSource> load(SoundBytes file, std::string* error = nullptr);

    // A looping source goes on from its start when its data runs out, so it
    // always fills the whole request; one that does not loop returns what is
    // left, then 0.
    int32_t read(void* buffer, int32_t length) override;
    int32_t bits() const override { return format.bitsPerSample; }
    int32_t channels() const override { return format.channels; }
    int32_t rate() const override { return int32_t(format.samplesPerSec); }
    float duration() const override;
    int32_t totalBytes() const override { return size; }
    std::unique_ptr<SoundSource> clone() const override;

    int32_t size = 0;     // bytes of sample data, whole frames
    const uint8_t* data = nullptr;
    Format format;
    std::string damage;   // what is wrong with a file that plays all the same; empty for a sound file

private:
    SoundBytes m_file;  // owns `data`
};
