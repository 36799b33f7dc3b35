#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes sounds in the two formats the program plays.
namespace SoundFiles
{
// An Ogg Vorbis stream (libvorbisenc, variable bit rate) of interleaved
// 16-bit samples. The stream's serial number is fixed so the same samples
// always give the same bytes.
std::string oggVorbis(const std::vector<int16_t>& samples, int channels, int rate, float quality);
// A RIFF WAVE file of 16-bit PCM: the 16-byte format chunk, then the data chunk.
std::string wav(const std::vector<int16_t>& samples, int channels, int rate);
}
