#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sound files made by the tests themselves: WAV by hand, Ogg Vorbis with
// libvorbisenc, mp3 with FFmpeg's encoder.
namespace testfiles
{
// `frames` frames of a tone whose pitch rises, interleaved by `channels`
// (the right channel is the left one inverted), at about a quarter of full scale.
std::vector<int16_t> tone(int frames, int channels, int rate);

// A RIFF WAVE file of 16-bit PCM (or 8-bit, the samples' high bytes made unsigned).
std::vector<uint8_t> wav(const std::vector<int16_t>& samples, int channels, int rate, int bits = 16);

// An Ogg Vorbis file; empty when the encoder refuses the format.
std::vector<uint8_t> ogg(const std::vector<int16_t>& samples, int channels, int rate, float quality = 0.3f);

// An mp3 file (with the encoder's delay recorded in its header); empty,
// with `why` set, when no mp3 encoder is installed.
std::vector<uint8_t> mp3(const std::vector<int16_t>& samples, int channels, int rate, std::string* why = nullptr);
}
