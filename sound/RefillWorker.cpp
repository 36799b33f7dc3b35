/*
 * Tops up playing streams on a thread of its own. It wakes on notify or after WAIT_MILLISECONDS.
 * m_wakeMutex guards the flags and m_channelsMutex the list of channels, which it does not own.
 */
#include "sound/RefillWorker.h"

#include "sound/VorbisChannel.h"

#include <algorithm>
#include <chrono>

RefillWorker::RefillWorker() : m_thread(&RefillWorker::run, this)
{
}

RefillWorker::~RefillWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void RefillWorker::add(VorbisChannel* channel)
{
    std::lock_guard<std::mutex> lock(m_channelsMutex);
    m_channels.push_back(channel);
}

void RefillWorker::remove(VorbisChannel* channel)
{
    // Waits for a running fillAll, so once this returns no fill touches the channel.
    std::lock_guard<std::mutex> lock(m_channelsMutex);
    m_channels.erase(std::remove(m_channels.begin(), m_channels.end(), channel), m_channels.end());
}

void RefillWorker::notify()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_signalled = true;
    }
    m_wake.notify_one();
}

void RefillWorker::run()
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(m_wakeMutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(WAIT_MILLISECONDS), [this] { return m_stop || m_signalled; });
            if (m_stop)
                return;
            // Cleared before filling, so a notify during the fill brings another pass.
            m_signalled = false;
        }
        fillAll();
    }
}

void RefillWorker::fillAll()
{
    // Held throughout the pass, so Fill must not call add or remove.
    std::lock_guard<std::mutex> lock(m_channelsMutex);
    for (VorbisChannel* channel : m_channels)
        if (channel->playing)
            channel->Fill();
}
