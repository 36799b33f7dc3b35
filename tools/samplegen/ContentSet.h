#pragma once

#include <string>
#include <vector>

// A generated file: its name inside the archive and its bytes.
struct GeneratedFile
{
    std::string name;
    std::string bytes;
};

// The two sets of files the generator writes.
namespace ContentSet
{
// The binary files of the sample presentation (its text files live in sample/).
std::vector<GeneratedFile> sample();
// The player's own pictures and 3D font, read from its resource archive.
std::vector<GeneratedFile> resources();
}
