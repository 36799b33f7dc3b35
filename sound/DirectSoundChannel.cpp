/*
 * Plays a sound from one device buffer, which init fills from the source in advance. makeBuffer
 * has to succeed first; init then passes the source piece by piece through write, which shares the
 * locking and wrap-around of fillRange with clear. The 3D setters change params3D and send the
 * whole record as deferred settings, which take effect when DirectSoundDevice::update commits
 * them. Without a buffer the calls fail or do nothing, so a channel whose init failed can still be
 * destroyed.
 */
#include "sound/DirectSoundChannel.h"

#include "foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int32_t kFillPiece = 16384;
// Reads in a row that fail before a fill gives up on the source.
constexpr int kMaxFailedReads = 8;

audio::Vector toAudio(const Vector3& v)
{
    return {v.x, v.y, v.z};
}

// Whole degrees, truncated, as the 3D parameters keep angles.
uint32_t degrees(float radians)
{
    const double d = double(radians) * 57.29577951308232;
    // Written as a negation so that NaN gives 0 too; converting it to an integer would be
    // undefined. A full turn, 6.2831855, comes out slightly above 360 and is capped.
    if (!(d > 0.0))
        return 0;
    return uint32_t(std::min(d, 360.0));
}
}

DirectSoundChannel::~DirectSoundChannel()
{
    // The buffer is shared, so another holder could keep it sounding after this channel is gone.
    if (buffer)
        buffer->stop();
}

bool DirectSoundChannel::makeBuffer(std::shared_ptr<audio::Device> device, SoundSource* from, int32_t bytes,
                                    bool threeD)
{
    if (!device || !from || (threeD && from->channels() > 1))
        return false;
    audio::BufferDesc desc;
    desc.format = {from->channels(), from->rate(), from->bits()};
    // At least 1, so the rounding below cannot divide by zero. With 4-byte frames, 10001 bytes
    // become 10000: the buffer holds whole frames, and size keeps the rounded value.
    const int32_t block = std::max(desc.format.blockAlign(), 1);
    desc.bytes = uint32_t(std::max(bytes, 0) / block * block);
    desc.is3D = threeD;
    buffer = device->createBuffer(desc);
    if (!buffer)
        return false;
    directSound = std::move(device);
    size = int32_t(desc.bytes);
    is3D = threeD;
    if (desc.format.rate != 44100 || desc.format.channels != 2 || desc.format.bits != 16)
        logStream << "sound of " << desc.format.rate << " Hz, " << desc.format.channels << " channel(s), "
                  << desc.format.bits << " bit: the presentation clock assumes 44.1 kHz stereo 16-bit" << std::endl;

    // 3D defaults, in effect at once.
    params3D.mode = is3D ? audio::MODE_NORMAL : audio::MODE_DISABLE;
    params3D.position = {2, 0, 0};
    params3D.coneOrientation = {1, 0, 0};
    params3D.velocity = {0, 1, 0};
    params3D.insideConeAngle = params3D.outsideConeAngle = degrees(6.2831855f);
    params3D.coneOutsideVolume = 0;
    params3D.minDistance = 100;
    params3D.maxDistance = 10000;
    apply3D(audio::Apply::Immediate);
    return true;
}

bool DirectSoundChannel::init(std::shared_ptr<audio::Device> device, SoundSource* from, int32_t bytes, bool threeD)
{
    if (!makeBuffer(std::move(device), from, bytes, threeD))
        return false;
    // Fill exactly the buffer, in pieces, until the source ends.
    const int32_t block = from->blockAlign();
    std::vector<uint8_t> piece(kFillPiece);
    int32_t filled = 0;
    for (int failed = 0; filled < size && failed < kMaxFailedReads;)
    {
        const int32_t want = std::min(kFillPiece, size - filled) / block * block;
        const int32_t n = from->read(piece.data(), want);
        if (n < 0)
        {
            // A failed read does not advance filled, so the same place is tried again; eight
            // failures in a row end the fill, while a successful read starts the count anew.
            ++failed;
            continue;
        }
        if (n == 0)
            break;
        failed = 0;
        const int32_t got = std::min(n, want);
        write(uint32_t(filled), piece.data(), uint32_t(got));
        filled += got;
    }
    // The result tells whether the buffer was made; a source that ends before it is full still
    // counts as success.
    return true;
}

