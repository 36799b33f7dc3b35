#include "sound/SoundDeviceList.h"

#include "sound/SoundDevice.h"

SoundDeviceList::~SoundDeviceList()
{
    delete device;
}
