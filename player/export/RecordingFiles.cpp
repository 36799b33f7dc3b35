#include "player/export/RecordingFiles.h"

namespace recording
{
std::string partFileName(const std::string& name)
{
    return name + ".part";
}

std::string interruptedFileName(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    // A name whose only point begins it (".avi") has no extension.
    if (dot == std::string::npos || dot <= baseStart)
        dot = name.size();
    return name.substr(0, dot) + "-interrupted" + name.substr(dot);
}
}
