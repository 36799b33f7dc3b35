/*
 * Redraws one status line in place on a terminal and prints a closing line on whatever stream it
 * was given. The constructor decides once whether the stream is a terminal; elsewhere updates do
 * nothing, and the closing step erases the status line only if one is showing, so redirected
 * output gets no control codes.
 */
#include "player/export/RecordingProgress.h"

#include "player/LocalizedString.h"

#include <unistd.h>

namespace
{
// Four lines a second at most.
constexpr int64_t kInterval = 250000000;
}

RecordingProgress::RecordingProgress(std::FILE* out, int64_t totalFrames)
    : m_out(out ? out : stderr), m_total(totalFrames)
{
    m_terminal = ::isatty(::fileno(m_out)) == 1;
}

void RecordingProgress::update(int64_t framesWritten, double presentationTime, int64_t now)
{
    if (!m_terminal)
        return;
    if (m_started < 0)
        m_started = now;
    // The first call draws at once because m_lastShown starts at -1. A skipped call leaves
    // m_lastShown alone, so the interval counts from the last line drawn.
    if (m_lastShown >= 0 && now - m_lastShown < kInterval)
        return;
    m_lastShown = now;
    const double seconds = double(now - m_started) * 1e-9;
    // No time has passed at the first update, so the rate is 0 there.
    const double rate = seconds > 0.0 ? double(framesWritten) / seconds : 0.0;
    // 125.5 seconds gives 2 minutes and a rest of 5.5, shown as 2:05.5.
    const int minutes = int(presentationTime / 60.0);
    const double rest = presentationTime - minutes * 60.0;
    const bool german = g_language == LANGUAGE_GERMAN;
    // "\r" and clearing to the end of the line keep it one line.
    std::fprintf(m_out, german ? "\r\033[KAufnahme: %lld/%lld Bilder, Zeit %d:%04.1f, %.1f Bilder/s"
                               : "\r\033[KRecording: %lld/%lld frames, time %d:%04.1f, %.1f frames/s",
                 static_cast<long long>(framesWritten), static_cast<long long>(m_total), minutes, rest, rate);
    std::fflush(m_out);
    m_shown = true;
}

void RecordingProgress::finish(const std::string& line)
{
    if (m_shown)
        std::fputs("\r\033[K", m_out);
    m_shown = false;
    if (!line.empty())
        std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
}

std::string RecordingProgress::stoppedBeforeFirstFrame()
{
    return g_language == LANGUAGE_GERMAN ? "Aufnahme vor dem ersten Bild abgebrochen: keine Datei geschrieben."
                                         : "Recording stopped before its first frame: no file written.";
}
