#pragma once

#include <cstdint>
#include <string>

// Writes a 24-bit BMP of width × height pixels from rows of BGRA pixels
// (top row first, `pitch` bytes apart). False when the file cannot be written.
bool writeBmpFile(const std::string& path, int32_t width, int32_t height, const uint8_t* bgra, int32_t pitch);
