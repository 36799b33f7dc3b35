#pragma once

#include <cstdint>
#include <string>
#include <vector>

// BMP files of rendered frames: 24 bits a pixel, rows bottom-up, each row
// padded with zero bytes to a multiple of 4 bytes. The player records BMP
// sequences and screenshots through them (`Demo::setOutputFile`,
// `Demo::writeBmpFrame`, `Demo::saveScreenshot`).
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
// Where a frame of a recorded sequence is written while the recording
// runs: its part name (`recording::partFileName`) with the sequence's part
// tag: "f0000.bmp.part", or "f0000.bmp-2.part", … The recording puts the
// frames in place when it ends (`putSequenceInPlace`).
std::string pendingFrameName(const std::string& prefix, int frame, int tag = 1);
// Writes frame `frame` of sequence `prefix` as a new file under its pending
// name with part tag `tag`, never into a file that is there. When a file
// has that name (left by a run that was killed, or written by another
// recording of that prefix), frames 0 … frame − 1 move to the next tag
// whose names are all free and `tag` becomes it, so that the frames of a
// sequence share one tag. False when it cannot be written.
bool writePendingFrame(const std::string& prefix, int frame, int& tag, const uint8_t* bgra, int width, int height,
                       int pitch);
// Puts frames 0 … frames − 1 of sequence `prefix`, written under their
// pending names with part tag `tag`, in place, with the sequence's sound
// (a complete WAV file under the name `soundPart`; none when empty) as the
// prefix + ".wav". A finished recording takes its own names, replacing
// files of those names all together (`recording::replaceTogether`); an
// interrupted one takes the first interrupted prefix
// (`recording::interruptedPrefix`) none of whose files exists, replacing
// nothing. The prefix taken; empty, with `error` set, when they could not
// be put in place: the frames and the sound keep their part names, and
// the files they were to replace are as they were.
std::string putSequenceInPlace(const std::string& prefix, int frames, int tag, const std::string& soundPart,
                               bool interrupted, std::string* error = nullptr);
// Removes what `putSequenceInPlace` would have put in place: frames 0 …
// frames − 1 under their pending names with part tag `tag` (those the
// recording wrote), and the sound.
void discardSequence(const std::string& prefix, int frames, int tag, const std::string& soundPart);
// The prefix of a sequence recorded under `name`: the name without its
// extension, looked for in the last path component only ("out/a.b/vid"
// stays whole, "movie.bmp" gives "movie"); a component that begins with
// its only point (".bmp") is kept whole.
std::string prefixOf(const std::string& name);
}

// The prefix of screenshots: "screen" in the working directory without a
// folder, else "screen" inside the folder.
std::string screenshotPrefix(const std::string& folder);
