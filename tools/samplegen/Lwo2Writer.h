#pragma once

#include "Lwo2Object.h"

#include <cstdint>
#include <string>

// Writes an LWO2 object file image: the FORM header, the TAGS chunk, per
// layer its LAYR, PNTS, VMAP, POLS and PTAG chunks, then one CLIP chunk per
// still image and one SURF chunk per surface. Numbers are big-endian,
// strings padded to even length, and every chunk has an even size, as the
// format asks. It is deliberately small and independent of the program's
// LightWave library, so that objects made here check that library's reader.
class Lwo2Writer
{
public:
    static std::string write(const Lwo2Object& object);

private:
    explicit Lwo2Writer(std::string& out) : out(out) {}

    void u1(uint8_t v) { out.push_back(static_cast<char>(v)); }
    void u2(uint16_t v);
    void u4(uint32_t v);
    void f4(float v);
    void id4(const char* id);
    void vec(const Vec3& v);
    void vx(uint32_t index);
    void s0(const std::string& s);
    // Opens a chunk (U4 size) or a sub-chunk (U2 size); close patches the size.
    size_t open(const char* id, bool subChunk);
    void close(size_t start, bool subChunk);

    void writeLayer(const Lwo2Layer& layer, uint16_t number);
    void writeSurface(const Lwo2Surface& surface);
    void writeBlock(const Lwo2ImageBlock& block, int ordinal);
    void valueAndEnvelope(const char* id, float value);
    // A sub-chunk holding one U2.
    void subU2(const char* id, uint16_t value);

    std::string& out;
};
