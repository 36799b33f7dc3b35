// Packs and unpacks the same inputs as `bzip2 -9` and `bzip2 -d` and prints
// times and sizes side by side: 8 MB and 1 MB of text (C headers), of
// executable code (a large shared library) and of random bytes, and the
// packing time of 8 MB of zeros and of a short repeating pattern. Times are
// the best of a few runs; bzip2 runs as a separate process through the shell.
#include "TestSupport.h"
#include "foundation/ArchiveFile.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr size_t kBig = 8u << 20;
constexpr size_t kSmall = 1u << 20;
constexpr int kRuns = 3;

using Clock = std::chrono::steady_clock;

template <class F>
double bestSeconds(F&& f)
{
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i)
    {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

std::string textInput()
{
    std::vector<fs::path> headers;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator("/usr/include", ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".h")
            headers.push_back(it->path());
    std::sort(headers.begin(), headers.end());
    std::string text;
    for (const fs::path& h : headers)
    {
        if (text.size() >= kBig)
            break;
        text += readWholeFile(h.string());
    }
    text.resize(kBig, ' ');
    return text;
}

std::string codeInput()
{
    std::string best;
    for (const char* lib : {"/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1", "/usr/lib/x86_64-linux-gnu/libLLVM-14.so.1",
                            "/usr/lib/x86_64-linux-gnu/libstdc++.so.6"})
    {
        const std::string bytes = readWholeFile(lib);
        if (bytes.size() > best.size())
            best = bytes;
        if (best.size() >= kBig + (4u << 20))
            break;
    }
    // Skip the headers and tables at the front: the code follows them.
    const size_t from = best.size() > kBig + (4u << 20) ? 4u << 20 : 0;
    std::string code = best.substr(from, kBig);
    code.resize(kBig, '\0');
    return code;
}

std::string randomInput()
{
    std::mt19937_64 rng(42);
    std::string s(kBig, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

struct Measure
{
    double packSeconds = 0, unpackSeconds = 0;
    size_t packedSize = 0;
};

Measure ours(const std::string& input, const std::string& archive)
{
    Measure m;
    DiskFile disk("");
    m.packSeconds = bestSeconds([&] {
        fs::remove(archive);
        ArchiveWriter w(&disk);
        w.openArchive(archive.c_str());
        w.create("entry");
        w.write(input.data(), static_cast<uint32_t>(input.size()));
        if (!w.close() || !w.finish())
            std::fprintf(stderr, "packing failed: %s\n", w.error().c_str());
    });
    m.packedSize = fs::file_size(archive);
    m.unpackSeconds = bestSeconds([&] {
        ArchiveFile a(&disk);
        if (!a.openArchive(archive.c_str()) || !a.open("entry") || a.size != input.size())
            std::fprintf(stderr, "unpacking failed\n");
    });
    return m;
}

Measure bzip2(const std::string& inputPath)
{
    Measure m;
    const std::string packed = inputPath + ".bz2";
    m.packSeconds = bestSeconds([&] { std::system(("bzip2 -9 -c '" + inputPath + "' > '" + packed + "'").c_str()); });
    m.packedSize = fs::file_size(packed);
    m.unpackSeconds = bestSeconds([&] { std::system(("bzip2 -d -c '" + packed + "' > /dev/null").c_str()); });
    return m;
}
}

int main()
{
    if (std::system("bzip2 --help > /dev/null 2>&1") != 0)
    {
        std::fprintf(stderr, "bzip2 is not installed\n");
        return 1;
    }
    TempDir dir;
    struct Input
    {
        std::string name, bytes;
    };
    const std::string text = textInput(), code = codeInput(), random = randomInput();
    const std::vector<Input> inputs = {
        {"text 8 MB", text},           {"code 8 MB", code},           {"random 8 MB", random},
        {"text 1 MB", text.substr(0, kSmall)}, {"code 1 MB", code.substr(0, kSmall)},
        {"random 1 MB", random.substr(0, kSmall)},
    };
    std::printf("%-12s %10s %10s %6s | %8s %8s %6s | %8s %8s %6s\n", "input", "sarc size", "bzip2 size", "ratio",
                "pack s", "bzip2 s", "ratio", "unpack s", "bunzip s", "ratio");
    for (const Input& in : inputs)
    {
        const std::string path = dir.write("input", in.bytes);
        const Measure a = ours(in.bytes, dir / "out.sar");
        const Measure b = bzip2(path);
        std::printf("%-12s %10zu %10zu %6.3f | %8.3f %8.3f %6.2f | %8.3f %8.3f %6.2f\n", in.name.c_str(), a.packedSize,
                    b.packedSize, double(a.packedSize) / double(b.packedSize), a.packSeconds, b.packSeconds,
                    a.packSeconds / b.packSeconds, a.unpackSeconds, b.unpackSeconds,
                    a.unpackSeconds / b.unpackSeconds);
        std::fflush(stdout);
    }
    std::string pattern(kBig, '\0');
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = "glimmer"[i % 7];
    for (const Input& in : std::vector<Input>{{"zeros 8 MB", std::string(kBig, '\0')}, {"pattern 8 MB", pattern}})
    {
        const Measure a = ours(in.bytes, dir / "out.sar");
        std::printf("%-12s %10zu packed in %.3f s, unpacked in %.3f s\n", in.name.c_str(), a.packedSize, a.packSeconds,
                    a.unpackSeconds);
    }
    return 0;
}
