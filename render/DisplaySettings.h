#pragma once

#include <cstdint>

// What the display setup chose, kept in the configuration between runs.
class DisplaySettings
{
public:
    int32_t fullscreenWidth = 1024;   // "ResolutionWidth"
    int32_t fullscreenHeight = 768;   // "ResolutionHeight"
    uint8_t windowed = 0;
    int32_t windowWidth = 960;        // client size of an output window
    int32_t windowHeight = 720;
    uint8_t softwareVertexProcessing = 0;
    uint8_t pureDevice = 0;
    uint8_t referenceDevice = 0;
    uint8_t engineFlag = 0;           // copied into the engine at its construction
    uint8_t fixedFunction = 1;        // draw with the fixed-function pipeline
    uint32_t displayFormat = 0;       // full-screen display format, 0 = not chosen yet
    uint32_t backBufferFormat = 0;
    uint32_t multisampleType = 0;     // "MultisampleType"
    uint32_t multisampleQuality = 0;  // "MultisampleQuality"
    int32_t adapterIndex = 0;         // the adapter of the first head

    // The full-screen sizes a stored size may have, and the size in its place otherwise.
    static constexpr int32_t MIN_SIDE = 16, MAX_SIDE = 16384;
    static constexpr int32_t DEFAULT_WIDTH = 1024, DEFAULT_HEIGHT = 768;
    // The stored full-screen size, when the default has taken its place
    // (it was outside MIN_SIDE..MAX_SIDE, or the device refused it).
    bool sizeReplaced = false;
    int32_t storedWidth = 0, storedHeight = 0;

    // Reads the four stored values; a missing value, or one of another type,
    // keeps the default. A stored size outside MIN_SIDE..MAX_SIDE is replaced
    // by the default.
    void load();
    // Writes the four values; the default size that replaced a stored one is
    // not written, so the stored size changes only when a setup chooses one.
    void save() const;
    // Puts the default size in place of the full-screen size, keeping the
    // one it replaces.
    void replaceSize();
};
