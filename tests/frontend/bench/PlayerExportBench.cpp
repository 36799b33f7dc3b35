/*
 * Times the player export end to end and sets each time beside a shell command that does
 * comparable work. The measured work and its anchor take turns within one loop pass, so a change
 * in machine load tends to reach both halves of a pair. The sections share one temporary folder
 * and rely on their order: the opening test reads the player file that the export test left there,
 * and the last section first builds a project folder and a folder holding only the exported
 * player.
 */
#include "TestSupport.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "frontend/PlayerExport.h"
#include "player/EmbeddedPresentation.h"
#include "player/LocalizedString.h"
#include "player/ProjectFile.h"
#include "player/ProjectSettings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

// Whole-operation timings of the player export against the tools a user
// would otherwise reach for, in interleaved pairs:
//   export of a 100 MB scene of incompressible entries   vs  cp + md5sum
//   export adding a 5 MB audio entry                      vs  sarc append
//   opening a 100 MB embedded presentation                vs  md5sum
//   the exported sample's first frame, as a whole run     vs  the player's
// Run from the build folder: bench/standalone_export_bench [PAIRS]
namespace
{
using Clock = std::chrono::steady_clock;

double seconds(const std::function<void()>& work)
{
    // The steady clock does not jump when the system time is adjusted. An exception from the work
    // passes through, and no time is returned.
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void run(const std::string& command)
{
    // A nonzero result covers a command that failed as well as a shell that could not start. The
    // benchmark goes on either way and the time is still counted, so look at stderr before
    // believing a figure.
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
}

void report(const char* what, std::vector<double> a, std::vector<double> b)
{
    std::vector<double> ratio;
    // Ratios are taken per pair, before any sorting, so each compares two neighbouring runs: 0.5 s
    // against 0.25 s gives 2.0, and a value below 1 means ours was faster. The lists must be
    // equally long.
    for (size_t i = 0; i < a.size(); ++i)
        ratio.push_back(a[i] / b[i]);
    // The list comes by value, so sorting leaves the caller's order alone. Of 7 values the median
    // is element 3; of 8 it is element 4, the upper of the middle two. An empty list is not
    // allowed.
    auto show = [](const char* name, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("  %-8s min %.3f  median %.3f  max %.3f\n", name, v.front(), v[v.size() / 2], v.back());
    };
    std::printf("%s (%zu pairs)\n", what, a.size());
    show("ours s", a);
    show("anchor s", b);
    show("ratio", ratio);
}

void writeScene(const std::string& path, size_t entries, size_t entrySize)
{
    DiskFile disk("");
    ArchiveWriter writer(&disk);
    writer.openArchive(path.c_str(), 0x5A51, 1);
    std::mt19937 random(7);
    // Filled in whole 32-bit words, so 4096 bytes are 1024 words and other sizes round down to a
    // multiple of 4. The fixed seed gives the same scene on each run.
    std::vector<uint32_t> bytes(entrySize / 4);
    for (size_t i = 0; i < entries; ++i)
    {
        for (uint32_t& v : bytes)
            v = random();
        writer.create(("data" + std::to_string(i) + ".bin").c_str());
        writer.write(bytes.data(), uint32_t(bytes.size() * 4));
        writer.close();
    }
    writer.create("scene.scr");
    // 24 counts the text without its terminating zero.
    writer.write("0:00.000 disablelogos 1\n", 24);
    writer.close();
    writer.finish();
}
}

int main(int argc, char** argv)
{
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 7;
    // Taken before WorkingDir moves the process into the temporary folder, as the program paths
    // below are built from it.
    const std::string build = std::filesystem::current_path();
    const std::string player = build + "/player/glimmerhold";
    const std::string sarc = build + "/tools/sarc";
    g_language = LANGUAGE_ENGLISH;
    TempDir dir;
    ScopedEnv tmpdir{"TMPDIR", dir.path()};
    WorkingDir cwd{dir.path()};
    std::printf("load: ");
    // The command writes to the same stdout from another process; without the flush its output
    // could come before the buffered label.
    std::fflush(stdout);
    run("cut -d' ' -f1-3 /proc/loadavg");

    std::printf("making a 100 MB scene of incompressible entries...\n");
    writeScene(dir / "big.qzs", 10, 10 << 20);
    ProjectSettings settings;
    settings.SceneFile = dir / "big.qzs";
    std::vector<double> ours, anchor;
    for (int i = 0; i < pairs; ++i)
    {
        ours.push_back(seconds([&] { exportPlayer(settings, dir / "big-player", player); }));
        anchor.push_back(
            seconds([&] { run("cp '" + dir / "big.qzs" + "' '" + dir / "copy.qzs" + "' && md5sum '" + dir / "copy.qzs" + "' >/dev/null"); }));
    }
    report("export of a 100 MB scene against cp + md5sum", ours, anchor);

    ours.clear();
    anchor.clear();
    std::printf("opening the embedded presentation...\n");
    for (int i = 0; i < pairs; ++i)
    {
        ours.push_back(seconds([&] {
            embedded::openArchive(embedded::findPresentation((dir / "big-player").c_str()));
        }));
        anchor.push_back(seconds([&] { run("md5sum '" + dir / "big-player" + "' >/dev/null"); }));
    }
    report("opening a 100 MB embedded presentation against md5sum", ours, anchor);

    ours.clear();
    anchor.clear();
    writeScene(dir / "small.qzs", 1, 4096);
    {
        std::mt19937 random(9);
        std::string audio(5 << 20, 0);
        for (char& c : audio)
            c = char(random() % 13);  // a little structure, as sound has
        dir.write("m.wav", audio);
    }
    ProjectSettings withAudio;
    withAudio.SceneFile = dir / "small.qzs";
    withAudio.AudioFile = dir / "m.wav";
    // Differs from withAudio only in the missing audio file, so the difference of the two export
    // times is the cost of that entry: 0.30 s with it and 0.10 s without count as 0.20 s.
    ProjectSettings without = withAudio;
    without.AudioFile.reset();
    for (int i = 0; i < pairs; ++i)
    {
        const double all = seconds([&] { exportPlayer(withAudio, dir / "small-player", player); });
        const double bare = seconds([&] { exportPlayer(without, dir / "small-player", player); });
        ours.push_back(all - bare);
        anchor.push_back(seconds([&] {
            // The append changes its archive, so each pass starts from a fresh copy, whose cost is
            // part of the anchor.
            run("cp '" + dir / "small.qzs" + "' '" + dir / "a.qzs" + "' && '" + sarc + "' append '" + dir / "a.qzs" +
                "' -C '" + dir.path() + "' m.wav >/dev/null");
        }));
    }
    report("packing a 5 MB audio entry in the export against sarc append", ours, anchor);

    ours.clear();
    anchor.clear();
    std::filesystem::create_directories(dir / "sample");
    std::filesystem::create_directories(dir / "alone");
    std::filesystem::copy_file(build + "/demo.sar", dir / "sample/demo.sar");
    ProjectSettings sample;
    // A relative name, which is why the export below runs from inside the sample folder.
    sample.SceneFile = "demo.sar";
    saveProject((dir / "sample/demo.qzp").c_str(), sample);
    {
        WorkingDir inSample(dir / "sample");
        exportPlayer(sample, dir / "alone/show", player);
    }
    // Placed directly before the program, after the cd, so the shell hands these variables to that
    // one command.
    const std::string env = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME='" + dir / "cfg" + "' ";
    const std::string options = " -nosetup -video f -fps 1 -start 0 -end 1 >/dev/null 2>&1";
    for (int i = 0; i < pairs; ++i)
    {
        ours.push_back(seconds([&] { run("cd '" + dir / "alone" + "' && " + env + "./show" + options); }));
        anchor.push_back(seconds([&] { run("cd '" + dir / "sample" + "' && " + env + "'" + player + "' demo.qzp" + options); }));
    }
    report("the exported sample's first frame (whole run) against the player's", ours, anchor);
    return 0;
}
