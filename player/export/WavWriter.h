#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The soundtrack of a BMP sequence: a RIFF WAVE file of 16-bit PCM written
// as the recording runs. Like the AVI it is written under its name with
// ".part" appended and put in place by the recording once it is complete,
// so an earlier file of that name survives a recording that fails or is
// interrupted.
class WavWriter
{
public:
    WavWriter() = default;
    // Lets go of an unfinished file: the ".part" file is removed.
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Starts `fileName` (a new ".part" file of its own,
    // `recording::createPartFile`) for sound of `channels` channels at
    // `rate`. False, with `error` set, when it cannot be created.
    bool open(const std::string& fileName, int rate, int channels, std::string* error = nullptr);
    // Appends `frames` interleaved frames. False, with `error` set, when
    // they cannot be written (the disk is full, the file would pass the 4 GB
    // a WAV file can hold).
    bool write(const int16_t* samples, int frames, std::string* error = nullptr);
    // Completes the header and closes the file, still under its part name
    // (`partName`), for the caller to put in place. False, with
    // `error` set, when that fails; the ".part" file is removed then.
    bool close(std::string* error = nullptr);
    // Removes the ".part" file: the recording keeps no sound.
    void discard();

    bool isOpen() const { return m_file != nullptr; }
    const std::string& fileName() const { return m_fileName; }
    const std::string& partName() const { return m_partName; }
    int64_t framesWritten() const { return m_frames; }

private:
    std::FILE* m_file = nullptr;
    std::string m_fileName;
    std::string m_partName;
    int m_channels = 2;
    int m_rate = 44100;
    int64_t m_frames = 0;
};
