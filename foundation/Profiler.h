#pragma once

#include <cstdint>
#include <vector>

// A table of named counters reported to the log at shut-down.
class Profiler
{
public:
    struct Counter
    {
        const char* name;  // static label, not copied
        uint32_t execs;
        uint64_t clocks;
        uint64_t min;
        uint64_t max;
        uint64_t start;
    };

    static int addCounter(const char* name);
    static void begin(int) {}
    static void end(int) {}
    static void report();
    static const std::vector<Counter>& counters();
    static void clear();
};
