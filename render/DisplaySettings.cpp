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
    const auto inRange = [](int32_t side) { return side >= MIN_SIDE && side <= MAX_SIDE; };
    if (!inRange(fullscreenWidth) || !inRange(fullscreenHeight))
        replaceSize();
}

void DisplaySettings::replaceSize()
{
    if (!sizeReplaced)
    {
        storedWidth = fullscreenWidth;
        storedHeight = fullscreenHeight;
    }
    sizeReplaced = true;
    fullscreenWidth = DEFAULT_WIDTH;
    fullscreenHeight = DEFAULT_HEIGHT;
}

void DisplaySettings::save() const
{
    const std::string section = config::MACHINE_SECTION;
    if (!sizeReplaced || fullscreenWidth != DEFAULT_WIDTH || fullscreenHeight != DEFAULT_HEIGHT)
    {
        config::writeInt(section, WIDTH, uint32_t(fullscreenWidth));
        config::writeInt(section, HEIGHT, uint32_t(fullscreenHeight));
    }
    config::writeInt(section, TYPE, multisampleType);
    config::writeInt(section, QUALITY, multisampleQuality);
}
