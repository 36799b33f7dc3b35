#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One recorded picture as the tests look at it: its size and the luminance
// and colour of its pixels, top row first.
struct RecordedFrame
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width × height × 3

    // Reads a 24-bit BMP as the player's recorder writes it (rows bottom-up,
    // padded to four bytes). False when the file is not one.
    bool loadBmp(const std::string& path);
    // Takes a picture of BGRA bytes, top row first.
    void fromBgra(const uint8_t* bgra, int w, int h);

    // Luminance 0..255 of one pixel (ITU-R BT.601 weights).
    double luminance(int x, int y) const;
    // The smallest channel of the pixels of the centre square (a tenth of the height on each side).
    int centreMinimum() const;
    // The largest channel of all pixels.
    int maximum() const;
    double meanLuminance() const;
    double luminanceDeviation() const;
    // The share of pixels whose luminance is at least `level`.
    double shareBrighterThan(double level) const;
};
