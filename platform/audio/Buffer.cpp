/*
 * Keeps the state of one playing sound and lets callers steer it while the mixer runs. Writers
 * fill the shared bytes through lock and unlock; the other calls change or read fields under the
 * mixer's mutex, and the mixer picks the changes up at its next pass. Each pass leaves a start
 * position and an advance, from which the heard position is worked out between passes. Changes to
 * volume or placement recompute the stored channel gains at once.
 */
#include "platform/audio/Buffer.h"

#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace audio
{
// The frame count is read from the member m_memory, since the parameter has been moved from; this
// relies on m_memory being declared before m_frames. The constructor does not register the buffer:
// its creator calls updateGains and add under the mutex.
Buffer::Buffer(std::shared_ptr<Mixer> mixer, const WaveFormat& format, std::shared_ptr<std::vector<uint8_t>> memory,
               bool is3D)
    : m_mixer(std::move(mixer)),
      m_format(format),
      m_memory(std::move(memory)),
      m_is3D(is3D),
      m_frames(uint32_t(m_memory->size() / format.blockAlign()))
{
    if (!m_is3D)
        m_params3D.mode = m_pending3D.mode = MODE_DISABLE;
}

Buffer::~Buffer()
{
    // The mixer holds a plain pointer to this buffer, so it must be gone from the list before the
    // members are destroyed. Holding the mutex also waits out a running pass.
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    m_mixer->remove(this);
}

bool Buffer::lock(uint32_t offset, uint32_t count, void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2)
{
    const uint32_t size = bytes();
    if (!part1 || !bytes1 || offset >= size || count == 0 || count > size)
        return false;
    uint8_t* base = m_memory->data();
    // With 100 bytes, offset 90 and count 30, the first part is 10 bytes at 90 and the second 20
    // bytes at 0. As count is at most the size, the parts never overlap.
    const uint32_t first = std::min(count, size - offset);
    *part1 = base + offset;
    *bytes1 = first;
    if (part2)
        *part2 = first < count ? base : nullptr;
    if (bytes2)
        *bytes2 = count - first;
    // Without a second part the caller gets only what fits before the end.
    if (!part2 && first < count)
        return false;
    return true;
}

bool Buffer::unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2)
{
    const uint8_t* begin = m_memory->data();
    const uint8_t* end = begin + m_memory->size();
    auto inside = [&](const void* p, uint32_t n) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        return n == 0 || (q >= begin && q <= end && n <= uint32_t(end - q));
    };
    if (!inside(part1, bytes1) || !inside(part2, bytes2))
        return false;
    // Taking the mixer's lock orders the writes before the next pass reads them.
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    return true;
}

bool Buffer::play(bool looping)
{
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    // Playing a buffer that already plays changes only the looping flag; resetting the pass values
    // then would make the heard position jump.
    if (!m_playing)
    {
        m_passStartMixed = m_mixed;
        m_passStartCursor = m_cursor;
        m_passAdvance = 0;
    }
    m_playing = true;
    m_looping = looping;
    return true;
}

bool Buffer::stop()
{
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    if (m_playing)
    {
        // Freeze the heard position where it is now.
        const double progress = m_mixer->passProgress();
        // The advance must be cleared along with this, or later queries would add the same frames
        // again. m_cursor stays at what the mixer has taken, and play resumes from there.
        const uint32_t heard = uint32_t(m_passAdvance * progress);
        m_passStartMixed += heard;
        m_passStartCursor = uint32_t((uint64_t(m_passStartCursor) + heard) % m_frames);
        m_passAdvance = 0;
    }
    m_playing = false;
    return true;
}

uint32_t Buffer::status() const
{
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    return (m_playing ? uint32_t(STATUS_PLAYING) : 0u) | (m_playing && m_looping ? uint32_t(STATUS_LOOPING) : 0u);
}

