#pragma once

#include "platform/audio/Device.h"
#include "sound/RefillWorker.h"
#include "sound/SoundDevice.h"

#include <memory>
#include <string>

// The device that plays: an audio device of the platform layer, its 3D
// listener, and the worker that refills its streaming channels.
class DirectSoundDevice : public SoundDevice
{
public:
    static constexpr int32_t STREAM_CHUNK_SIZE = 10000;
    static constexpr int32_t STREAM_CHUNK_COUNT = 8;

    // Opens the playback device of that name (empty: the system's default).
    // Null, with `error` set, when it does not open.
    static std::unique_ptr<DirectSoundDevice> open(const std::string& name, std::string* error = nullptr);
    // A device that plays nothing aloud: its sound is taken by `render`,
    // 16-bit stereo at 44100 Hz (a recording's soundtrack).
    static std::unique_ptr<DirectSoundDevice> openSilent();
    // On an audio device made elsewhere (a pull-mode device in tests).
    explicit DirectSoundDevice(std::shared_ptr<audio::Device> device);
    ~DirectSoundDevice() override;

    std::unique_ptr<SoundChannel> makeChannel(std::unique_ptr<SoundSource> source, int32_t kind) override;
    void setListenerFactors(float distance, float rolloff, float doppler) override;
    void setListener(const Vector3& position, const Vector3& front, const Vector3& top,
                     const Vector3& velocity) override;
    void update() override;

    // A device in pull mode: mixes the next `frames` frames into `out`,
    // topping the streaming channels' rings up before each piece so that
    // none runs dry however much is asked at once. False on a device that
    // plays by itself.
    bool render(int16_t* out, int frames);
    // Whether any channel has sounded on it (at any volume).
    bool hasPlayed() const { return directSound->hasPlayed(); }

    std::shared_ptr<audio::Device> directSound;
    audio::ListenerParams listenerParams;
    std::shared_ptr<RefillWorker> worker;
};
