#include "foundation/Log.h"

std::ofstream logStream("/dev/null");

bool openLog(const char* path)
{
    logStream.close();
    logStream.clear();
    logStream.open(path, std::ios::out | std::ios::app);
    return logStream.is_open();
}
