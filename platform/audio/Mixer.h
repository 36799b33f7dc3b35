#pragma once

#include "platform/audio/AudioTypes.h"

#include <cstdint>
#include <mutex>
#include <vector>

// The mixer behind a device: the list of live buffers, the listener, and
// the mixing pass. One mutex guards all of it; the device's callback holds
// it only for the pass itself, and no caller holds it while it decodes or
// copies sound, so the pass never waits for a refill.
namespace audio
{
class Buffer;

class Mixer
{
public:
    Mixer(int rate, int channels, bool realTime);

    int rate() const { return m_rate; }
    void setRate(int rate) { m_rate = rate; }  // only before the first pass
    int channels() const { return m_channels; }
    bool realTime() const { return m_realTime; }

    // Mixes the next `frames` frames of every playing buffer into `out`.
    void mix(int16_t* out, int frames);

    void add(Buffer* buffer);
    void remove(Buffer* buffer);

    std::mutex& mutex() { return m_mutex; }

    // The rest is called with the mutex held.
    void setListener(const ListenerParams& params, Apply apply);
    const ListenerParams& listener() const { return m_hasPendingListener ? m_pendingListener : m_listener; }
    void commitDeferredSettings();
    void updateGains(Buffer& buffer) const;
    // How far into the current pass the output is heard now, 0..1; 1 in pull mode.
    double passProgress() const;
    // Whether any pass so far mixed a playing buffer (silent or not).
    bool hasPlayed() const { return m_played; }

private:
    void mixBuffer(Buffer& buffer, float* accumulator, int frames);

    std::mutex m_mutex;
    int m_rate;
    const int m_channels;
    const bool m_realTime;
    std::vector<Buffer*> m_buffers;
    std::vector<float> m_accumulator;
    ListenerParams m_listener;
    ListenerParams m_pendingListener;
    bool m_hasPendingListener = false;
    bool m_played = false;
    int64_t m_passStart = 0;     // steady clock, nanoseconds
    int64_t m_passDuration = 0;  // nanoseconds of output of the last pass
};

// 10^(volume / 2000), and exactly 0 at VOLUME_MIN or below.
float volumeToGain(int32_t volume);
}