void Buffer::getCurrentPosition(uint32_t* play, uint32_t* write) const
{
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    const uint32_t block = uint32_t(m_format.blockAlign());
    if (play)
    {
        // With 1000 frames, a pass started at 900 that took 200 and is half heard gives (900 +
        // 100) % 1000, frame 0. The sum is 64-bit so that it cannot overflow before the modulo.
        const uint32_t heard = uint32_t(m_passAdvance * m_mixer->passProgress());
        *play = uint32_t((uint64_t(m_passStartCursor) + heard) % m_frames) * block;
    }
    if (write)
        *write = m_cursor * block;
}

bool Buffer::setCurrentPosition(uint32_t offset)
{
    if (offset >= bytes())
        return false;
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    const uint32_t frame = offset / uint32_t(m_format.blockAlign());
    // Settles the frames heard so far before the cursor moves. m_mixed is left alone, so seeking
    // does not turn the frame counts back.
    const uint32_t heard = uint32_t(m_passAdvance * m_mixer->passProgress());
    m_passStartMixed += heard;
    m_passStartCursor = frame;
    m_passAdvance = 0;
    m_cursor = frame;
    // A leftover fraction would start the new position between two frames.
    m_fraction = 0;
    return true;
}

uint64_t Buffer::framesPlayed() const
{
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    if (!m_mixer->realTime())
        return m_mixed;
    return m_passStartMixed + uint64_t(m_passAdvance * m_mixer->passProgress());
}

uint64_t Buffer::framesMixed() const
{
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    return m_mixed;
}

void Buffer::setReadLimit(uint64_t frames)
{
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    // Compared with m_mixed, not with the cursor, so the limit keeps rising while the ring wraps.
    m_readLimit = frames;
}

bool Buffer::setVolume(int32_t volume)
{
    if (volume < VOLUME_MIN || volume > VOLUME_MAX)
        return false;
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    m_volume = volume;
    m_mixer->updateGains(*this);
    return true;
}

int32_t Buffer::volume() const
{
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    return m_volume;
}

bool Buffer::setFrequency(uint32_t hertz)
{
    if (hertz != FREQUENCY_ORIGINAL && (hertz < FREQUENCY_MIN || hertz > FREQUENCY_MAX))
        return false;
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    m_frequency = hertz;
    return true;
}

uint32_t Buffer::frequency() const
{
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    return m_frequency == FREQUENCY_ORIGINAL ? uint32_t(m_format.rate) : m_frequency;
}

bool Buffer::set3DParameters(const Buffer3DParams& params, Apply apply)
{
    // The negated comparisons also refuse NaN distances.
    if (!m_is3D || params.mode > MODE_DISABLE || !(params.minDistance > 0.0f) || !(params.maxDistance > 0.0f) ||
        params.insideConeAngle > 360 || params.outsideConeAngle > 360 || params.coneOutsideVolume < VOLUME_MIN ||
        params.coneOutsideVolume > VOLUME_MAX)
        return false;
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    m_pending3D = params;
    // An immediate change also drops an earlier deferred one, which would otherwise overwrite it
    // at the next commit.
    m_hasPending3D = apply == Apply::Deferred;
    if (apply == Apply::Immediate)
    {
        m_params3D = params;
        m_mixer->updateGains(*this);
    }
    return true;
}

Buffer3DParams Buffer::get3DParameters() const
{
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    return m_pending3D;
}

std::shared_ptr<Buffer> Buffer::duplicate() const
{
    // Declared before the lock so that, if add throws, the mutex is released before the copy's
    // destructor takes it.
    std::shared_ptr<Buffer> copy(new Buffer(m_mixer, m_format, m_memory, m_is3D));
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    copy->m_volume = m_volume;
    copy->m_frequency = m_frequency;
    copy->m_params3D = m_params3D;
    copy->m_pending3D = m_pending3D;
    copy->m_hasPending3D = m_hasPending3D;
    m_mixer->updateGains(*copy);
    m_mixer->add(copy.get());
    return copy;
}
}
