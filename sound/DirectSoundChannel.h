#pragma once

#include "platform/audio/Buffer.h"
#include "platform/audio/Device.h"
#include "sound/SoundChannel.h"

#include <memory>

// A sound held whole in one buffer of the audio device.
class DirectSoundChannel : public SoundChannel
{
public:
    ~DirectSoundChannel() override;

    // Makes a buffer of `size` bytes in the source's format and fills it
    // from `source` (which stays the caller's). False when `is3D` and the
    // source is not mono, or the device refuses the format.
    virtual bool init(std::shared_ptr<audio::Device> device, SoundSource* source, int32_t size, bool is3D);
    // Copies `length` bytes into the buffer at `offset`, wrapping past its
    // end. False when the range does not fit the buffer.
    virtual bool write(uint32_t offset, const void* data, uint32_t length);
    // Silences `length` bytes at `offset`, wrapping past the end.
    virtual bool clear(uint32_t offset, uint32_t length);

    std::unique_ptr<SoundChannel> clone() override;
    bool play(bool loop) override;
    bool setLoop(bool) override { return true; }
    bool setFrequency(int32_t hertz) override;
    bool stop() override;
    double getPosition() override;
    bool setVolume(float volume) override;
    bool isPlaying() override;
    bool setPosition(double seconds) override;
    void set3DParameters(const Vector3& position, const Vector3& coneOrientation, const Vector3& velocity) override;
    void setCone(float insideAngle, float outsideAngle, float outsideVolume) override;
    void setMinMaxDistance(float minDistance, float maxDistance) override;
    void set3DMode(bool on) override;

    std::shared_ptr<audio::Device> directSound;
    std::shared_ptr<audio::Buffer> buffer;
    int32_t size = 0;
    bool is3D = false;
    audio::Buffer3DParams params3D;

protected:
    // The buffer of `init` without its fill, with the 3D defaults.
    bool makeBuffer(std::shared_ptr<audio::Device> device, SoundSource* source, int32_t size, bool is3D);

private:
    // Copies `data` into the range, or silences it when `data` is null.
    bool fillRange(uint32_t offset, uint32_t length, const void* data);
    void apply3D(audio::Apply apply);
};
