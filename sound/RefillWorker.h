#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class VorbisChannel;

// The one thread of a sound device that refills its streaming channels:
// it wakes when notified (a channel starts playing, the device's update
// each frame) or every 100 ms, and refills every playing channel. It stops
// and is joined when the last owner lets go of it.
class RefillWorker
{
public:
    static constexpr int WAIT_MILLISECONDS = 100;

    RefillWorker();
    ~RefillWorker();
    RefillWorker(const RefillWorker&) = delete;
    RefillWorker& operator=(const RefillWorker&) = delete;

    void add(VorbisChannel* channel);
    // Returns once no refill of the channel runs or will run.
    void remove(VorbisChannel* channel);
    void notify();
    // One refill pass over the playing channels on the caller's thread:
    // a device mixed on demand tops its rings up before every piece.
    void fillAll();

private:
    void run();

    std::mutex m_wakeMutex;  // guards m_wake's flags only, never held while filling
    std::condition_variable m_wake;
    bool m_signalled = false;
    bool m_stop = false;
    std::mutex m_channelsMutex;  // held for a whole refill pass
    std::vector<VorbisChannel*> m_channels;
    std::thread m_thread;
};
