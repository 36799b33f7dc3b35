#pragma once

#include "sound/DirectSoundChannel.h"
#include "sound/RefillWorker.h"

#include <memory>
#include <mutex>
#include <vector>

// A streaming channel: its buffer is a small ring that always loops, and
// the device's refill worker tops it up from the source while it plays.
// The position is taken from the 64-bit count of frames played, so it
// never wraps and needs no asking between wraps of the ring.
class VorbisChannel : public DirectSoundChannel
{
public:
    static constexpr int32_t READ_BYTES = 4096;  // the most one source read delivers

    ~VorbisChannel() override;

    // Makes a ring of chunkSize × chunkCount bytes on `device` for
    // `source` (which stays the caller's and must live as long as the
    // channel) and hands the channel to `worker`. The first `play` fills it.
    virtual bool initStreaming(std::shared_ptr<audio::Device> device, std::shared_ptr<RefillWorker> worker,
                               SoundSource* source, int32_t chunkSize, bool is3D, int32_t chunkCount);
    // Refills the part of the ring that has been played. The end of a
    // sound that does not loop is silence; so is a source whose reads keep
    // failing. Safe from any thread; one refill runs at a time.
    virtual void Fill();

    std::unique_ptr<SoundChannel> clone() override;
    bool play(bool loop) override;
    bool setLoop(bool loop) override;
    bool stop() override;
    double getPosition() override;
    bool isPlaying() override { return playing; }
    bool setPosition(double) override { return false; }  // a stream does not seek
    void update() override;

    int32_t chunkSize = 0;
    int32_t chunkCount = 0;

private:
    SoundSource* m_source = nullptr;
    std::shared_ptr<RefillWorker> m_worker;
    std::mutex m_fillMutex;
    std::vector<uint8_t> m_chunkBuffer;
    uint64_t m_written = 0;  // bytes written into the ring since it was made
};
