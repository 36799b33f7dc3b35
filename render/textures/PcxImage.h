#pragma once

#include "foundation/File.h"

#include <cstdint>
#include <vector>

// An 8-bit PCX picture: the 128-byte header as stored, a palette of 256
// red, green, blue entries and one byte per pixel, `bytesPerLine()` bytes
// per row.
class PcxImage
{
public:
    // Sets the picture's extent in the header (from 0, 0) and allocates
    // zeroed pixels for it; width and height from 1 to 32767.
    bool setSize(int width, int height);

    int width() const { return xMax() - xMin() + 1; }
    int height() const { return yMax() - yMin() + 1; }
    int bytesPerLine() const { return i16(66); }
    int xMin() const { return i16(4); }
    int yMin() const { return i16(6); }
    int xMax() const { return i16(8); }
    int yMax() const { return i16(10); }

    // Writes the picture run-length encoded with its palette. Flag bit 0
    // stores the palette ordered by descending use (pixels are renumbered
    // to match, so each keeps its colour). False when the file cannot be
    // created, the pixels do not match the header, or a write fails.
    bool write(File& file, const char* name, unsigned flags = 0);
    // Reads a picture; false (with a report for a damaged file) when it
    // cannot be opened or decoded. The palette stays as it was when the
    // file carries none.
    bool read(File& file, const char* name);

    enum : unsigned
    {
        REORDER_PALETTE = 1,
    };

    uint8_t header[128] = {};
    uint8_t palette[768] = {};
    std::vector<uint8_t> pixels;

private:
    int i16(int offset) const { return static_cast<int16_t>(header[offset] | header[offset + 1] << 8); }
    void setI16(int offset, int value);
};
