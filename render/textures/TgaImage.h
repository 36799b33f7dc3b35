#pragma once

#include "foundation/File.h"

#include <cstdint>
#include <memory>
#include <vector>

// A true-colour TGA picture as read: rows in file order (the origin bit is
// not applied), pixels of `bytesPerPixel` bytes in the file's order blue,
// green, red and, with 4 bytes, alpha.
struct TgaImage
{
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
};

// The reader's last error, process-wide.
enum : int
{
    TGA_OK = 0,
    TGA_ERROR_OPEN = 1,
    TGA_ERROR_READ = 2,
    TGA_ERROR_MEMORY = 3,
    TGA_ERROR_UNSUPPORTED = 4,
};
extern int tgaError;

// Whether a file of `length` bytes named `name` that starts with `header`
// (18 bytes when `length` allows) is a TGA this reader takes: a ".tga"
// name, no interleaving, uncompressed or run-length true colour.
bool validateTGA(const uint8_t* header, uint32_t length, const char* name);
// Reads types 2 (uncompressed) and 10 (run-length) of 16, 24 or 32 bits and
// up to 4096 × 4096 pixels; 16-bit pixels (5-5-5) become 3 bytes, or 4 with
// the alpha bit when the descriptor gives one attribute bit. Null on
// failure, with the reason in `tgaError`.
std::unique_ptr<TgaImage> loadTGA(File& file, const char* name);
// Writes the text of `tgaError` to the standard output.
void printTGAError();
