#pragma once

#include "foundation/Vector.h"
#include "sound/SoundChannel.h"
#include "sound/SoundSource.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A sound output that makes channels. It owns every channel it makes with
// `createChannel` and deletes them with itself.
class SoundDevice
{
public:
    // Kinds of channel for `createChannel`.
    enum : int32_t
    {
        KIND_TIMER = 1,    // a clock without sound
        KIND_WHOLE = 2,    // the whole sound in one buffer
        KIND_STREAM = 3,   // streamed through a small ring (any other kind does the same)
        KIND_3D = 128,     // added to a streaming kind: placed in 3D (mono sources only)
    };

    virtual ~SoundDevice();

    // A channel for `source` (which the channel then owns; it is deleted
    // when no channel results), kept in `channels`. Null when the channel
    // cannot be made.
    virtual SoundChannel* createChannel(std::unique_ptr<SoundSource> source, int32_t kind);
    // The same channel, owned by the caller instead.
    virtual std::unique_ptr<SoundChannel> makeChannel(std::unique_ptr<SoundSource> source, int32_t kind) = 0;
    // Stops and deletes a channel of `channels`, for its user that goes
    // away before the device; any other pointer is ignored.
    void destroyChannel(SoundChannel* channel);
    virtual bool stopAll();
    virtual bool isAnyPlaying();
    // Kept, not applied to the channels.
    virtual void setVolume(float volume) { masterVolume = volume; }
    virtual void setListenerFactors(float /*distance*/, float /*rolloff*/, float /*doppler*/) {}
    virtual void setListener(const Vector3& /*position*/, const Vector3& /*front*/, const Vector3& /*top*/,
                             const Vector3& /*velocity*/)
    {
    }
    // Once a frame: applies deferred 3D settings and lets streaming channels refill.
    virtual void update();
    // A source for the sound file `name` read through `archive`, as
    // `createSoundSource` makes it, for a channel of this device. However
    // often, by whichever user and under whichever name that finds it ('/'
    // or '\', any case) a file is asked for, it is reported once in the
    // device's life: one that gave no source gives none again without being
    // read, one that plays in spite of damage plays again without a further
    // report.
    std::unique_ptr<SoundSource> loadSource(File& archive, const char* name);

    std::vector<std::unique_ptr<SoundChannel>> channels;
    float masterVolume = 1.0f;

private:
    std::set<std::string> m_failedSounds;    // files that gave no source
    std::set<std::string> m_reportedSounds;  // files whose problem was reported
};
