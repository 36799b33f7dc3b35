#include "TestSupport.h"
#include "platform/config/Config.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

namespace
{
// A user file of about 1 MB: the program's own section and many sections
// of hand-written notes and other values.
std::string largeUserFile()
{
    std::string text = "[Software\\Corvane Studio\\Duskwheel 3D]\nwindowed = i:1\nnosound = i:0\nffp = i:1\n\n";
    for (int section = 0; text.size() < 1024 * 1024; ++section)
    {
        text += "# notes on section " + std::to_string(section) + "\n[Section " + std::to_string(section) + "]\n";
        for (int key = 0; key < 20; ++key)
            text += "Key" + std::to_string(key) + " = s:some value of a reasonable length " + std::to_string(key) + "\n";
        text += "\n";
    }
    return text;
}

struct UserFile
{
    TempDir home;
    ScopedEnv env{"XDG_CONFIG_HOME", home.path()};
    UserFile() { home.write("glimmerhold.conf", largeUserFile()); }
};

// The stored options written at the end of a run that changed nothing.
void writeUnchanged(benchmark::State& state)
{
    UserFile file;
    struct stat before{};
    ::stat((file.home / "glimmerhold.conf").c_str(), &before);
    for (auto _ : state)
        benchmark::DoNotOptimize(config::writeInt(config::USER_SECTION, "windowed", 1));
    struct stat after{};
    ::stat((file.home / "glimmerhold.conf").c_str(), &after);
    if (after.st_ino != before.st_ino || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
        state.SkipWithError("the unchanged file was written");
}

// One value changed: the file is rewritten beside itself and renamed.
void writeOneChange(benchmark::State& state)
{
    UserFile file;
    uint32_t value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(config::writeInt(config::USER_SECTION, "windowed", value ^= 1));
}

void readOneValue(benchmark::State& state)
{
    UserFile file;
    for (auto _ : state)
        benchmark::DoNotOptimize(config::readInt(config::USER_SECTION, "windowed"));
}
}

BENCHMARK(writeUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(writeOneChange)->Unit(benchmark::kMillisecond);
BENCHMARK(readOneValue)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
