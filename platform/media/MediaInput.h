#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Media files read through FFmpeg. The bytes come from the caller through
// three callbacks, so archive entries play as well as files and nothing in
// this layer knows where they live. One opened input serves the decoders
// of this folder (audio now; video frames and export build on the same
// adapter).
namespace media
{
struct InputCallbacks
{
    std::function<int(uint8_t* to, int count)> read;  // bytes read; 0 at the end; negative on failure
    std::function<bool(int64_t position)> seek;       // to an absolute byte position
    std::function<int64_t()> size;                    // total bytes; negative when not known
};

// Callbacks over bytes in memory, which they keep alive.
InputCallbacks memoryInput(std::shared_ptr<const std::vector<uint8_t>> bytes);

class MediaInput
{
public:
    // Opens a container and reads its stream information. `name` is the
    // file's name, a hint for telling formats apart (an ending of "mp3");
    // it is never opened. Null, with `error` set, when FFmpeg cannot read it.
    static std::unique_ptr<MediaInput> open(InputCallbacks callbacks, const std::string& name,
                                            std::string* error = nullptr);
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    double duration() const;  // seconds; 0 when not known
    bool hasAudio() const;

    struct Impl;  // the FFmpeg side, for the decoders of this folder
    Impl& impl() { return *m_impl; }

private:
    explicit MediaInput(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};
}
