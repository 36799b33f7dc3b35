/*
 * Pulls mixed sound from the device in pieces up to a requested sample, cuts off what lies before
 * the start time and passes the rest to the exporters, the open WAV files and the tap. m_mixed is
 * the position they share and only moves forward. WAV names wait in m_wavNames until the device
 * has played something, then become writers in m_wavs, which are completed or discarded at the
 * end.
 */
#include "player/export/SoundRecording.h"

#include "player/export/VideoExporter.h"
#include "sound/DirectSoundDevice.h"

#include <algorithm>

namespace
{
// Frames mixed at a time: the buffer stays small however far one advance goes.
constexpr int64_t kPieceFrames = 8192;
}

// An end before the start is raised to the start, so nothing is kept; a frame rate below 1 becomes
// 1, which keeps sampleOfFrame from dividing by zero.
SoundRecording::SoundRecording(DirectSoundDevice& device, int framesPerSecond, int startSeconds, int endSeconds)
    : m_device(device),
      m_fps(std::max(framesPerSecond, 1)),
      m_startSample(int64_t(startSeconds) * RATE),
      m_endSample(std::max(int64_t(endSeconds) * RATE, m_startSample))
{
}

SoundRecording::~SoundRecording() = default;

int64_t SoundRecording::sampleAtMs(int64_t ms)
{
    return ms * RATE / 1000;
}

int64_t SoundRecording::sampleOfFrame(int64_t frame) const
{
    // Multiplying first keeps rounding from adding up: at 24 frames a second from start 0, frame 1
    // is sample 1837 and frame 2 is 3675.
    return m_startSample + frame * RATE / m_fps;
}

void SoundRecording::addExporter(VideoExporter* exporter)
{
    if (exporter)
        m_exporters.push_back(exporter);
}

void SoundRecording::addWav(const std::string& fileName)
{
    m_wavNames.push_back(fileName);
}

bool SoundRecording::openWavs(std::string* error)
{
    // m_mixed does not yet count the piece just rendered, so the silence ends exactly where
    // advanceTo starts writing that piece.
    const int64_t silent = std::max<int64_t>(m_mixed - m_startSample, 0);
    const std::vector<int16_t> zeros(size_t(kPieceFrames) * CHANNELS, 0);
    for (const std::string& name : m_wavNames)
    {
        auto wav = std::make_unique<WavWriter>();
        std::string why;
        bool ok = wav->open(name, RATE, CHANNELS, &why);
        for (int64_t done = 0; ok && done < silent;)
        {
            const int n = int(std::min(silent - done, kPieceFrames));
            ok = wav->write(zeros.data(), n, &why);
            done += n;
        }
        if (!ok)
        {
            if (error)
                *error = "\"" + name + "\": " + why;
            return false;
        }
        m_wavs.push_back(std::move(wav));
    }
    m_wavNames.clear();
    return true;
}

bool SoundRecording::hasPlayed() const
{
    return m_device.hasPlayed();
}

bool SoundRecording::advanceTo(int64_t until, std::string* error)
{
    // Nothing past the end time is recorded; beyond it the mixer need not run.
    until = std::min(until, m_endSample);
    bool ok = true;
    while (m_mixed < until)
    {
        const int frames = int(std::min(until - m_mixed, kPieceFrames));
        m_piece.resize(size_t(frames) * CHANNELS);
        m_device.render(m_piece.data(), frames);
        if (!m_wavNames.empty() && m_device.hasPlayed() && !openWavs(error))
        {
            // Dropping the names prevents another attempt at the next piece; files opened before
            // the failure stay in m_wavs and still receive sound.
            m_wavNames.clear();
            ok = false;
        }
        // The part of the piece before the start time is dropped.
        const int skip = int(std::clamp<int64_t>(m_startSample - m_mixed, 0, frames));
        m_mixed += frames;
        // With the start at 44100 and 40960 samples mixed before it, a piece of 8192 skips 3140
        // and keeps 5052.
        const int kept = frames - skip;
        if (kept == 0)
            continue;
        const int16_t* samples = m_piece.data() + size_t(skip) * CHANNELS;
        for (VideoExporter* exporter : m_exporters)
            exporter->writeSound(samples, kept);
        for (const auto& wav : m_wavs)
        {
            std::string why;
            if (wav->isOpen() && !wav->write(samples, kept, &why))
            {
                if (error)
                    *error = "\"" + wav->fileName() + "\": " + why;
                wav->discard();
                ok = false;
            }
        }
        if (tap)
            tap(samples, kept);
    }
    return ok;
}

bool SoundRecording::closeWavs(bool keep, std::map<std::string, std::string>& parts, std::string* error)
{
    // One file that cannot be completed does not end the loop, so the others are still handled.
    bool ok = true;
    for (const auto& wav : m_wavs)
    {
        if (!wav->isOpen())
            continue;
        if (!keep)
            wav->discard();
        else if (wav->close(error))
            parts[wav->fileName()] = wav->partName();
        else
            ok = false;
    }
    return ok;
}
