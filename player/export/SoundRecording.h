#pragma once

#include "player/export/WavWriter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DirectSoundDevice;
class VideoExporter;

// The soundtrack of a recording. While recording, every sound plays into a
// device that is heard nowhere; this pulls its mixer by the recording's
// clock instead of an audio device's: the player advances it to the time of
// each script command before the command runs and to the time of each frame
// before the frame is drawn, so a sound starts on its own sample however
// the frames fall. Time is counted in samples from the presentation's start
// (no drift however long it runs); what is mixed before the recording's
// start time is dropped, so a sound started earlier enters at the position
// it has reached. What is mixed from the start on goes to the AVI recorders
// and to the WAV files beside BMP sequences.
class SoundRecording
{
public:
    static constexpr int RATE = 44100;
    static constexpr int CHANNELS = 2;

    // `device` must mix on demand (`DirectSoundDevice::openSilent`); it is
    // not owned and must outlive this object.
    SoundRecording(DirectSoundDevice& device, int framesPerSecond, int startSeconds, int endSeconds);
    ~SoundRecording();
    SoundRecording(const SoundRecording&) = delete;
    SoundRecording& operator=(const SoundRecording&) = delete;

    // The sample of presentation time `ms` (rounded down), and of the start
    // of recorded frame `frame` (its presentation time start + frame ÷ fps).
    static int64_t sampleAtMs(int64_t ms);
    int64_t sampleOfFrame(int64_t frame) const;

    // Where the sound goes: an AVI recorder (not owned), a WAV file to be
    // written under `fileName` (made when the first sound plays, so a
    // presentation without sound gets none), and a test's tap.
    void addExporter(VideoExporter* exporter);
    void addWav(const std::string& fileName);
    std::function<void(const int16_t* samples, int frames)> tap;

    // Mixes the presentation's sound up to sample `until` (nothing when it
    // is there already) and hands what lies inside the recording on. False,
    // with `error` set, when a WAV file could not be made or written (an
    // AVI recorder reports its own failures).
    bool advanceTo(int64_t until, std::string* error = nullptr);
    int64_t mixed() const { return m_mixed; }
    // Whether any sound has played into the recording's device.
    bool hasPlayed() const;

    // Ends the WAV files. When `keep` (a sound played and frames were
    // recorded), each is completed under its ".part" name, which `parts`
    // gets by the file's name, for the player to put in place with the
    // frames beside it; else each is removed. False, with `error` set, when
    // one could not be completed.
    bool closeWavs(bool keep, std::map<std::string, std::string>& parts, std::string* error = nullptr);

private:
    // Starts the WAV files with the silence recorded before the first sound.
    bool openWavs(std::string* error);

    DirectSoundDevice& m_device;
    const int m_fps;
    const int64_t m_startSample;
    const int64_t m_endSample;
    int64_t m_mixed = 0;  // samples of presentation time mixed so far
    std::vector<VideoExporter*> m_exporters;
    std::vector<std::string> m_wavNames;
    std::vector<std::unique_ptr<WavWriter>> m_wavs;  // once a sound has played
    std::vector<int16_t> m_piece;
};
