#pragma once

// The one current sound device: it creates and owns the channels and holds
// the 3D listener. The sound device list owns it.
class SoundDevice
{
public:
    virtual ~SoundDevice() = default;
};
