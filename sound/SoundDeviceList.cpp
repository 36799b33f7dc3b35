/*
 * Lists the playback devices once, at construction, and turns a chosen record or GUID into the
 * single current device. Choosing by index goes through the record's GUID, so both ways end in the
 * same checks. A device that fails to open is replaced by a NullSoundDevice, which also fills the
 * one slot: later requests then get null.
 */
#include "sound/SoundDeviceList.h"

#include "foundation/Log.h"
#include "foundation/Md5.h"
#include "platform/audio/Device.h"
#include "sound/DirectSoundDevice.h"
#include "sound/NullSoundDevice.h"

#include <cstring>

const SoundDeviceList::Guid SoundDeviceList::NO_SOUND_DEVICE = {
    0x536274BE, 0x9C97, 0x4FB9, {0xAC, 0xF7, 0xA5, 0x99, 0xB7, 0xA8, 0x75, 0x74}};
const SoundDeviceList::Guid SoundDeviceList::DEFAULT_DEVICE = {
    0xAC674778, 0x96B5, 0x4BD6, {0x8D, 0x9F, 0x89, 0x82, 0x5D, 0xD5, 0xC4, 0x42}};

namespace
{
// A device's identity made from its driver and name (the MD5 of both, as
// name-based GUIDs are made), so it stays the same from run to run.
SoundDeviceList::Guid guidOf(const std::string& driver, const std::string& name)
{
    Md5 md5;
    const std::string key = driver + ":" + name;
    md5.update(key.data(), key.size());
    uint8_t digest[16];
    md5.digest(digest);
    // Only the high four bits change: 0xAB becomes 0x3B, so data3 begins with the hex digit 3. In
    // the same way 0xFF in byte 8 becomes 0xBF.
    digest[6] = uint8_t((digest[6] & 0x0F) | 0x30);  // version 3: from a name, by MD5
    digest[8] = uint8_t((digest[8] & 0x3F) | 0x80);
    SoundDeviceList::Guid guid;
    // Assembled high byte first, so the GUID's digits follow the digest's order whatever the
    // machine's byte order.
    guid.data1 = uint32_t(digest[0]) << 24 | uint32_t(digest[1]) << 16 | uint32_t(digest[2]) << 8 | digest[3];
    guid.data2 = uint16_t(digest[4] << 8 | digest[5]);
    guid.data3 = uint16_t(digest[6] << 8 | digest[7]);
    std::memcpy(guid.data4, digest + 8, 8);
    return guid;
}
}

SoundDeviceList::SoundDeviceList()
{
    records.push_back({NO_SOUND_DEVICE, "No Sound Device", "No Sound Device", ""});
    std::string driver;
    const std::vector<std::string> names = audio::playbackDevices(&driver);
    if (names.empty())
        return;
    records.push_back({Guid{}, "Default Sound Device", driver, ""});
    for (const std::string& name : names)
        records.push_back({guidOf(driver, name), name, driver, name});
}

SoundDeviceList::~SoundDeviceList() = default;

const SoundDeviceList::DeviceRecord* SoundDeviceList::record(int32_t index) const
{
    return index >= 0 && index < count() ? &records[size_t(index)] : nullptr;
}

SoundDevice* SoundDeviceList::createDevice(int32_t index)
{
    const DeviceRecord* r = record(index);
    return r ? createDevice(r->guid) : nullptr;
}

SoundDevice* SoundDeviceList::createDevice(const Guid& guid)
{
    if (device)
        return nullptr;
    // A single record means that no playback device was found; any GUID, even an unknown one, then
    // gets the silent device.
    if (guid == NO_SOUND_DEVICE || records.size() == 1)
    {
        device = std::make_unique<NullSoundDevice>();
        return device.get();
    }
    // The default device's record carries another GUID than this constant, so the search below
    // would not find it.
    if (guid == DEFAULT_DEVICE)
        return openDevice("");
    // Starts at 1 because record 0, the silent device, is dealt with above.
    for (size_t i = 1; i < records.size(); ++i)
        if (records[i].guid == guid)
            return openDevice(records[i].deviceName);
    return nullptr;
}

SoundDevice* SoundDeviceList::openDevice(const std::string& name)
{
    std::string error;
    device = DirectSoundDevice::open(name, &error);
    if (!device)
    {
        // A device that does not open is no device: run on the timer clock.
        logStream << "no sound: " << error << std::endl;
        device = std::make_unique<NullSoundDevice>();
    }
    return device.get();
}
