#pragma once

#include "platform/audio/AudioTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

// A secondary buffer: a ring of PCM bytes that the device's mixer plays from
// a cursor, once or looping, at its own volume and frequency, optionally
// placed in 3D. Writers lock a byte range (which may wrap, giving two parts),
// copy into it and unlock; the mixer never waits for them. Every call is
// safe from any thread.
namespace audio
{
class Mixer;

class Buffer
{
public:
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    const WaveFormat& format() const { return m_format; }
    uint32_t bytes() const { return uint32_t(m_memory->size()); }
    bool is3D() const { return m_is3D; }

    // Hands out `count` bytes from `offset`, wrapping past the end into a
    // second part (null and 0 when there is none). False when `offset` is
    // not inside the buffer or `count` is 0 or larger than the buffer.
    bool lock(uint32_t offset, uint32_t count, void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2);
    // Ends a lock; what was written is from now on what the mixer plays.
    // False when the parts are not those of a lock of this buffer.
    bool unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);

    bool play(bool looping);  // from the current cursor
    bool stop();              // the cursor stays where it is
    uint32_t status() const;  // STATUS_PLAYING, STATUS_LOOPING

    // The play cursor (what is heard now, advancing smoothly between the
    // device's mixing passes) and the write cursor (what the mixer has
    // already taken), both byte offsets in the buffer.
    void getCurrentPosition(uint32_t* play, uint32_t* write) const;
    // Moves both cursors to `offset`, rounded down to a whole frame. False
    // when it is not inside the buffer.
    bool setCurrentPosition(uint32_t offset);

    // Frames taken from the buffer since it was made, a 64-bit count that
    // never wraps: `framesPlayed` as heard now (smooth, like the play
    // cursor), `framesMixed` as taken by the mixer so far.
    uint64_t framesPlayed() const;
    uint64_t framesMixed() const;

    // For a ring that a writer keeps filling ahead of the mixer: the mixer
    // takes frames only below `frames` (counted as `framesMixed` counts
    // them) and plays silence past it, moving on all the same, so a late
    // writer costs a gap rather than old sound, and the mixer never reads
    // what is being written. The default is no limit.
    void setReadLimit(uint64_t frames);

    // Hundredths of a decibel, VOLUME_MIN..VOLUME_MAX; the gain is
    // 10^(volume / 2000), and VOLUME_MIN is silence.
    bool setVolume(int32_t volume);
    int32_t volume() const;
    // Hertz, FREQUENCY_MIN..FREQUENCY_MAX, or FREQUENCY_ORIGINAL for the
    // format's own rate; the mixer resamples.
    bool setFrequency(uint32_t hertz);
    uint32_t frequency() const;

    // 3D placement of a 3D buffer (false on others); deferred settings take
    // effect at `Device::commitDeferredSettings`. The getter returns the
    // latest values set, committed or not.
    bool set3DParameters(const Buffer3DParams& params, Apply apply);
    Buffer3DParams get3DParameters() const;

    // A new buffer over the same bytes, with this one's format, volume,
    // frequency and 3D settings, stopped at cursor 0.
    std::shared_ptr<Buffer> duplicate() const;

private:
    friend class Mixer;
    friend class Device;
    Buffer(std::shared_ptr<Mixer> mixer, const WaveFormat& format, std::shared_ptr<std::vector<uint8_t>> memory,
           bool is3D);

    const std::shared_ptr<Mixer> m_mixer;
    const WaveFormat m_format;
    const std::shared_ptr<std::vector<uint8_t>> m_memory;  // shared with duplicates
    const bool m_is3D;
    const uint32_t m_frames;

    // Guarded by the mixer's mutex.
    bool m_playing = false;
    bool m_looping = false;
    uint32_t m_cursor = 0;       // frame the mixer reads next
    uint32_t m_fraction = 0;     // position between m_cursor and the next frame, in 2^-32
    uint64_t m_mixed = 0;        // frames taken so far
    uint64_t m_readLimit = UINT64_MAX;
    int32_t m_volume = VOLUME_MAX;
    uint32_t m_frequency = FREQUENCY_ORIGINAL;
    Buffer3DParams m_params3D;   // in effect
    Buffer3DParams m_pending3D;  // latest set
    bool m_hasPending3D = false;
    float m_gain[2] = {1.0f, 1.0f};  // per output channel, volume and 3D included

    // Where the last mixing pass started and how far it took the buffer,
    // from which the play cursor is interpolated between passes.
    uint64_t m_passStartMixed = 0;
    uint32_t m_passStartCursor = 0;
    uint32_t m_passAdvance = 0;
};
}
