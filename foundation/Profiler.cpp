#include "foundation/Profiler.h"

#include "foundation/Log.h"
#include "foundation/String.h"

#include <cinttypes>

namespace
{
std::vector<Profiler::Counter>& table()
{
    static std::vector<Profiler::Counter> counters;
    return counters;
}
}

int Profiler::addCounter(const char* name)
{
    table().push_back(Counter{name, 0, 0, 0, 0, 0});
    return static_cast<int>(table().size()) - 1;
}

const std::vector<Profiler::Counter>& Profiler::counters()
{
    return table();
}

void Profiler::clear()
{
    table().clear();
}

void Profiler::report()
{
    logStream << "----------- Profiling report --------------" << std::endl;
    logStream << "                     name     execs        clocks    average      min        max" << std::endl;
    for (const Counter& c : table())
    {
        const uint64_t average = c.execs ? c.clocks / c.execs : 0;
        logStream << formatStatic("%-25s: %8u %13" PRIu64 " %10" PRIu64 " %8" PRIu64 " %10" PRIu64, c.name, c.execs,
                                  c.clocks, average, c.min, c.max)
                  << std::endl;
    }
}
