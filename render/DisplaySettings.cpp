#include "render/DisplaySettings.h"

#include "platform/config/Config.h"

namespace
{
const char* const WIDTH = "ResolutionWidth";
const char* const HEIGHT = "ResolutionHeight";
const char* const TYPE = "MultisampleType";
const char* const QUALITY = "MultisampleQuality";
}

void DisplaySettings::load()
{
    const std::string section = config::MACHINE_SECTION;
    if (auto v = config::readInt(section, WIDTH))
        fullscreenWidth = int32_t(*v);
    if (auto v = config::readInt(section, HEIGHT))
        fullscreenHeight = int32_t(*v);
    if (auto v = config::readInt(section, TYPE))
        multisampleType = *v;
    if (auto v = config::readInt(section, QUALITY))
        multisampleQuality = *v;
}

void DisplaySettings::save() const
{
    const std::string section = config::MACHINE_SECTION;
    config::writeInt(section, WIDTH, uint32_t(fullscreenWidth));
    config::writeInt(section, HEIGHT, uint32_t(fullscreenHeight));
    config::writeInt(section, TYPE, multisampleType);
    config::writeInt(section, QUALITY, multisampleQuality);
}
