#include "player/export/VideoExporter.h"

#include "foundation/Log.h"
#include "foundation/Report.h"
#include "foundation/String.h"
#include "platform/gfx/Device.h"
#include "platform/media/AviWriter.h"
#include "player/LocalizedString.h"
#include "player/ProjectSettings.h"
#include "player/export/RecordingFiles.h"
#include "render/Engine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const kCodecMessage = "Der gewählte Videocodec konnte nicht initialisiert werden.\n";

void logLine(const std::string& text)
{
    logStream << text << "\n";
    logStream.flush();
}

// The line after the codec message: why the file could not be started, in
// the user's language; empty when there is nothing more to say.
std::string reasonLine(media::AviWriter::Failure failure, const std::string& encoder, const std::string& file,
                       const std::string& why)
{
    const bool german = g_language == LANGUAGE_GERMAN;
    switch (failure)
    {
    case media::AviWriter::Failure::Encoder:
        return (german ? "Videocodec \"" : "Compressor \"") + encoder + "\": " + why;
    case media::AviWriter::Failure::Output:
        return (german ? "Die Datei \"" + file + "\" kann nicht geschrieben werden: "
                       : "The file \"" + file + "\" cannot be written: ") +
               why;
    default:
        return "";
    }
}

// The line after the codec message when the chosen compressor cannot
// record frames of width × height, in the user's language.
std::string sizeReasonLine(const std::string& encoder, int width, int height, const std::string& why)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return (g_language == LANGUAGE_GERMAN ? "Videocodec \"" + encoder + "\" kann " + size + " nicht aufnehmen: "
                                          : "Compressor \"" + encoder + "\" cannot record " + size + ": ") +
           why;
}

