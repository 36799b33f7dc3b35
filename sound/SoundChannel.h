#pragma once

#include "foundation/Vector.h"
#include "sound/SoundSource.h"

#include <atomic>
#include <cstdint>
#include <memory>

// One playing sound, or a clock where there is none. Positions are in
// seconds of 16-bit stereo sound at 44100 Hz (176400 bytes a second)
// whatever the sound's own format: presentations were timed against that.
class SoundChannel
{
public:
    static constexpr double BYTES_PER_SECOND = 176400.0;

    virtual ~SoundChannel() = default;

    // A new channel of the same sound that plays on its own, owned by the
    // caller; null where the channel cannot be copied.
    virtual std::unique_ptr<SoundChannel> clone() { return nullptr; }
    virtual bool play(bool loop) = 0;
    virtual bool setLoop(bool loop) = 0;
    // Hertz; 0 restores the sound's own rate.
    virtual bool setFrequency(int32_t hertz) = 0;
    virtual bool stop() = 0;
    virtual double getPosition() = 0;
    // 0 (silent) to 1 (as recorded).
    virtual bool setVolume(float volume) = 0;
    virtual bool isPlaying() { return playing; }
    virtual bool setPosition(double seconds) = 0;
    // 3D placement; only 3D channels act on it.
    virtual void set3DParameters(const Vector3&, const Vector3&, const Vector3&) {}
    // Angles in radians; the outside volume in hundredths of a decibel.
    virtual void setCone(float, float, float) {}
    virtual void setMinMaxDistance(float, float) {}
    virtual void set3DMode(bool) {}
    // Once a frame, from the device.
    virtual void update() {}

    std::atomic<bool> playing{false};
    // The channel's sound, owned: deleted with the channel.
    std::unique_ptr<SoundSource> source;
};
