#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Engine;

// BMP files of rendered frames: 24 bits a pixel, rows bottom-up, each row
// padded with zero bytes to a multiple of 4 bytes.
namespace bmp
{
constexpr int HEADER_SIZE = 54;

// Bytes of one stored row: width × 3 rounded up to a multiple of 4.
int stride(int width);
// The whole file for top-down rows of BGRA pixels `pitch` bytes apart.
std::vector<uint8_t> encode(const uint8_t* bgra, int width, int height, int pitch);
// Writes the file under a temporary name and renames it into place, so a
// file is either complete or not there. False when it cannot be written.
bool writeFile(const std::string& fileName, const uint8_t* bgra, int width, int height, int pitch);
// "%s%04d.bmp": the prefix, then the number with at least four digits.
std::string frameName(const std::string& prefix, int frame);
// The prefix of a sequence recorded under `name`: the name without its
// extension, looked for in the last path component only ("out/a.b/vid"
// stays whole, "movie.bmp" gives "movie").
std::string prefixOf(const std::string& name);
}

// Records a presentation as a numbered BMP sequence and writes screenshots,
// both read from the owner's current device. The player owns one per eye
// and captures each frame after it is rendered and before it is presented.
class BmpWriter
{
public:
    explicit BmpWriter(Engine* owner) : m_owner(owner) {}

    // Records a BMP sequence named after `name` (its extension cut off).
    void setOutputFile(const std::string& name);
    // Writes the back buffer as "%s%04d.bmp" of `prefix` and `frame`. False
    // when it cannot be read or the file cannot be written.
    bool writeBmpFrame(const std::string& prefix, int frame);
    // Writes frame `frame` of the sequence. A file that cannot be written
    // is reported once (level 1) and ends the recording: false then, and
    // for every later frame. True when no sequence is recorded.
    bool captureFrame(int frame);
    // Stops recording; the prefix becomes empty.
    void release();

    bool recording() const { return !m_prefix.empty(); }
    bool failed() const { return m_failed; }
    const std::string& prefix() const { return m_prefix; }

    // Writes the last presented image as the first "<prefix>NNNN.bmp" whose
    // number is above `counter` and which does not exist yet, so earlier
    // screenshots are never overwritten; `counter` becomes that number.
    // A screenshot that cannot be written is reported (level 1) and false
    // is returned; the run goes on.
    bool writeScreenshot(const std::string& prefix, int& counter);

private:
    Engine* m_owner;
    std::string m_prefix;
    bool m_failed = false;
    std::vector<uint8_t> m_pixels;
};

// The prefix of screenshots: "screen" in the working directory without a
// folder, else "screen" inside the folder.
std::string screenshotPrefix(const std::string& folder);
