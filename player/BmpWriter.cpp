/*
 * Turns frames read back from the graphics device into BMP files, singly or as a numbered
 * sequence. A screenshot is encoded, written and renamed in one go. A recorded frame goes to a
 * part file whose tag the whole sequence shares, until `putSequenceInPlace` renames the lot or
 * `discardSequence` deletes it. That tag is kept per prefix in `bmpPending` and can change while
 * frames are written, so the finishing calls need its latest value. `writeBmpFrame` and
 * `saveScreenshot` log and report their failures; the functions beneath them only return them.
 */
#include "player/BmpWriter.h"

#include "foundation/DiskFile.h"
#include "foundation/Log.h"
#include "foundation/Report.h"
#include "foundation/String.h"
#include "platform/gfx/Device.h"
#include "player/Demo.h"
#include "player/ProjectSettings.h"
#include "player/export/RecordingFiles.h"
#include "render/Engine.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Stores the low byte first, as BMP requires, whatever the host's byte order: 0x1234 becomes 34
// 12.
void put16(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value)
{
    put16(at, value);
    put16(at + 2, value >> 16);
}

// Any failure of `stat` counts as absent, not only a missing file.
bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

void report(const char* what, const std::string& fileName)
{
    const String text = String::format("%s \"%s\" cannot be written.\n", what, fileName.c_str());
    logStream << text.c_str();
    logStream.flush();
    reportError(REPORT_LOAD, text.c_str());
}

// Past this many part tags taken the folder is not worth searching further.
constexpr int kMaxTags = 10000;

bool writeAndClose(int fd, const std::vector<uint8_t>& bytes)
{
    const bool written = writeAll(fd, bytes.data(), bytes.size());
    // `close` stands first so that the descriptor is released even after a failed write; an error
    // it returns counts as a failed write too.
    return ::close(fd) == 0 && written;
}

// Moves frames 0 … frames − 1 of sequence `prefix` from part tag `tag` to
// the next tag whose names are all free; `tag` becomes it.
bool moveToFreeTag(const std::string& prefix, int frames, int& tag)
{
    // With no earlier frame to carry along, the next tag is taken untested; the caller's loop
    // finds out whether its name is free.
    if (frames <= 0)
    {
        ++tag;
        return true;
    }
    const auto partsOf = [&prefix, frames](int tagged) {
        std::vector<std::string> names;
        for (int frame = 0; frame < frames; ++frame)
            names.push_back(DiskFile::mapName(bmp::pendingFrameName(prefix, frame, tagged)));
        return names;
    };
    int chosen = tag;
    // The callback notes each tag it is asked about, so `chosen` ends as the one whose names were
    // taken. `tag` changes only after the move succeeded.
    const std::vector<std::string> moved = recording::placeUnderFreeNames(partsOf(tag), [&](int n) {
        chosen = tag + n;
        return partsOf(chosen);
    });
    if (moved.empty())
        return false;
    tag = chosen;
    return true;
}

// Reads the back buffer (or the last presented image) of the engine's
// current device; false when there is nothing to read.
bool readFrame(Engine* engine, bool presented, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height)
{
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    if (!device)
        return false;
    const gfx::Result result = presented ? device->readFrontBuffer(pixels, &width, &height)
                                         : device->readBackBuffer(pixels, &width, &height);
    // Widening to `size_t` before multiplying keeps the product from wrapping at 32 bits.
    return !gfx::failed(result) && width > 0 && height > 0 && pixels.size() >= size_t(width) * height * 4;
}
}

