#pragma once

#include "sound/SoundDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The playback devices of the machine and the one current device made
// from them. The first record is always "No Sound Device"; the player asks
// for the default device by `DEFAULT_DEVICE`. Where no device opens (a
// machine without a sound card), the device made is a `NullSoundDevice`,
// so the presentation runs on the timer clock.
class SoundDeviceList
{
public:
    struct Guid
    {
        uint32_t data1 = 0;
        uint16_t data2 = 0, data3 = 0;
        uint8_t data4[8] = {};
        bool operator==(const Guid&) const = default;
    };
    static const Guid NO_SOUND_DEVICE;  // {536274BE-9C97-4FB9-ACF7-A599B7A87574}
    static const Guid DEFAULT_DEVICE;   // {AC674778-96B5-4BD6-8D9F-89825DD5C442}

    struct DeviceRecord
    {
        Guid guid;                // all zero for the system's default device
        std::string description;  // what the user reads
        std::string module;       // the audio driver
        std::string deviceName;   // the name the audio layer opens; empty for the default
    };

    // Enumerates the playback devices.
    SoundDeviceList();
    virtual ~SoundDeviceList();
    SoundDeviceList(const SoundDeviceList&) = delete;
    SoundDeviceList& operator=(const SoundDeviceList&) = delete;

    virtual int32_t count() const { return int32_t(records.size()); }
    // Null when `index` is not below the count.
    virtual const DeviceRecord* record(int32_t index) const;
    virtual SoundDevice* createDevice(int32_t index);
    // The new current device, owned by the list. Null when the list has
    // made one already or no record has that GUID.
    virtual SoundDevice* createDevice(const Guid& guid);

    std::unique_ptr<SoundDevice> device;
    std::vector<DeviceRecord> records;

private:
    SoundDevice* openDevice(const std::string& name);
};