bool DirectSoundChannel::fillRange(uint32_t offset, uint32_t length, const void* data)
{
    if (!buffer || length == 0)
        return length == 0;
    void *part1 = nullptr, *part2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    if (!buffer->lock(offset, length, &part1, &bytes1, &part2, &bytes2))
        return false;
    // Silence of 8-bit sound is the middle value.
    const int silence = buffer->format().bits == 8 ? 0x80 : 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    auto put = [&](void* to, uint32_t count, uint32_t from) {
        if (bytes)
            std::memcpy(to, bytes + from, count);
        else
            std::memset(to, silence, count);
    };
    put(part1, bytes1, 0);
    // A range past the end comes back in two parts. In a 10000-byte buffer, 3000 bytes at 9000
    // give 1000 there and 2000 at the start, taken from data + 1000.
    if (part2)
        put(part2, bytes2, bytes1);
    return buffer->unlock(part1, bytes1, part2, bytes2);
}

bool DirectSoundChannel::write(uint32_t offset, const void* data, uint32_t length)
{
    // Null data would mean silence to fillRange, so it is turned away here unless there is nothing
    // to write.
    return data ? fillRange(offset, length, data) : length == 0;
}

bool DirectSoundChannel::clear(uint32_t offset, uint32_t length)
{
    return fillRange(offset, length, nullptr);
}

std::unique_ptr<SoundChannel> DirectSoundChannel::clone()
{
    if (!buffer)
        return nullptr;
    auto copy = std::make_unique<DirectSoundChannel>();
    copy->buffer = buffer->duplicate();
    copy->directSound = directSound;
    copy->size = size;
    copy->is3D = is3D;
    copy->params3D = params3D;
    return copy;
}

bool DirectSoundChannel::play(bool loop)
{
    if (!buffer || !buffer->play(loop))
        return false;
    playing = true;
    return true;
}

bool DirectSoundChannel::setFrequency(int32_t hertz)
{
    return buffer && hertz >= 0 && buffer->setFrequency(uint32_t(hertz));
}

bool DirectSoundChannel::stop()
{
    playing = false;
    return buffer && buffer->stop();
}

double DirectSoundChannel::getPosition()
{
    if (!buffer)
        return 0.0;
    uint32_t play = 0;
    buffer->getCurrentPosition(&play, nullptr);
    return play / BYTES_PER_SECOND;
}

bool DirectSoundChannel::setVolume(float volume)
{
    if (!buffer || std::isnan(volume))
        return false;
    const float v = std::clamp(volume, 0.0f, 1.0f);
    // Maps the volume linearly onto -10000 to 0: 1 gives 0, 0.5 gives -5000 and 0 gives -10000.
    return buffer->setVolume(int32_t(-(1.0f - v) * 10000.0f));
}

bool DirectSoundChannel::isPlaying()
{
    // Asks the buffer, because the playing flag stays set when a sound that does not loop runs
    // out.
    return buffer && (buffer->status() & audio::STATUS_PLAYING) != 0;
}

bool DirectSoundChannel::setPosition(double seconds)
{
    // The negated test turns away NaN as well as negative times.
    if (!buffer || !(seconds >= 0.0))
        return false;
    const double bytes = std::floor(seconds * BYTES_PER_SECOND);
    if (bytes >= double(size))
        return false;
    return buffer->setCurrentPosition(uint32_t(bytes));
}

void DirectSoundChannel::set3DParameters(const Vector3& position, const Vector3& coneOrientation,
                                         const Vector3& velocity)
{
    params3D.position = toAudio(position);
    params3D.coneOrientation = toAudio(coneOrientation);
    params3D.velocity = toAudio(velocity);
    apply3D(audio::Apply::Deferred);
}

void DirectSoundChannel::setCone(float insideAngle, float outsideAngle, float outsideVolume)
{
    params3D.insideConeAngle = degrees(insideAngle);
    params3D.outsideConeAngle = degrees(outsideAngle);
    // Already on the -10000 to 0 scale, unlike the 0 to 1 that setVolume takes; NaN becomes 0.
    params3D.coneOutsideVolume = std::isnan(outsideVolume) ? 0 : int32_t(std::clamp(outsideVolume, -10000.0f, 0.0f));
    apply3D(audio::Apply::Deferred);
}

void DirectSoundChannel::setMinMaxDistance(float minDistance, float maxDistance)
{
    params3D.minDistance = minDistance;
    params3D.maxDistance = maxDistance;
    apply3D(audio::Apply::Deferred);
}

void DirectSoundChannel::set3DMode(bool on)
{
    params3D.mode = on ? audio::MODE_NORMAL : audio::MODE_DISABLE;
    apply3D(audio::Apply::Deferred);
}

// For a sound without 3D the setters still store their values in params3D, but nothing reaches the
// buffer.
void DirectSoundChannel::apply3D(audio::Apply apply)
{
    // Values the layer refuses (a distance of 0) leave the last good ones in effect.
    if (buffer && is3D)
        buffer->set3DParameters(params3D, apply);
}