namespace bmp
{
int stride(int width)
{
    // Adding 3 and clearing the two low bits rounds up: width 5 gives 15 + 3 = 18, then 16; width
    // 4 gives 12 + 3 = 15, then 12.
    return (width * 3 + 3) & ~3;
}

// Returns an empty vector for unusable input, which callers take as failure. `pitch` may exceed
// `width * 4`; the extra bytes of each source row are skipped.
std::vector<uint8_t> encode(const uint8_t* bgra, int width, int height, int pitch)
{
    // The size fields are 32 bits wide.
    if (!bgra || width <= 0 || height <= 0 || width > 0x10000 || height > 0x10000 || pitch < width * 4)
        return {};
    const size_t rowBytes = size_t(stride(width));
    const size_t imageSize = rowBytes * size_t(height);
    // Zero filling supplies the row padding and every header field not set below.
    std::vector<uint8_t> file(HEADER_SIZE + imageSize, 0);
    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    // A 2 × 2 image has rows of 8 bytes, so 16 bytes of pixels and a file size of 54 + 16 = 70.
    put32(h + 2, uint32_t(file.size()));
    put32(h + 10, HEADER_SIZE);
    put32(h + 14, 40);
    put32(h + 18, uint32_t(width));
    put32(h + 22, uint32_t(height));
    put16(h + 26, 1);
    put16(h + 28, 24);
    put32(h + 34, uint32_t(imageSize));
    uint8_t* out = h + HEADER_SIZE;
    // A positive height in the header means the bottom row is stored first, so the top-down source
    // is read from its last row up.
    for (int y = height - 1; y >= 0; --y, out += rowBytes)
    {
        const uint8_t* in = bgra + size_t(y) * size_t(pitch);
        for (int x = 0; x < width; ++x, in += 4)
        {
            // BMP stores blue, green, red, the order of the source; only the fourth byte is
            // dropped.
            out[3 * x] = in[0];
            out[3 * x + 1] = in[1];
            out[3 * x + 2] = in[2];
        }
    }
    return file;
}

bool writeFile(const std::string& fileName, const uint8_t* bgra, int width, int height, int pitch)
{
    const std::vector<uint8_t> image = encode(bgra, width, height, pitch);
    if (image.empty() || fileName.empty())
        return false;
    const std::string path = DiskFile::mapName(fileName);
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    // The order matters: `fclose` flushes buffered data and can still fail, and the rename happens
    // only once everything is written. A failure at any step removes the part file and leaves a
    // file already at `path` as it was.
    if (std::fclose(file) != 0 || !written || std::rename(part.c_str(), path.c_str()) != 0)
    {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

std::string frameName(const std::string& prefix, int frame)
{
    return String::format("%s%04d.bmp", prefix.c_str(), frame).c_str();
}

std::string pendingFrameName(const std::string& prefix, int frame, int tag)
{
    return recording::partFileName(frameName(prefix, frame), tag);
}

// Expects frames in order from 0, since a change of tag moves all the earlier ones. If frame 3
// finds "f0003.bmp.part" taken and tag 2 is free, frames 0 to 2 move to "-2.part" names and frame
// 3 is tried as "f0003.bmp-2.part".
bool writePendingFrame(const std::string& prefix, int frame, int& tag, const uint8_t* bgra, int width, int height,
                       int pitch)
{
    const std::vector<uint8_t> image = encode(bgra, width, height, pitch);
    if (image.empty() || prefix.empty())
        return false;
    for (int tries = 0; tries < kMaxTags; ++tries)
    {
        const std::string part = DiskFile::mapName(pendingFrameName(prefix, frame, tag));
        const int fd = recording::createNewFile(part);
        if (fd >= 0)
        {
            if (writeAndClose(fd, image))
                return true;
            // This call created the file, so removing it after a failed write destroys nobody
            // else's data.
            std::remove(part.c_str());
            return false;
        }
        // Only a taken name is worth another try; any other error ends the call.
        if (errno != EEXIST || !moveToFreeTag(prefix, frame, tag))
            return false;
    }
    return false;
}

std::string putSequenceInPlace(const std::string& prefix, int frames, int tag, const std::string& soundPart,
                               bool interrupted, std::string* error)
{
    std::vector<std::string> parts;
    for (int frame = 0; frame < frames; ++frame)
        parts.push_back(DiskFile::mapName(pendingFrameName(prefix, frame, tag)));
    if (!soundPart.empty())
        parts.push_back(soundPart);
    // Lists names in the same order as `parts`, frames first and then the sound, so that each part
    // is paired with its own final name.
    const auto namesOf = [&](const std::string& taken) {
        std::vector<std::string> names;
        for (int frame = 0; frame < frames; ++frame)
            names.push_back(DiskFile::mapName(frameName(taken, frame)));
        if (!soundPart.empty())
            names.push_back(taken + ".wav");
        return names;
    };
    if (interrupted)
    {
        // The frames and the sound go together under the first prefix
        // that is wholly free.
        int taken = 0;
        const std::vector<std::string> placed = recording::placeUnderFreeNames(
            parts,
            [&](int n) {
                // Remembers the number being tried, from which the returned prefix is rebuilt.
                taken = n;
                return namesOf(recording::interruptedPrefix(prefix, n));
            },
            error);
        return placed.empty() ? "" : recording::interruptedPrefix(prefix, taken);
    }
    return recording::replaceTogether(parts, namesOf(prefix), error) ? prefix : "";
}

void discardSequence(const std::string& prefix, int frames, int tag, const std::string& soundPart)
{
    // Results are ignored, so a part that is already gone does not stop the rest from being
    // removed.
    for (int frame = 0; frame < frames; ++frame)
        std::remove(DiskFile::mapName(pendingFrameName(prefix, frame, tag)).c_str());
    if (!soundPart.empty())
        std::remove(soundPart.c_str());
}

std::string prefixOf(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    // The last point may lie in a folder name. In "out/a.b/vid" it is at 5 while the last
    // component starts at 8, so the name stays whole; in "movie.bmp" it is at 5 with a start of 0,
    // which leaves "movie".
    const size_t dot = name.rfind('.');
    // A point that begins the last component starts no extension: the
    // prefix would have no name of its own.
    if (dot == std::string::npos || dot <= baseStart)
        return name;
    return name.substr(0, dot);
}
}

bool Demo::setOutputFile(int32_t eye, const std::string& name)
{
    if (eye < 0 || eye > 1)
        return false;
    bmpPrefix[eye] = bmp::prefixOf(name);
    // The prefix is empty only for an empty name, and by then it has replaced the eye's former
    // one.
    return !bmpPrefix[eye].empty();
}

bool Demo::writeBmpFrame(const std::string& prefix, int32_t frame)
{
    const std::string name = bmp::frameName(prefix, frame);
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    // A reference, so that a tag changed by `writePendingFrame` is kept for the next frame. The
    // entry is created on first use, even if this frame then fails.
    PendingFrames& pending = bmpPending[prefix];
    if (!readFrame(engine, false, pixels, width, height) ||
        !bmp::writePendingFrame(prefix, frame, pending.tag, pixels.data(), int(width), int(height), int(width * 4)))
    {
        report("BMP file", name);
        return false;
    }
    // Frames count from 0, so after frame 4 five are written. A failed frame leaves the count
    // alone.
    pending.written = frame + 1;
    return true;
}

bool Demo::saveScreenshot(const ProjectSettings& settings)
{
    const std::string prefix = screenshotPrefix(settings.ScreenshotsFolder.value_or(""));
    int32_t number = screenshotCounter + 1;
    // Numbers already on disk are skipped: with the counter at 4 and files 5 and 6 present, the
    // shot becomes number 7. The limit keeps the increment from overflowing.
    while (number < INT32_MAX && exists(DiskFile::mapName(bmp::frameName(prefix, number))))
        ++number;
    const std::string name = bmp::frameName(prefix, number);
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    if (!readFrame(engine, true, pixels, width, height) ||
        !bmp::writeFile(name, pixels.data(), int(width), int(height), int(width * 4)))
    {
        report("Screenshot", name);
        return false;
    }
    // Advances only after success, so a failed number is tried again next time.
    screenshotCounter = number;
    return true;
}

std::string screenshotPrefix(const std::string& folder)
{
    if (folder.empty())
        return "screen";
    // `back()` needs a non-empty string, which the test above ensures. Both "shots" and "shots/"
    // give "shots/screen".
    const char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : "/") + "screen";
}
