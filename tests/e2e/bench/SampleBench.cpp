#include "SampleRun.h"
#include "TestSupport.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Object.h"
#include "player/Demo.h"
#include "player/ProjectSettings.h"
#include "player/RunPlayer.h"
#include "player/export/VideoExporter.h"
#include "render/Display.h"
#include "render/DisplaySettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <sys/resource.h>
#include <map>
#include <unistd.h>
#include <string>
#include <vector>

// The sample presentation (build/demo.sar) on the headless device at
// 640 × 480: how long the player takes from its start to the end of the
// first frame, and how long its frames take over the whole show.

namespace
{
using Clock = std::chrono::steady_clock;

void SampleStartupToFirstFrame(benchmark::State& state)
{
    SampleRun sample;
    Clock::time_point firstFrame;
    sample.run.afterFrame = [&](Demo& demo, Display&) {
        firstFrame = Clock::now();
        demo.quit = true;
    };
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        if (sample.play({}) != 0)
        {
            state.SkipWithError("the run failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(firstFrame - start).count());
    }
}
BENCHMARK(SampleStartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole show under the recording clock at 60 frames a second with the
// capture switched off, so frames follow each other as fast as they render;
// counters give the mean and the 99th percentile frame time (ms) and the
// mean frames per second.
void SampleFrames(benchmark::State& state)
{
    SampleRun sample;
    std::vector<double> times;
    Clock::time_point last;
    sample.run.started = [&](Demo& demo, Display&) {
        demo.captureEnabled = false;
        last = Clock::now();
    };
    sample.run.afterFrame = [&](Demo&, Display&) {
        const Clock::time_point now = Clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    };
    for (auto _ : state)
    {
        times.clear();
        if (sample.play({"-video", sample.dir / "f", "-fps", "60", "-start", "0", "-end", "40"}) != 0)
        {
            state.SkipWithError("the run failed");
            break;
        }
    }
    if (times.empty())
        return;
    double sum = 0;
    for (double t : times)
        sum += t;
    std::sort(times.begin(), times.end());
    const double mean = sum / double(times.size());
    state.counters["frames"] = double(times.size());
    state.counters["mean_ms"] = mean;
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["fps"] = 1000.0 / mean;
}
BENCHMARK(SampleFrames)->Unit(benchmark::kSecond)->Iterations(1);

// Recording the sample's first 8 s at 640 × 480 and 25 frames a second
// through ffv1, with its sound (argument 1: the mixer pulled by the frame
// clock, the PCM stream in the file) and without (argument 0: the sounds
// play into the silent device and nothing mixes them, the file has no
// soundtrack). The time is the whole run, start-up included.
void SampleRecording(benchmark::State& state)
{
    SampleRun sample;
    const bool withSound = state.range(0) != 0;
    sample.run.created = [withSound](Demo& demo) { demo.recordSound = withSound; };
    std::FILE* quiet = std::fopen("/dev/null", "w");
    sample.run.err = quiet;
    std::map<std::string, int> codecs;
    listVideoCodecs(640, 480, codecs);
    const std::string ffv1 = std::to_string(codecs["ffv1"]);
    // The processor time of every thread of the process: the machine's
    // load stretches the wall time far more than the work.
    const auto processSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    };
    double processTime = 0;
    for (auto _ : state)
    {
        const double before = processSeconds();
        if (sample.play({"-video", sample.dir / "sample.avi", "-codec", ffv1, "-fps", "25", "-start", "0", "-end",
                         "8"}) != 0)
        {
            state.SkipWithError("the run failed");
            break;
        }
        processTime += processSeconds() - before;
    }
    state.counters["process_cpu_s"] = processTime;
    std::fclose(quiet);
}
BENCHMARK(SampleRecording)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(5);

// The resident memory of this process in bytes.
double residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// The bytes the process holds from malloc (in use, whether in the heap or
// mapped by itself): unlike the resident size, untouched by how the heap is
// laid out.
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

std::string scriptTime(double seconds)
{
    char text[32];
    const int ms = int(std::lround(seconds * 1000.0));
    std::snprintf(text, sizeof text, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

// An hour of presentation time in one run: every 12 seconds the sample's
// metas are loaded, their scenes played and the metas freed again, recorded
// at 64 × 48 with the capture off. Counters: the resident memory at the end
// of the first cycle and its growth from there (and from the tenth) to the
// end of the last, the growth of the memory taken from malloc over the same
// cycles (MB), and the growth of the count of live device objects.
void SampleSoakHour(benchmark::State& state)
{
    constexpr double CYCLE = 12.0;
    // GLIM_SOAK_CYCLES shortens the run, e.g. for a heap profile.
    const char* cyclesText = std::getenv("GLIM_SOAK_CYCLES");
    const int CYCLES = cyclesText ? std::max(2, std::atoi(cyclesText)) : 300;
    constexpr int FPS = 2;
    SampleRun sample(64, 48);
    const std::filesystem::path content = sample.dir / "content";
    std::filesystem::create_directories(content);
    for (const auto& entry : std::filesystem::directory_iterator(GLIM_SAMPLE_CONTENT))
        if (entry.path().filename() != "scene.scr")
            std::filesystem::copy_file(entry.path(), content / entry.path().filename());
    {
        std::ofstream script(content / "scene.scr");
        script << "0:00.000 disablelogos 1\n";
        for (int k = 0; k < CYCLES; ++k)
        {
            const double t = k * CYCLE;
            auto at = [&](double offset, const std::string& command) {
                script << scriptTime(t + offset) << " " << command << "\n";
            };
            at(0, "loadmetascript meta1.mts");
            at(0, "loadmetascript meta2.mts");
            at(0, "activemeta meta1.mts");
            if (k > 0)
                at(0, "freemeta idle");
            at(0, "start title");
            at(0, "cam title 0");
            at(2, "stop title");
            at(2, "start hall");
            at(2, "cam hall 0");
            at(4, "start monitor");
            at(4, "cam monitor 0");
            at(4, "setrt spinner monitor.lwo@Screen");
            at(4, "start spinner");
            at(4, "stop hall");
            at(6, "activemeta meta2.mts");
            at(6, "freemeta meta1.mts");
            at(6, "start tunnel");
            at(6, "cam tunnel 0");
            at(6, "start letters");
            at(6, "cam letters 0");
            at(10, "createmeta idle");
            at(10, "activemeta idle");
            at(10, "freemeta meta2.mts");
        }
        script << scriptTime(CYCLES * CYCLE) << " stopdemo\n";
    }
    WorkingDir inContent{content.string()};
    sample.archive = "nosuch.sar";

    // Memory just before each cycle's loading, at its 11th second.
    std::vector<double> resident, heap;
    std::vector<long> deviceObjects;
    int32_t nextSample = int32_t((CYCLE - 1.0) * FPS);
    sample.run.started = [&](Demo& demo, Display&) { demo.captureEnabled = false; };
    sample.run.afterFrame = [&](Demo& demo, Display&) {
        if (demo.frameCount >= nextSample)
        {
            resident.push_back(residentBytes());
            heap.push_back(heapBytes());
            deviceObjects.push_back(gfx::Object::liveCount());
            if (std::getenv("GLIM_SOAK_TRACE"))
                std::fprintf(stderr, "cycle %zu: resident %.2f MB, heap %.3f MB, device objects %ld\n",
                             resident.size(), resident.back() / 1e6, heap.back() / 1e6, deviceObjects.back());
            nextSample += int32_t(CYCLE * FPS);
        }
    };
    for (auto _ : state)
    {
        if (sample.play({"-video", sample.dir / "f", "-fps", std::to_string(FPS), "-start", "0",
                         "-end", std::to_string(int(CYCLES * CYCLE) + 1)}) != 0)
        {
            state.SkipWithError("the run failed");
            break;
        }
    }
    if (resident.size() < 2)
        return;
    state.counters["cycles"] = double(resident.size());
    state.counters["first_MB"] = resident.front() / 1e6;
    state.counters["growth_MB"] = (resident.back() - resident.front()) / 1e6;
    state.counters["heap_growth_MB"] = (heap.back() - heap.front()) / 1e6;
    // The driver's pools and caches fill over the first cycles; from the
    // tenth on, growth is what the run keeps.
    if (resident.size() > 10)
        state.counters["growth_from_10th_MB"] = (resident.back() - resident[9]) / 1e6;
    state.counters["device_object_growth"] = double(deviceObjects.back() - deviceObjects.front());
}
BENCHMARK(SampleSoakHour)->Unit(benchmark::kSecond)->Iterations(1);
}  // namespace

BENCHMARK_MAIN();
