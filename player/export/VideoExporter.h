#pragma once

#include "player/export/FrameReadBack.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Engine;
class ProjectSettings;

namespace media
{
class AviWriter;
}

// Records the presentation into an AVI file, frame by frame, through one of
// the installed compressors, with the presentation's sound (16-bit stereo
// at 44100 Hz, handed in by `writeSound` as the recording's mixer makes it)
// as the soundtrack. The player owns one per eye (two in a stereo
// recording, each with its own file: `eyeFileName`), calls `init` at
// start-up, `captureFrame` after each frame is rendered and before it is
// presented, and `finish` on every way out of the run.
//
// The file is written under a part name of its own (the output name with
// ".part" appended, or "-2.part", … when that is taken:
// `recording::createPartFile`) and renamed over the output only when the
// recording finishes well, so an earlier file of that name survives a
// recording that fails or records nothing; an interrupted recording goes to
// the first interrupted name (`recording::interruptedFileName`) that no file
// has, and replaces nothing. Failures are reported at level 1; a recording
// that failed takes no more frames and leaves no file. A recording that
// cannot be put in place is kept under its part name (`keptFile`).
class VideoExporter
{
public:
    explicit VideoExporter(Engine* owner);
    // Finishes a recording that is still running.
    ~VideoExporter();
    VideoExporter(const VideoExporter&) = delete;
    VideoExporter& operator=(const VideoExporter&) = delete;

    // The soundtrack's format.
    static constexpr int SOUND_RATE = 44100;
    static constexpr int SOUND_CHANNELS = 2;

    // Starts recording `outputFile` with frames of width × height through
    // compressor "VideoCompressor" (n > 0: the number of `listVideoCodecs`)
    // at "VideoFps", from "VideoStartTime" to "VideoEndTime" of the
    // presentation, with a soundtrack when `withSound` (then hand the sound
    // in as the frames go). False, after reporting "Der gewählte Videocodec
    // konnte nicht initialisiert werden.\n" (followed, when the compressor
    // or the file gave a reason, by a line in the user's language naming
    // it), when the compressor number names no installed compressor (0
    // means a BMP sequence, which this class does not write), its
    // compressor cannot record width × height (the line names both), or the
    // file cannot be started (`outputFile` is a folder, or cannot be
    // created). Nothing is written then.
    bool init(const ProjectSettings& settings, const std::string& outputFile, int width, int height,
              bool withSound = false);
    // Appends `frames` frames of interleaved stereo sound to the soundtrack,
    // up to the recording's end. False when the recording has failed.
    bool writeSound(const int16_t* samples, int frames);
    // The presentation played no sound: the file is finished without an
    // audio stream.
    void dropSound();
    // Takes the back buffer of the owner's current device into the file as
    // frame `frame` (counted from 0 at the start time). A frame already
    // captured is not captured again; frames skipped since the last capture
    // repeat this picture, so the file keeps time; frames at or past the end
    // time are not recorded. The device copies the picture and it is read
    // a frame or two later, so that drawing goes on meanwhile; sound handed
    // in after it waits with it, so the writer gets both in the order given.
    // False when the recording has failed (reported once): the run should
    // end as failed.
    bool captureFrame(int frame);
    // Ends the recording and puts the file in place (reading the pictures
    // still copied on the device, which must still exist). False when it
    // failed (reported), or when the finished file could not be put in
    // place: it is kept then (`keptFile`, unreported: the caller names it);
    // true when nothing was recording.
    bool finish();
    // Ends an interrupted recording: what was recorded is finished as a
    // playable file under the first free interrupted name ("show.avi" gives
    // "show-interrupted.avi", then "show-interrupted-2.avi", …), never
    // replacing a file. False as `finish` is.
    bool finishInterrupted();
    // The file the last finish put in place; empty when none.
    const std::string& finishedFile() const { return m_finishedFile; }
    // The finished file the last finish could not put in place, under its
    // part name, and why; empty when none.
    const std::string& keptFile() const { return m_keptFile; }
    const std::string& placingError() const { return m_placingError; }

    bool recording() const { return m_writer != nullptr; }
    bool failed() const { return m_failed; }
    const std::string& outputFile() const { return m_outputFile; }
    // Frames the file holds, with those still waiting to be read.
    int64_t framesWritten() const;

    // The file of one eye of a stereo recording: "_left" (eye 0) or
    // "_right" (eye 1) added to the base name, before the extension, in the
    // same folder ("out/film.avi" gives "out/film_left.avi").
    static std::string eyeFileName(const std::string& name, int eye);

private:
    // A frame copied on the device, and the sound handed in after it (the
    // sample frames of each piece in `pieces`, to hand on as they came).
    struct WaitingFrame
    {
        int64_t number = 0;
        std::vector<int16_t> soundAfter;
        std::vector<int> pieces;
    };
    bool finishAs(bool interrupted);
    // Renames the finished part file to its name; the name, or empty with
    // `error` set.
    std::string putInPlace(bool interrupted, std::string* error) const;
    bool fail(const std::string& why);
    // Hands the waiting frames whose copies are done (all of them when
    // `wait`) to the writer; false when the recording failed.
    bool writeWaiting(bool wait);
    bool writeOldest(bool wait, bool* written);

    Engine* m_owner;
    // The size of the file's frames; a back buffer of another size is scaled.
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::unique_ptr<media::AviWriter> m_writer;
    std::string m_outputFile;
    std::string m_partFile;
    std::string m_finishedFile;
    std::string m_keptFile;
    std::string m_placingError;
    int64_t m_frameLimit = 0;
    int64_t m_soundLimit = 0;    // sample frames of the soundtrack at the end time
    int64_t m_soundWritten = 0;
    bool m_failed = false;
    int64_t m_framesTaken = 0;  // frames written and waiting
    FrameReadBack m_readBack;
    std::deque<WaitingFrame> m_waiting;  // in step with `m_readBack`
    std::vector<uint8_t> m_pixels;
};

// The installed compressors that can record frames of width × height, by
// name, each with its compressor number: what the project's
// "VideoCompressor" counts. Every installed compressor has its number (1,
// 2, … in name order) whatever the size, so a number names the same one at
// every size, and the numbers of a size's list may have gaps. False when
// none can be listed.
bool listVideoCodecs(int width, int height, std::map<std::string, int>& out);
