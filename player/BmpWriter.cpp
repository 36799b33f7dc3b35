#include "player/BmpWriter.h"

#include "player/Demo.h"

// Placeholders until the BMP writer lands.

bool writeBmpFile(const std::string&, int32_t, int32_t, const uint8_t*, int32_t)
{
    return false;
}

bool Demo::setOutputFile(int32_t, const std::string&)
{
    return false;
}

bool Demo::writeBmpFrame(const std::string&, int32_t)
{
    return true;
}

bool Demo::saveScreenshot(const ProjectSettings&)
{
    return true;
}
