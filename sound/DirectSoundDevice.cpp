/*
 * Builds the channels that sound on one audio device and keeps that device's 3D listener. Listener
 * changes gather in listenerParams, are sent as a whole record each time, and wait for update to
 * commit them. Streaming channels are refilled on the worker's thread, and in pull mode also by
 * render on the caller's thread.
 */
#include "sound/DirectSoundDevice.h"

#include "sound/TimerChannel.h"
#include "sound/VorbisChannel.h"

#include <algorithm>

std::unique_ptr<DirectSoundDevice> DirectSoundDevice::open(const std::string& name, std::string* error)
{
    std::shared_ptr<audio::Device> device = audio::Device::open(name.empty() ? nullptr : name.c_str(), error);
    if (!device)
        return nullptr;
    return std::make_unique<DirectSoundDevice>(std::move(device));
}

std::unique_ptr<DirectSoundDevice> DirectSoundDevice::openSilent()
{
    return std::make_unique<DirectSoundDevice>(audio::Device::createPull(44100, 2));
}

// The listener is read through the member, as the parameter has been moved from by then.
DirectSoundDevice::DirectSoundDevice(std::shared_ptr<audio::Device> device)
    : directSound(std::move(device)), worker(std::make_shared<RefillWorker>())
{
    // The listener as the device starts it (facing +z, real-world rolloff),
    // so setting only its position or only its factors keeps the rest sane.
    listenerParams = directSound->listener();
}

DirectSoundDevice::~DirectSoundDevice()
{
    // channels belongs to the base class, which is destroyed after this class's members; clearing
    // it here ends the channels while directSound and worker are still held.
    channels.clear();
}

std::unique_ptr<SoundChannel> DirectSoundDevice::makeChannel(std::unique_ptr<SoundSource> source, int32_t kind)
{
    if (!source || kind == KIND_TIMER)
    {
        auto channel = std::make_unique<TimerChannel>();
        channel->init();
        channel->source = std::move(source);
        return channel;
    }
    if (kind == KIND_WHOLE)
    {
        auto channel = std::make_unique<DirectSoundChannel>();
        // init reads through a raw pointer, so the channel owns the source first; if init fails,
        // both go together.
        channel->source = std::move(source);
        SoundSource* from = channel->source.get();
        if (!channel->init(directSound, from, from->totalBytes(), false))
            return nullptr;
        return channel;
    }
    auto channel = std::make_unique<VorbisChannel>();
    channel->source = std::move(source);
    // kind is tested as a set of bits here, so KIND_3D can be combined with streaming. Eight
    // chunks of 10000 bytes hold about 0.45 s of 44.1 kHz 16-bit stereo.
    if (!channel->initStreaming(directSound, worker, channel->source.get(), STREAM_CHUNK_SIZE, (kind & KIND_3D) != 0,
                                STREAM_CHUNK_COUNT))
        return nullptr;
    return channel;
}

void DirectSoundDevice::setListenerFactors(float distance, float rolloff, float doppler)
{
    listenerParams.distanceFactor = distance;
    listenerParams.rolloffFactor = rolloff;
    listenerParams.dopplerFactor = doppler;
    directSound->setListener(listenerParams, audio::Apply::Deferred);
}

void DirectSoundDevice::setListener(const Vector3& position, const Vector3& front, const Vector3& top,
                                    const Vector3& velocity)
{
    listenerParams.position = {position.x, position.y, position.z};
    listenerParams.front = {front.x, front.y, front.z};
    listenerParams.top = {top.x, top.y, top.z};
    listenerParams.velocity = {velocity.x, velocity.y, velocity.z};
    directSound->setListener(listenerParams, audio::Apply::Deferred);
}

bool DirectSoundDevice::render(int16_t* out, int frames)
{
    if (!directSound->isPullMode())
        return false;
    // Well below a refill's chunk, so a ring topped up before a piece
    // always holds the whole piece.
    constexpr int kPiece = 2048;
    const int channelCount = directSound->channels();
    for (int done = 0; done < frames;)
    {
        // 5000 frames are mixed as 2048, 2048 and 904. A full piece is 8192 bytes of 16-bit
        // stereo, under the 10000 of a chunk.
        const int n = std::min(kPiece, frames - done);
        worker->fillAll();
        if (!directSound->mix(out + size_t(done) * size_t(channelCount), n))
            return false;
        done += n;
    }
    return true;
}

void DirectSoundDevice::update()
{
    directSound->commitDeferredSettings();
    SoundDevice::update();
}
