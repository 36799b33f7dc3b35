#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct AnimatedFloat;
class DynamicValue;
class LWObjectFile;

// Builds an LWO2 image in memory: big-endian primitives written at a
// cursor into a growing byte buffer, chunks and sub-chunks whose sizes are
// patched once their content is written, and the numbers the image gives
// to the envelopes it holds. Bytes go in as whole fields or blocks; the
// buffer is reused from one image to the next.
class LwoWriter
{
public:
    // Starts a new image named `name`: cursor 0, room reserved, no
    // envelope numbers, no failure.
    void begin(const std::string& name);
    uint32_t tell() const { return position; }
    void seek(uint32_t offset) { position = offset; }
    // Copies bytes at the cursor, growing the buffer as needed.
    void write(const void* bytes, size_t count);
    // Room for `count` bytes at the cursor, which moves past them; the
    // caller fills them (the fields of a long array in one go).
    uint8_t* reserve(size_t count);
    // Each returns the number of bytes written.
    size_t writeU1(uint32_t value);
    size_t writeU2(uint32_t value);
    size_t writeU4(uint32_t value);
    size_t writeI4(int32_t value);
    // IEEE single-precision bits, big-endian.
    size_t writeF4(float value);
    size_t writeID4(const char* id);
    // An index: two bytes up to 0xFEFF, else four with the high byte 0xFF.
    // An index above 24 bits fails the image.
    size_t writeVX(uint32_t index);
    // The characters, a terminating zero and a pad byte to an even length.
    size_t writeS0(const std::string& text);
    // ID, size placeholder and the optional second ID; returns the position
    // of the size field.
    uint32_t beginChunk(const char* id, const char* second = nullptr);
    uint32_t beginSubChunk(const char* id, const char* second = nullptr);
    // Writes the size of what follows the size field at `at` up to the
    // cursor; a size beyond the field fails the image.
    void patchU4Size(uint32_t at);
    void patchU2Size(uint32_t at);

    // The envelope number the image gives the value's envelope; 0 when it
    // has none.
    uint32_t envelopeIndex(const AnimatedFloat& value) const;
    uint32_t envelopeIndex(const void* value) const;
    void setEnvelopeIndex(const void* value, uint32_t number) { m_envelopeNumbers[value] = number; }

    // Marks the image as failed; the first reason is kept.
    void fail(const std::string& reason);
    bool failed() const { return !m_failure.empty(); }
    const std::string& failure() const { return m_failure; }

    // The image: the first `position` bytes of `buffer`.
    const uint8_t* data() const { return buffer.data(); }
    size_t size() const { return position; }

    uint32_t position = 0;
    std::vector<uint8_t> buffer;
    std::string outputName;

private:
    std::unordered_map<const void*, uint32_t> m_envelopeNumbers;
    std::string m_failure;
};

// Builds the LWO2 image of a loaded object file: its tags, every layer
// with polygons (points, extent, UV and colour maps, polygons and their
// surfaces), the clips and envelopes its surfaces use and the surfaces
// with their texture blocks, so that reading the image gives the same
// object. False, with one report, when the object does not fit the format
// (a polygon of more than 1023 corners, an index beyond 24 bits, a surface
// index beyond 16 bits).
bool saveLWO2(const LWObjectFile& file, LwoWriter& writer);
// The same, written to the file at `path`. False, with one report naming
// it, when the file cannot be written; no file is left then.
bool saveLWO2(const LWObjectFile& file, const std::string& path);
