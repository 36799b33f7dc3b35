/*
 * Connects a mixer to its output, either an SDL playback device whose callback pulls blocks in
 * real time or a caller that asks for them through mix. It checks descriptions and parameters
 * before they reach the mixer, and creates buffers that register themselves there by plain
 * pointer. Calls that touch mixer state take its mutex here, except mix, which locks inside the
 * mixer. Opening holds one reference on SDL's audio subsystem, which the destructor gives back.
 */
#include "platform/audio/Device.h"

#include "platform/audio/Mixer.h"

#include <SDL.h>

namespace audio
{
namespace
{
// The rate asked of the system; a device that prefers another one keeps
// its own and the mixer resamples to it.
constexpr int kPreferredRate = 44100;
constexpr int kPassFrames = 1024;

// Called by SDL on its audio thread. The length is in bytes: 4096 bytes of 16-bit stereo are 4096
// / 2 / 2 = 1024 frames.
void callback(void* user, Uint8* stream, int length)
{
    auto* mixer = static_cast<Mixer*>(user);
    const int frames = length / int(sizeof(int16_t)) / mixer->channels();
    mixer->mix(reinterpret_cast<int16_t*>(stream), frames);
}

// Passing this also guarantees a block size of 1, 2 or 4 bytes, so createBuffer can divide by it.
bool validFormat(const WaveFormat& f)
{
    return (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) && f.rate >= int(FREQUENCY_MIN) &&
           f.rate <= int(FREQUENCY_MAX);
}

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}
}

std::vector<std::string> playbackDevices(std::string* driver)
{
    std::vector<std::string> names;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return names;
    if (driver)
        *driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    const int count = SDL_GetNumAudioDevices(0);
    // The names are copied because SDL owns the strings, and the subsystem may shut down below. An
    // entry without a name is skipped.
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0))
            names.emplace_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

Device::Device(std::shared_ptr<Mixer> mixer, uint32_t device) : m_mixer(std::move(mixer)), m_device(device)
{
}

std::shared_ptr<Device> Device::open(const char* name, std::string* error)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        setError(error, std::string("The audio system does not start: ") + SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = kPreferredRate;
    // Native byte order, so the callback can treat the stream as int16_t.
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kPassFrames;
    want.callback = &callback;
    // SDL opens the device paused, so the mixer can take the rate the
    // device settled on before the first callback.
    auto mixer = std::make_shared<Mixer>(kPreferredRate, 2, true);
    // SDL gets a plain pointer; the Device made below keeps the mixer alive until after its
    // destructor has closed the audio device.
    want.userdata = mixer.get();
    SDL_AudioSpec have{};
    // Only the rate may differ from the request. SDL converts format and channel count itself, so
    // the callback still gets 16-bit stereo.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0)
    {
        // The error text is taken before the next SDL call can replace it.
        setError(error, std::string("The audio device does not open: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    mixer->setRate(have.freq);
    std::shared_ptr<Device> device(new Device(mixer, id));
    SDL_PauseAudioDevice(device->m_device, 0);
    return device;
}

std::shared_ptr<Device> Device::createPull(int rate, int channels)
{
    // A rate of 0 must not get through, as the mixer divides by it.
    if (rate < int(FREQUENCY_MIN) || rate > int(FREQUENCY_MAX) || (channels != 1 && channels != 2))
        return nullptr;
    // Device id 0 marks pull mode; SDL returns 0 only for a failed open, so a real device cannot
    // be mistaken for it.
    return std::shared_ptr<Device>(new Device(std::make_shared<Mixer>(rate, channels, false), 0));
}

Device::~Device()
{
    if (m_device)
    {
        // Closing waits for a running callback, so nothing mixes afterwards.
        SDL_CloseAudioDevice(m_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

int Device::rate() const
{
    return m_mixer->rate();
}

int Device::channels() const
{
    return m_mixer->channels();
}

bool Device::mix(int16_t* out, int frames)
{
    // A negative count would turn into a huge size in the mixer. Null is accepted with 0 frames,
    // where nothing is written.
    if (!isPullMode() || frames < 0 || (frames > 0 && !out))
        return false;
    m_mixer->mix(out, frames);
    return true;
}

bool Device::hasPlayed() const
{
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    return m_mixer->hasPlayed();
}

std::shared_ptr<Buffer> Device::createBuffer(const BufferDesc& desc, std::string* error)
{
    if (!validFormat(desc.format))
    {
        setError(error, "Only 8-bit and 16-bit PCM of one or two channels at 100 to 200000 Hz plays.");
        return nullptr;
    }
    const uint32_t block = uint32_t(desc.format.blockAlign());
    // With 4-byte frames, 4098 bytes are refused because 2 are left over.
    if (desc.bytes < block || desc.bytes > BUFFER_BYTES_MAX || desc.bytes % block != 0)
    {
        setError(error, "A buffer holds a whole number of frames, at least one.");
        return nullptr;
    }
    if (desc.is3D && desc.format.channels != 1)
    {
        setError(error, "3D buffers are mono.");
        return nullptr;
    }
    // Fills the buffer with silence, which is the midpoint 128 for unsigned 8-bit samples and 0
    // for 16-bit ones.
    auto memory = std::make_shared<std::vector<uint8_t>>(desc.bytes, desc.format.bits == 8 ? 0x80 : 0x00);
    // Declared before the lock, so on an exception the mutex is free again when the buffer's
    // destructor takes it.
    std::shared_ptr<Buffer> buffer(new Buffer(m_mixer, desc.format, memory, desc.is3D));
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    m_mixer->updateGains(*buffer);
    m_mixer->add(buffer.get());
    return buffer;
}

bool Device::setListener(const ListenerParams& params, Apply apply)
{
    // Written as negations so that NaN fails too. A rolloff of 0 is allowed and turns distance
    // attenuation off.
    if (!(params.distanceFactor > 0.0f) || !(params.rolloffFactor >= 0.0f) || !(params.dopplerFactor >= 0.0f))
        return false;
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    m_mixer->setListener(params, apply);
    return true;
}

ListenerParams Device::listener() const
{
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    return m_mixer->listener();
}

void Device::commitDeferredSettings()
{
    std::lock_guard<std::mutex> lock(m_mixer->mutex());
    m_mixer->commitDeferredSettings();
}
}
