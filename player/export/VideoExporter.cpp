#include "player/export/VideoExporter.h"

#include "foundation/DiskFile.h"
#include "foundation/Log.h"
#include "foundation/Report.h"
#include "foundation/String.h"
#include "platform/gfx/Device.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/AviWriter.h"
#include "player/ProjectSettings.h"
#include "render/Engine.h"
#include "sound/SoundSource.h"

#include <cstdio>

namespace
{
const char* const kCodecMessage = "Der gewählte Videocodec konnte nicht initialisiert werden.\n";
const char* const kAudioMessage = "Audio-Datei kann nicht geladen bzw. wiedergegeben werden.";
// The soundtrack's format: what the presentation's sound runs at.
constexpr int kSoundRate = 44100;
constexpr int kSoundChannels = 2;

void logLine(const std::string& text)
{
    logStream << text << "\n";
    logStream.flush();
}

// Skips `frames` sample frames of `audio` by reading them.
void skipSound(media::AudioDecoder& audio, int64_t frames)
{
    std::vector<int16_t> scrap(4096 * size_t(audio.channels()));
    while (frames > 0)
    {
        const int n = audio.read(scrap.data(), int(std::min<int64_t>(frames, 4096)));
        if (n <= 0)
            break;
        frames -= n;
    }
}
}

VideoExporter::VideoExporter(Engine* owner) : m_owner(owner)
{
}

VideoExporter::~VideoExporter()
{
    finish();
}

int64_t VideoExporter::framesWritten() const
{
    return m_writer ? m_writer->framesWritten() : 0;
}

std::string VideoExporter::eyeFileName(const std::string& name, int eye)
{
    const size_t slash = name.find_last_of("/\\");
    const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < baseStart)
        dot = name.size();
    return name.substr(0, dot) + (eye == 0 ? "_left" : "_right") + name.substr(dot);
}

std::unique_ptr<media::AudioDecoder> VideoExporter::openAudio(const ProjectSettings& settings, File* archive)
{
    if (!settings.AudioActivated || !settings.AudioFile || settings.AudioFile->empty())
        return nullptr;
    const char* fileName = settings.AudioFile->c_str();
    SoundBytes bytes = archive && archive->exists(fileName) ? readSoundFile(*archive, fileName) : nullptr;
    if (!bytes)
    {
        DiskFile disk;
        bytes = readSoundFile(disk, fileName);
    }
    std::string error = "it cannot be read";
    std::unique_ptr<media::AudioDecoder> audio;
    if (bytes && !bytes->empty())
    {
        auto input = media::MediaInput::open(media::memoryInput(bytes), fileName, &error);
        if (input)
            audio = media::AudioDecoder::open(std::move(input), kSoundRate, kSoundChannels, &error);
    }
    if (!audio)
    {
        logLine(std::string("Audio file \"") + fileName + "\" of the video: " + error);
        reportError(REPORT_LOAD, (std::string(kAudioMessage) + "\n\"" + fileName + "\": " + error).c_str());
        return nullptr;
    }
    const double start = settings.VideoStartTime;
    if (start > 0.0 && !audio->seek(start))
        skipSound(*audio, int64_t(start * kSoundRate));
    return audio;
}

bool VideoExporter::init(const ProjectSettings& settings, const std::string& outputFile, int width, int height,
                         File* archive)
{
    finish();
    m_failed = false;
    m_width = width;
    m_height = height;
    m_outputFile = outputFile;
    m_partFile = outputFile + ".part";
    const int32_t fps = settings.VideoFps;
    const int32_t compressor = settings.VideoCompressor;
    std::string error = "no such compressor";
    if (compressor > 0 && fps > 0 && width > 0 && height > 0 && !outputFile.empty())
    {
        const std::vector<std::string> encoders = media::AviWriter::encoders(width, height);
        if (size_t(compressor) <= encoders.size())
        {
            m_writer = media::AviWriter::open(m_partFile, width, height, fps, encoders[size_t(compressor) - 1],
                                              openAudio(settings, archive), &error);
            if (!m_writer)
                std::remove(m_partFile.c_str());
        }
    }
    if (!m_writer)
    {
        logLine("Video \"" + outputFile + "\" cannot be recorded: " + error);
        reportError(REPORT_LOAD, kCodecMessage);
        return false;
    }
    const int64_t seconds = int64_t(settings.VideoEndTime) - settings.VideoStartTime;
    m_frameLimit = seconds > 0 ? seconds * fps : 0;
    logLine("recording \"" + outputFile + "\" through " + m_writer->encoderName());
    return true;
}

bool VideoExporter::fail(const std::string& why)
{
    m_writer.reset();
    std::remove(m_partFile.c_str());
    m_failed = true;
    const String text = String::format("Video \"%s\" could not be recorded: %s\n", m_outputFile.c_str(), why.c_str());
    logStream << text.c_str();
    logStream.flush();
    reportError(REPORT_LOAD, text.c_str());
    return false;
}

bool VideoExporter::captureFrame(int frame)
{
    if (!m_writer)
        return !m_failed;
    if (frame < m_writer->framesWritten() || frame >= m_frameLimit)
        return true;
    gfx::Device* device = m_owner ? m_owner->d3ddevice : nullptr;
    uint32_t w = 0, h = 0;
    if (!device || gfx::failed(device->readBackBuffer(m_pixels, &w, &h)) || w == 0 || h == 0 ||
        m_pixels.size() < size_t(w) * h * 4)
        return fail("the picture cannot be read");
    std::string error;
    while (m_writer->framesWritten() <= frame)
        if (!m_writer->writeFrame(m_pixels.data(), int(w), int(h), int(w * 4), &error))
            return fail(error);
    return true;
}

bool VideoExporter::finish()
{
    if (!m_writer)
        return !m_failed;
    const int64_t frames = m_writer->framesWritten();
    std::string error;
    if (!m_writer->finish(&error))
        return fail(error);
    m_writer.reset();
    if (frames == 0)
    {
        // Nothing was recorded: an earlier file of that name stays.
        std::remove(m_partFile.c_str());
        return true;
    }
    if (std::rename(m_partFile.c_str(), m_outputFile.c_str()) != 0)
        return fail("it cannot be put in place");
    logLine("recorded " + std::to_string(frames) + " frames into \"" + m_outputFile + "\"");
    return true;
}

bool listVideoCodecs(int width, int height, std::map<std::string, int>& out)
{
    out.clear();
    const std::vector<std::string> names = media::AviWriter::encoders(width, height);
    for (size_t i = 0; i < names.size(); ++i)
        out.emplace(names[i], int(i) + 1);
    return !names.empty();
}
