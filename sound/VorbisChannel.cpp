#include "sound/VorbisChannel.h"

#include <algorithm>
#include <cstring>

namespace
{
// Reads in a row that fail before a refill gives up on the source.
constexpr int kMaxFailedReads = 8;
}

VorbisChannel::~VorbisChannel()
{
    // First out of the worker's hands, so no refill touches what follows.
    if (m_worker)
        m_worker->remove(this);
    if (buffer)
        buffer->stop();
}

bool VorbisChannel::initStreaming(std::shared_ptr<audio::Device> device, std::shared_ptr<RefillWorker> worker,
                                  SoundSource* from, int32_t chunk, bool threeD, int32_t chunks)
{
    if (!worker || chunk <= 0 || chunks <= 0 || int64_t(chunk) * chunks > audio::BUFFER_BYTES_MAX)
        return false;
    chunkSize = chunk;
    chunkCount = chunks;
    // The ring is filled at the first play, once the source knows whether
    // it loops: a sound shorter than the ring goes on from its start then.
    if (!makeBuffer(std::move(device), from, chunk * chunks, threeD))
        return false;
    m_source = from;
    m_written = 0;
    buffer->setReadLimit(0);
    m_chunkBuffer.assign(READ_BYTES, 0);
    m_worker = std::move(worker);
    m_worker->add(this);
    return true;
}

void VorbisChannel::Fill()
{
    std::lock_guard<std::mutex> lock(m_fillMutex);
    if (!buffer || !m_source)
        return;
    const uint64_t block = uint64_t(buffer->format().blockAlign());
    const uint64_t ring = uint64_t(size);
    const uint64_t consumed = buffer->framesMixed() * block;
    // Fallen behind (the ring ran dry and the mixer played silence): what
    // was missed is gone; go on from where the mixer is. The mixer reads
    // only below the read limit, so it never reads what is written here.
    if (m_written < consumed)
        m_written = consumed;
    uint64_t space = consumed + ring - m_written;
    if (space < uint64_t(chunkSize) && m_written != 0)
        return;  // refills come a chunk at a time

    const int silence = buffer->format().bits == 8 ? 0x80 : 0;
    int failed = 0;
    while (space >= block)
    {
        const int32_t want = int32_t(std::min<uint64_t>(space, m_chunkBuffer.size()) / block * block);
        int32_t n = failed < kMaxFailedReads ? m_source->read(m_chunkBuffer.data(), want) : 0;
        if (n < 0)
        {
            ++failed;
            continue;
        }
        failed = 0;
        if (n == 0)
        {
            // The end of the sound, or a source that keeps failing: silence.
            std::memset(m_chunkBuffer.data(), silence, size_t(want));
            n = want;
            failed = kMaxFailedReads;
        }
        n = std::min(n, want);
        // Keep the ring in whole frames.
        const int32_t whole = int32_t((uint64_t(n) + block - 1) / block * block);
        std::memset(m_chunkBuffer.data() + n, silence, size_t(whole - n));
        write(uint32_t(m_written % ring), m_chunkBuffer.data(), uint32_t(whole));
        m_written += uint64_t(whole);
        space -= uint64_t(whole);
        buffer->setReadLimit(m_written / block);
    }
}

std::unique_ptr<SoundChannel> VorbisChannel::clone()
{
    if (!m_source)
        return nullptr;
    std::unique_ptr<SoundSource> copy = m_source->clone();
    if (!copy)
        return nullptr;
    auto channel = std::make_unique<VorbisChannel>();
    channel->source = std::move(copy);
    if (!channel->initStreaming(directSound, m_worker, channel->source.get(), chunkSize, false, chunkCount))
        return nullptr;
    return channel;
}

bool VorbisChannel::play(bool loop)
{
    if (m_source)
        m_source->setLoop(loop);
    if (playing || !buffer)
        return false;
    // The first play fills the whole ring before the sound starts.
    bool first;
    {
        std::lock_guard<std::mutex> lock(m_fillMutex);
        first = m_written == 0;
    }
    if (first)
        Fill();
    // The ring always loops; the source decides where the sound ends.
    buffer->play(true);
    playing = true;
    m_worker->notify();
    return true;
}

bool VorbisChannel::setLoop(bool loop)
{
    if (m_source)
        m_source->setLoop(loop);
    return true;
}

bool VorbisChannel::stop()
{
    if (!playing)
        return false;
    playing = false;
    buffer->stop();
    return true;
}

double VorbisChannel::getPosition()
{
    if (!buffer)
        return 0.0;
    return double(buffer->framesPlayed() * uint64_t(buffer->format().blockAlign())) / BYTES_PER_SECOND;
}

void VorbisChannel::update()
{
    if (playing)
        m_worker->notify();
}
