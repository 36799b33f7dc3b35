#pragma once

#include "platform/media/VideoDecoder.h"
#include "render/textures/Texture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class File;

// A texture that shows a video file. The file is read through the
// program's `File` (so archive entries play as well as loose files) and
// decoded on a thread of its own, a few pictures ahead of what is shown; the
// main thread takes the picture it needs and uploads it to each device only
// when that device's copy is older. No GL call is made on the decoder thread.
//
// The picture follows the renderer's texture clock (`Engine::textureClock`,
// which the player sets: the tune's clock while playing, the presentation
// time while recording): frame trunc(clock × the video's frame rate), with
// the loop rules of a sequence (`SequenceTexture`); by default the last
// picture is held after the end. Each texture keeps its own picture, so
// several videos play side by side. A frame that is not decoded yet is
// waited for, so a recording shows exactly the frames its clock asks for.
// The clip filter values (brightness, contrast, saturation) are evaluated
// at the drawing time but not applied.
class VideoTexture : public Texture
{
public:
    explicit VideoTexture(Engine* engine);
    ~VideoTexture() override;

    // The same file and settings; a clone of a loaded video plays on its own.
    Texture* clone() const override;
    // Opens the bound file and starts decoding. A video that cannot be
    // decoded gives no pictures and one log line.
    void load() override;
    // The current device's texture with the picture for the texture clock;
    // null before the first picture or when there is none.
    gfx::BaseTexture* getTexture(double t) override;
    // Level 0 of the device-0 texture (the last picture it was given); the
    // caller releases it.
    gfx::Surface* getSurface() override;

    // Binds the texture to the video `fileName` found through `file` (a
    // copy of the search is kept for loading) and names it after the file.
    // True when the file exists. Nothing is decoded yet. Renaming the
    // texture later keeps the file it plays.
    bool open(const char* fileName, File& file);
    // The same, under the name the other file textures use.
    bool setFile(const char* fileName, File& file) { return open(fileName, file); }

    // The frame shown at `seconds` of the clock: −1 before the start, or
    // when the loop rule leaves no frame.
    int64_t frameAt(double seconds) const;
    // The frame rate of the loaded video; 0 when none is loaded.
    double videoFrameRate() const { return m_rate; }
    // Frames of the video: what the file declares, corrected when decoding
    // reaches the end; 0 while not known.
    int64_t frameCount() const;
    // The number of the picture given out last; −1 for none.
    int64_t shownFrame() const { return m_current.number; }

private:
    VideoTexture(const VideoTexture& other);
    void stop();
    // Takes the picture for frame `n` from the decoder; false when it did
    // not come in time (the old picture stays).
    bool takePicture(int64_t n);
    gfx::Texture* deviceTexture(size_t index);

    class Decoder;
    std::unique_ptr<File> m_files;
    std::string m_fileName;
    std::unique_ptr<Decoder> m_decoder;
    double m_rate = 0.0;
    media::VideoFrame m_current;
    int64_t m_shownFrom = -1;    // the first frame the current picture stands for
    int64_t m_wanted = -1;       // the frame the current picture was taken for
    uint64_t m_serial = 0;       // counts picture changes
    std::vector<uint64_t> m_uploaded;  // per device: the serial its texture holds (0: none)
};
