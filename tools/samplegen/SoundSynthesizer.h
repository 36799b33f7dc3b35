#pragma once

#include <cstdint>
#include <vector>

// Synthesises the sample's sounds: the tune and the crystal's chime.
class SoundSynthesizer
{
public:
    static constexpr int TUNE_RATE = 44100;
    static constexpr int TUNE_CHANNELS = 2;
    static constexpr double TUNE_SECONDS = 36.0;
    // 150 beats a minute: a beat every 0.4 s, so every beat falls on a frame
    // of a recording at 5 frames a second.
    static constexpr double BEAT_SECONDS = 0.4;

    static constexpr int CHIME_RATE = 22050;
    static constexpr double CHIME_SECONDS = 2.0;

    // The tune: 22 bars of four beats (intro, groove, break, groove with a
    // lead, a final chord) and a short fade, as interleaved 16-bit stereo at
    // 44.1 kHz, exactly TUNE_SECONDS long.
    static std::vector<int16_t> tune();
    // A shimmering tone that loops without a seam: 16-bit mono at 22.05 kHz,
    // every partial and every tremolo completing whole cycles in CHIME_SECONDS.
    static std::vector<int16_t> chime();
};
