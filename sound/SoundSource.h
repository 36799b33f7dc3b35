#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class File;

// A decoded sound: PCM delivered in pieces, signed 16-bit little-endian
// interleaved by channel (8-bit unsigned where a WAV file stores it so).
// Sources are read by one thread at a time; the loop flag may be changed
// from another.
class SoundSource
{
public:
    virtual ~SoundSource() = default;

    virtual void setLoop(bool on) { loop = on; }
    virtual void setReadPosition(int32_t offset) { readPosition = offset; }
    // Up to `length` bytes into `buffer`: the count delivered, 0 at the end
    // of a sound that does not loop (a Vorbis source delivers silence
    // instead), negative on a decoding error that the next read may get past.
    virtual int32_t read(void* buffer, int32_t length) = 0;
    virtual int32_t bits() const = 0;
    virtual int32_t channels() const = 0;
    virtual int32_t rate() const = 0;
    virtual float duration() const { return 0.0f; }  // seconds
    virtual int32_t totalBytes() const { return 0; }
    // A new source of the same sound with read state (and decoder) of its
    // own, reading from the start; the bytes are shared.
    virtual std::unique_ptr<SoundSource> clone() const = 0;

    int32_t blockAlign() const { return channels() * bits() / 8; }

    int32_t readPosition = 0;
    std::atomic<bool> loop{false};
};

using SoundBytes = std::shared_ptr<const std::vector<uint8_t>>;

// A source for the file `name`, chosen by the last three characters of the
// name without regard to case: "ogg" an Ogg Vorbis source, "wav" a WAV
// source, anything else none. The file is read whole through a clone of
// `archive`. A file that is missing gives none; one that does not decode
// is reported and gives none.
std::unique_ptr<SoundSource> createSoundSource(File& archive, const char* name);
// The same without reporting: what would be reported (what is wrong with a
// file that is there) goes to `problem`, which is empty otherwise.
std::unique_ptr<SoundSource> readSoundSource(File& archive, const char* name, std::string& problem);
// The same for a file's bytes in memory; `name` only chooses the kind.
std::unique_ptr<SoundSource> createSoundSource(SoundBytes bytes, const char* name);

// The whole file `name` read through a clone of `from`; null when it
// cannot be opened or read, or holds nothing (then `empty`, if given, is set).
SoundBytes readSoundFile(File& from, const char* name, bool* empty = nullptr);
