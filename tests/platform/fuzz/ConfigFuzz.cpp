// Reads any bytes as the user's configuration file, and writes a value into
// it: a file that is not text must be left as it was; in a text file the
// value must read back as written, a second equal write must change
// nothing, and a removed value must read as absent.
#include "platform/config/Config.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ignoreProblem(const config::Problem&)
{
}

const std::string& home()
{
    static const std::string dir = [] {
        char name[] = "/tmp/glimfuzz-config-XXXXXX";
        const std::string made = mkdtemp(name);
        setenv("XDG_CONFIG_HOME", made.c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (made + "/machine").c_str(), 1);
        config::setProblemHandler(ignoreProblem);
        return made;
    }();
    return dir;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = home() + "/glimmerhold.conf";
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    config::readInt("S", "a");
    config::readString(config::USER_SECTION, "windowed");
    const bool written = config::writeInt("S", "a", 7);
    const std::string after = readAll(path);
    if (text.find('\0') != std::string::npos)
    {
        if (written || after != text)
            std::abort();  // a file that is not text is never written
        return 0;
    }
    if (!written || config::readInt("S", "a") != 7u)
        std::abort();
    // Setting it again changes nothing, and removing it reads as absent.
    config::writeInt("S", "a", 7);
    if (readAll(path) != after)
        std::abort();
    config::remove("S", "a");
    if (config::readInt("S", "a"))
        std::abort();
    return 0;
}
