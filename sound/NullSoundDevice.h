#pragma once

#include "sound/SoundDevice.h"

// The device of a machine without sound: every channel is a `TimerChannel`.
class NullSoundDevice : public SoundDevice
{
public:
    std::unique_ptr<SoundChannel> makeChannel(std::unique_ptr<SoundSource> source, int32_t kind) override;
};