// Starts the AVI file of `outputFile` under a part name of its own
// (`partFile` gets it), so that a part file already there, left by a run
// that was killed or written by another recording of that name, is left
// alone. Null, with `error` and `failure` set, when it cannot be started.
std::unique_ptr<media::AviWriter> startPartFile(const std::string& outputFile, std::string& partFile, int width,
                                                int height, int fps, const std::string& encoder, int soundRate,
                                                std::string* error, media::AviWriter::Failure* failure)
{
    // A folder of that name could never take the file: refused before the
    // first frame, as a folder that does not exist is.
    struct stat info;
    if (::stat(outputFile.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    {
        *error = std::strerror(EISDIR);
        *failure = media::AviWriter::Failure::Output;
        return nullptr;
    }
    const int fd = recording::createPartFile(outputFile, &partFile);
    if (fd < 0)
    {
        *error = std::strerror(errno);
        *failure = media::AviWriter::Failure::Output;
        return nullptr;
    }
    ::close(fd);
    auto writer = media::AviWriter::openWithSound(partFile, width, height, fps, encoder, soundRate,
                                                  VideoExporter::SOUND_CHANNELS, error, failure);
    if (!writer)
    {
        std::remove(partFile.c_str());
        partFile.clear();
    }
    return writer;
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
    return m_writer ? m_framesTaken : 0;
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

bool VideoExporter::init(const ProjectSettings& settings, const std::string& outputFile, int width, int height,
                         bool withSound)
{
    finish();
    m_failed = false;
    m_width = width;
    m_height = height;
    m_outputFile = outputFile;
    m_partFile.clear();
    m_finishedFile.clear();
    m_keptFile.clear();
    m_placingError.clear();
    m_soundWritten = 0;
    m_framesTaken = 0;
    m_waiting.clear();
    m_readBack.clear();
    const int32_t fps = settings.VideoFps;
    const int32_t compressor = settings.VideoCompressor;
    std::string error = "no such compressor";
    std::string reason;
    const std::vector<std::string>& installed = media::AviWriter::installedEncoders();
    if (compressor > 0 && fps > 0 && width > 0 && height > 0 && !outputFile.empty() &&
        size_t(compressor) <= installed.size())
    {
        // The number names one compressor at every size; one that cannot
        // record this size is refused before anything is written.
        const std::string& encoder = installed[size_t(compressor) - 1];
        media::AviWriter::Failure failure = media::AviWriter::Failure::Other;
        if (!media::AviWriter::records(encoder, width, height, &error))
            reason = sizeReasonLine(encoder, width, height, error);
        else if (!(m_writer = startPartFile(outputFile, m_partFile, width, height, fps, encoder,
                                            withSound ? SOUND_RATE : 0, &error, &failure)))
            reason = reasonLine(failure, encoder, outputFile, error);
    }
    if (!m_writer)
    {
        logLine("Video \"" + outputFile + "\" cannot be recorded: " + error);
        reportError(REPORT_LOAD, (kCodecMessage + (reason.empty() ? reason : reason + "\n")).c_str());
        return false;
    }
    const int64_t seconds = int64_t(settings.VideoEndTime) - settings.VideoStartTime;
    m_frameLimit = seconds > 0 ? seconds * fps : 0;
    m_soundLimit = seconds > 0 ? seconds * SOUND_RATE : 0;
    logLine("recording \"" + outputFile + "\" through " + m_writer->encoderName());
    return true;
}

bool VideoExporter::writeSound(const int16_t* samples, int frames)
{
    if (!m_writer)
        return !m_failed;
    const int n = int(std::clamp<int64_t>(m_soundLimit - m_soundWritten, 0, frames));
    if (n == 0)
        return true;
    m_soundWritten += n;
    if (!m_waiting.empty())
    {
        // It follows a picture that is still being copied.
        WaitingFrame& last = m_waiting.back();
        last.soundAfter.insert(last.soundAfter.end(), samples, samples + size_t(n) * SOUND_CHANNELS);
        last.pieces.push_back(n);
        return true;
    }
    std::string error;
    if (!m_writer->writeSound(samples, n, &error))
        return fail(error);
    return true;
}

void VideoExporter::dropSound()
{
    if (m_writer)
        m_writer->dropSound();
}

bool VideoExporter::fail(const std::string& why)
{
    m_waiting.clear();
    m_readBack.clear();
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
    if (frame < m_framesTaken || frame >= m_frameLimit)
        return true;
    // Frames whose copies are done go to the writer first; with every copy
    // in use, the oldest is waited for.
    bool written = false;
    if (!writeWaiting(false) || (m_readBack.full() && !writeOldest(true, &written)))
        return false;
    if (!m_readBack.capture(m_owner ? m_owner->d3ddevice : nullptr))
        return fail("the picture cannot be read");
    m_waiting.push_back({frame, {}, {}});
    m_framesTaken = frame + 1;
    return true;
}

bool VideoExporter::writeWaiting(bool wait)
{
    bool written = true;
    while (written && !m_waiting.empty())
        if (!writeOldest(wait, &written))
            return false;
    return true;
}

bool VideoExporter::writeOldest(bool wait, bool* written)
{
    *written = false;
    uint32_t w = 0, h = 0;
    const FrameReadBack::Take took = m_readBack.take(wait, m_pixels, &w, &h);
    if (took == FrameReadBack::Take::None)
        return true;
    if (took == FrameReadBack::Take::Failed || w == 0 || h == 0 || m_pixels.size() < size_t(w) * h * 4)
        return fail("the picture cannot be read");
    WaitingFrame frame = std::move(m_waiting.front());
    m_waiting.pop_front();
    std::string error;
    // Frames skipped since the last one repeat its picture; the last of
    // them takes the pixels over without a copy.
    while (m_writer->framesWritten() <= frame.number)
    {
        const bool last = m_writer->framesWritten() == frame.number;
        if (!(last ? m_writer->writeFrame(m_pixels, int(w), int(h), &error)
                   : m_writer->writeFrame(m_pixels.data(), int(w), int(h), int(w * 4), &error)))
            return fail(error);
    }
    size_t at = 0;
    for (const int piece : frame.pieces)
    {
        if (!m_writer->writeSound(frame.soundAfter.data() + at, piece, &error))
            return fail(error);
        at += size_t(piece) * SOUND_CHANNELS;
    }
    *written = true;
    return true;
}

bool VideoExporter::finish()
{
    return finishAs(false);
}

bool VideoExporter::finishInterrupted()
{
    return finishAs(true);
}

std::string VideoExporter::putInPlace(bool interrupted, std::string* error) const
{
    if (interrupted)
    {
        // Never over a file that is there: the first free interrupted name.
        const auto nameFor = [this](int n) {
            return std::vector<std::string>{recording::interruptedFileName(m_outputFile, n)};
        };
        const std::vector<std::string> placed = recording::placeUnderFreeNames({m_partFile}, nameFor, error);
        return placed.empty() ? "" : placed.front();
    }
    if (std::rename(m_partFile.c_str(), m_outputFile.c_str()) != 0)
    {
        *error = "\"" + m_outputFile + "\": " + std::strerror(errno);
        return "";
    }
    return m_outputFile;
}

bool VideoExporter::finishAs(bool interrupted)
{
    if (!m_writer)
        return !m_failed;
    if (!writeWaiting(true))
        return false;
    m_readBack.clear();
    const int64_t frames = m_writer->framesWritten();
    // A soundtrack that never got a sample is no soundtrack.
    if (m_soundWritten == 0)
        m_writer->dropSound();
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
    const std::string name = putInPlace(interrupted, &error);
    if (name.empty())
    {
        // What was recorded stays under its part name, for the caller to name.
        m_keptFile = m_partFile;
        m_placingError = error;
        logLine("Video \"" + m_outputFile + "\" cannot be put in place (" + error + "): kept as \"" + m_keptFile +
                "\"");
        return false;
    }
    m_finishedFile = name;
    logLine("recorded " + std::to_string(frames) + " frames into \"" + name + "\"");
    return true;
}

bool listVideoCodecs(int width, int height, std::map<std::string, int>& out)
{
    out.clear();
    const std::vector<std::string>& installed = media::AviWriter::installedEncoders();
    for (const std::string& name : media::AviWriter::encoders(width, height))
    {
        // Both lists are in name order: the number is the place among all.
        const auto at = std::lower_bound(installed.begin(), installed.end(), name);
        out.emplace(name, int(at - installed.begin()) + 1);
    }
    return !out.empty();
}
