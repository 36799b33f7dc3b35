#include "foundation/Log.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::ofstream logStream("/dev/null");

bool openLog(const char* path)
{
    logStream.close();
    logStream.clear();
    logStream.open(path, std::ios::out | std::ios::app);
    return logStream.is_open();
}

std::string userLogPath(const std::string& fileName)
{
    std::filesystem::path dir;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        dir = state;
    else if (const char* home = std::getenv("HOME"); home && *home)
        dir = std::filesystem::path(home) / ".local" / "state";
    else
        return {};
    dir /= "glimmerhold";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return error ? std::string() : (dir / fileName).string();
}
