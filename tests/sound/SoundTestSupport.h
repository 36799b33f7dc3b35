#pragma once

#include "foundation/Clock.h"
#include "platform/audio/Device.h"
#include "sound/DirectSoundDevice.h"
#include "sound/VorbisChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

// A sound device on a pull-mode audio device: tests pull the mix block by
// block and refill a streaming channel between blocks, as the worker would.
struct PullRig
{
    explicit PullRig(int rate = 44100, int channels = 2)
        : audio(audio::Device::createPull(rate, channels)), device(audio)
    {
    }

    // Mixes `frames` frames in blocks of `block`, refilling `stream`
    // (when given) after each block.
    std::vector<int16_t> pull(int frames, SoundChannel* stream = nullptr, int block = 441)
    {
        auto* vorbis = dynamic_cast<VorbisChannel*>(stream);
        std::vector<int16_t> out(size_t(frames) * audio->channels());
        for (int done = 0; done < frames;)
        {
            const int n = std::min(block, frames - done);
            audio->mix(out.data() + size_t(done) * audio->channels(), n);
            done += n;
            if (vorbis)
                vorbis->Fill();
        }
        return out;
    }

    std::shared_ptr<audio::Device> audio;
    DirectSoundDevice device;
};

// A clock that only moves when told to, installed for its lifetime.
class ManualClock
{
public:
    ManualClock() : m_previous(setClockSource(&now)) { time() = 1'000'000'000; }
    ~ManualClock() { setClockSource(m_previous); }
    void advance(double seconds) { time() += int64_t(seconds * 1e9); }

private:
    static std::atomic<int64_t>& time()
    {
        static std::atomic<int64_t> t{0};
        return t;
    }
    static int64_t now() { return time().load(); }
    ClockSource m_previous;
};

// A source of 16-bit frames counting up from 0 (each sample its frame
// number modulo 32768), that records when it is deleted.
class CountingSource : public SoundSource
{
public:
    CountingSource(int channels, int rate, int frames, std::atomic<int>* deleted = nullptr)
        : m_channels(channels), m_rate(rate), m_frames(frames), m_deleted(deleted)
    {
    }
    ~CountingSource() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    int32_t read(void* buffer, int32_t length) override
    {
        auto* out = static_cast<int16_t*>(buffer);
        int32_t frames = length / blockAlign();
        int32_t done = 0;
        for (; done < frames; ++done)
        {
            if (m_next >= m_frames)
            {
                if (!loop)
                    break;
                m_next = 0;
            }
            for (int c = 0; c < m_channels; ++c)
                out[done * m_channels + c] = int16_t(m_next % 32768);
            ++m_next;
        }
        return done * blockAlign();
    }
    int32_t bits() const override { return 16; }
    int32_t channels() const override { return m_channels; }
    int32_t rate() const override { return m_rate; }
    int32_t totalBytes() const override { return m_frames * blockAlign(); }
    std::unique_ptr<SoundSource> clone() const override
    {
        return std::make_unique<CountingSource>(m_channels, m_rate, m_frames);
    }

private:
    int m_channels, m_rate, m_frames;
    int m_next = 0;
    std::atomic<int>* m_deleted;
};
