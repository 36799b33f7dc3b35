#include "SampleRun.h"
#include "player/Demo.h"
#include "player/export/VideoExporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// Recording beside drawing: the sample's first 8 s at 640 × 480 and 25
// frames a second recorded into an AVI file, against two anchors timed in
// the same interleaved rounds: the same run with the capture switched off
// (drawing alone), and the ffmpeg program encoding the same frames, read
// from BMP files recorded beforehand, with the same encoder and settings.
// A recording that overlaps fully takes as long as the larger anchor; the
// ratio printed is recording ÷ max(drawing, ffmpeg). Without ffmpeg the
// ratio is to the drawing alone, and the output says so.

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 7;

struct Encoder
{
    const char* name;
    // What the recorder hands this encoder (the first of its formats that
    // keeps BGRA's colours, else its preferred one), so ffmpeg gets the same.
    const char* pixelFormat;
};

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Runs a program and waits for it; its wall time, or a negative number when
// it cannot run or fails.
double timeProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    // What the program prints goes nowhere: only its time counts.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return seconds(start);
}

bool haveFfmpeg()
{
    return timeProgram({"ffmpeg", "-nostdin", "-version"}) >= 0;
}

struct Spread
{
    double min, median, max;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

std::string loadAverage()
{
    double load[3] = {};
    if (getloadavg(load, 3) != 3)
        return "load average unknown";
    char text[96];
    std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f on %ld cores", load[0], load[1], load[2],
                  sysconf(_SC_NPROCESSORS_ONLN));
    return text;
}

void RecordingBesideDrawing(benchmark::State& state, Encoder encoder)
{
    SampleRun sample;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    sample.run.err = quiet;
    bool capture = true;
    sample.run.started = [&capture](Demo& demo, Display&) { demo.captureEnabled = capture; };
    std::map<std::string, int> codecs;
    listVideoCodecs(640, 480, codecs);
    if (!codecs.count(encoder.name))
    {
        state.SkipWithError("the encoder is not offered");
        std::fclose(quiet);
        return;
    }
    const std::string codec = std::to_string(codecs[encoder.name]);
    const std::vector<std::string> span = {"-fps", "25", "-start", "0", "-end", "8"};
    const auto play = [&](std::vector<std::string> args) {
        args.insert(args.end(), span.begin(), span.end());
        const Clock::time_point start = Clock::now();
        return sample.play(args) == 0 ? seconds(start) : -1.0;
    };
    // The frames ffmpeg encodes: the same run recorded to BMP files.
    const bool ffmpeg = haveFfmpeg();
    if (ffmpeg && play({"-video", sample.dir / "f"}) < 0)
    {
        state.SkipWithError("the BMP recording failed");
        std::fclose(quiet);
        return;
    }
    const std::vector<std::string> encode = {"ffmpeg",       "-nostdin", "-v",     "error",  "-y",
                                             "-framerate",   "25",       "-i",     sample.dir / "f%04d.bmp",
                                             "-c:v",         encoder.name, "-pix_fmt", encoder.pixelFormat,
                                             "-q:v",         "3",        sample.dir / "anchor.avi"};
    std::vector<double> recording, drawing, encoding, ratio;
    const std::string loadBefore = loadAverage();
    for (auto _ : state)
        for (int round = 0; round < kRounds && !state.error_occurred(); ++round)
        {
            double r = 0, d = 0, e = 0;
            // The order turns from round to round so that none always runs first.
            for (int step = 0; step < 3; ++step)
                switch ((round + step) % 3)
                {
                case 0:
                    capture = true;
                    r = play({"-video", sample.dir / "sample.avi", "-codec", codec});
                    break;
                case 1:
                    capture = false;
                    d = play({"-video", sample.dir / "off.avi", "-codec", codec});
                    break;
                default:
                    e = ffmpeg ? timeProgram(encode) : 0.0;
                }
            if (r < 0 || d < 0 || e < 0)
            {
                state.SkipWithError("a run failed");
                break;
            }
            recording.push_back(r);
            drawing.push_back(d);
            encoding.push_back(e);
            ratio.push_back(r / std::max(d, e));
        }
    std::fclose(quiet);
    if (ratio.empty())
        return;
    std::printf("%s: %zu interleaved rounds; %s before, %s after\n", encoder.name, ratio.size(), loadBefore.c_str(),
                loadAverage().c_str());
    if (!ffmpeg)
        std::printf("  ffmpeg is not installed: the ratio is to the drawing alone\n");
    const auto line = [](const char* label, const std::vector<double>& values, const char* unit) {
        const Spread s = spread(values);
        std::printf("  %-22s min %7.3f  median %7.3f  max %7.3f %s\n", label, s.min, s.median, s.max, unit);
    };
    line("recording", recording, "s");
    line("drawing alone", drawing, "s");
    if (ffmpeg)
        line("ffmpeg encoding", encoding, "s");
    line("ratio to the larger", ratio, "");
    std::fflush(stdout);
    const Spread s = spread(ratio);
    state.counters["ratio_min"] = s.min;
    state.counters["ratio_median"] = s.median;
    state.counters["ratio_max"] = s.max;
}
BENCHMARK_CAPTURE(RecordingBesideDrawing, ffv1, Encoder{"ffv1", "bgr0"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(RecordingBesideDrawing, mjpeg, Encoder{"mjpeg", "yuvj420p"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
}  // namespace
