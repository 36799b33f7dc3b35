// sample_generator: writes the generated files of the sample presentation
// (objects, pictures, the tune and a sound) or the player's own resource
// files (loading picture, logos, fonts) into a folder. Every byte comes from
// the generator's own code, and the same build always writes the same bytes.
//
//   sample_generator sample OUTDIR
//   sample_generator resources OUTDIR
//
// Each file is written under a temporary name and renamed into place, so an
// interrupted run leaves no half-written file. Exit status 0 on success, 1
// when a file cannot be written, 2 on wrong usage.
#include "samplegen/ContentSet.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
bool writeFile(const fs::path& path, const std::string& bytes)
{
    const fs::path part = path.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
        {
            std::error_code ec;
            fs::remove(part, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(part, path, ec);
    return !ec;
}
}

int main(int argc, char** argv)
{
    const std::string set = argc == 3 ? argv[1] : "";
    if (set != "sample" && set != "resources")
    {
        std::fputs("usage: sample_generator sample|resources OUTDIR\n", stderr);
        return 2;
    }
    const fs::path dir = argv[2];
    std::error_code ec;
    fs::create_directories(dir, ec);
    try
    {
        for (const GeneratedFile& f : set == "sample" ? ContentSet::sample() : ContentSet::resources())
            if (!writeFile(dir / f.name, f.bytes))
            {
                std::fprintf(stderr, "sample_generator: cannot write \"%s\"\n", (dir / f.name).c_str());
                return 1;
            }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "sample_generator: %s\n", e.what());
        return 1;
    }
    return 0;
}
