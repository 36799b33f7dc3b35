#pragma once

class SoundDevice;

// The playback devices of the machine and the one current device made from
// them. The renderer owns the list once the player has created it.
class SoundDeviceList
{
public:
    SoundDeviceList() = default;
    // Deletes the current device.
    ~SoundDeviceList();
    SoundDeviceList(const SoundDeviceList&) = delete;
    SoundDeviceList& operator=(const SoundDeviceList&) = delete;

    // The current device; null until one is created; owned.
    SoundDevice* device = nullptr;
};
