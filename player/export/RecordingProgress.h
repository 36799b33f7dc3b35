#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// What a user recording from a terminal sees: one line on standard error
// that updates in place at most four times a second (frames written of the
// total, the presentation time reached, frames a second achieved), and at
// the end, always, the recording's closing line. Where the stream is not a
// terminal only the closing line is written.
class RecordingProgress
{
public:
    // `out` null: standard error. `totalFrames` is what the end time allows.
    RecordingProgress(std::FILE* out, int64_t totalFrames);

    // After each frame; `nowNanoseconds` from a steady clock.
    void update(int64_t framesWritten, double presentationTime, int64_t nowNanoseconds);
    // Clears the progress line and writes `line` (nothing when it is empty).
    void finish(const std::string& line);

    bool isTerminal() const { return m_terminal; }

    // The closing line of a recording stopped before its first frame, in
    // the user's language: nothing was recorded and no file written.
    static std::string stoppedBeforeFirstFrame();

private:
    std::FILE* m_out;
    bool m_terminal = false;
    int64_t m_total = 0;
    int64_t m_started = -1;     // nanoseconds at the first update
    int64_t m_lastShown = -1;   // nanoseconds of the last line shown
    bool m_shown = false;
};
