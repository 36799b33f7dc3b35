/*
 * Turns an object description into one in-memory string by appending big-endian fields and nested
 * chunks. write() binds a writer to its local string, and the private methods append to it through
 * the shared reference, from file level down through layers, surfaces and image blocks. open()
 * reserves a size field and close() fills it once the content is known, so nested chunks are
 * closed innermost first, with the subChunk flag they were opened with.
 */
#include "Lwo2Writer.h"

#include <cstring>
#include <stdexcept>

std::string Lwo2Writer::write(const Lwo2Object& object)
{
    std::string out;
    Lwo2Writer w(out);
    const size_t form = w.open("FORM", false);
    w.id4("LWO2");

    // The names go out in the order of object.surfaces, so the surface number of a polygon,
    // written into PTAG, is an index into that vector.
    const size_t tags = w.open("TAGS", false);
    for (const Lwo2Surface& s : object.surfaces)
        w.s0(s.name);
    w.close(tags, false);

    for (size_t i = 0; i < object.layers.size(); ++i)
        w.writeLayer(object.layers[i], static_cast<uint16_t>(i));

    // Clips are numbered from 1: object.clips[0] becomes clip 1. That leaves 0 free to mean no
    // image, as writeSurface takes it for reflectionImage.
    for (size_t i = 0; i < object.clips.size(); ++i)
    {
        const size_t clip = w.open("CLIP", false);
        w.u4(static_cast<uint32_t>(i + 1));
        const size_t still = w.open("STIL", true);
        w.s0(object.clips[i]);
        w.close(still, true);
        w.close(clip, false);
    }

    for (const Lwo2Surface& s : object.surfaces)
        w.writeSurface(s);
    w.close(form, false);
    return out;
}

void Lwo2Writer::u2(uint16_t v)
{
    u1(static_cast<uint8_t>(v >> 8));
    u1(static_cast<uint8_t>(v));
}

void Lwo2Writer::u4(uint32_t v)
{
    u2(static_cast<uint16_t>(v >> 16));
    u2(static_cast<uint16_t>(v));
}

void Lwo2Writer::f4(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u4(bits);
}

void Lwo2Writer::id4(const char* id)
{
    if (std::strlen(id) != 4)
        throw std::logic_error(std::string("not a four-character id: ") + id);
    out.append(id, 4);
}

void Lwo2Writer::vec(const Vec3& v)
{
    f4(v.x);
    f4(v.y);
    f4(v.z);
}

// A reader tells the two forms apart by the first byte: 0xFEFF is written as FE FF, while 0xFF00
// becomes FF 00 FF 00. An index has to fit in 24 bits, because the top byte holds the marker.
void Lwo2Writer::vx(uint32_t index)
{
    // Indices from 0xFF00 on take four bytes with 0xFF in the first.
    if (index < 0xFF00)
        u2(static_cast<uint16_t>(index));
    else
        u4(index | 0xFF000000u);
}

// The padding is decided from the length of the whole output, which works because everything else
// written here has an even length. "ab" takes four bytes with two zeros, "abc" four with one, and
// an empty string two.
void Lwo2Writer::s0(const std::string& s)
{
    out.append(s);
    out.push_back('\0');
    if (out.size() % 2)
        out.push_back('\0');
}

// Returns the offset of the size field rather than a pointer to it, since appending may move the
// string's buffer.
size_t Lwo2Writer::open(const char* id, bool subChunk)
{
    id4(id);
    const size_t start = out.size();
    if (subChunk)
        u2(0);
    else
        u4(0);
    return start;
}

// The size counts the content without the id and the size field itself. A sub-chunk holding one U2
// ends at start + 4, which gives 4 - 2 = 2, stored as 00 02.
void Lwo2Writer::close(size_t start, bool subChunk)
{
    const size_t header = subChunk ? 2 : 4;
    const size_t size = out.size() - start - header;
    if (size % 2)
        throw std::logic_error("odd chunk size");
    if (subChunk && size > 0xFFFF)
        throw std::logic_error("sub-chunk too large");
    for (size_t i = 0; i < header; ++i)
        out[start + i] = static_cast<char>(size >> (8 * (header - 1 - i)));
}

void Lwo2Writer::writeLayer(const Lwo2Layer& layer, uint16_t number)
{
    const size_t layr = open("LAYR", false);
    u2(number);
    u2(0);       // flags
    vec(Vec3{}); // pivot
    s0(layer.name);
    close(layr, false);

    const size_t pnts = open("PNTS", false);
    for (const Vec3& p : layer.points)
        vec(p);
    close(pnts, false);

    for (const Lwo2VertexMap& map : layer.maps)
    {
        const size_t vmap = open("VMAP", false);
        id4(map.type.c_str());
        u2(static_cast<uint16_t>(map.dimension));
        s0(map.name);
        // Values lie flat, `dimension` floats per entry in the order of map.points: with two
        // dimensions, entry 3 reads values[6] and values[7]. The vector has to hold points.size()
        // * dimension floats.
        for (size_t i = 0; i < map.points.size(); ++i)
        {
            vx(map.points[i]);
            for (int k = 0; k < map.dimension; ++k)
                f4(map.values[i * map.dimension + k]);
        }
        close(vmap, false);
    }

    if (layer.polygons.empty())
        return;
    const size_t pols = open("POLS", false);
    id4("FACE");
    for (const Lwo2Polygon& p : layer.polygons)
    {
        // The corner count shares its U2 with flags in the upper six bits, which leaves ten bits,
        // at most 1023, for the count.
        if (p.points.size() > 1023)
            throw std::logic_error("polygon with more than 1023 corners");
        u2(static_cast<uint16_t>(p.points.size()));
        for (uint32_t index : p.points)
            vx(index);
    }
    close(pols, false);

    const size_t ptag = open("PTAG", false);
    id4("SURF");
    for (size_t i = 0; i < layer.polygons.size(); ++i)
    {
        vx(static_cast<uint32_t>(i));
        u2(layer.polygons[i].surface);
    }
    close(ptag, false);
}

void Lwo2Writer::valueAndEnvelope(const char* id, float value)
{
    const size_t c = open(id, true);
    f4(value);
    u2(0); // no envelope
    close(c, true);
}

void Lwo2Writer::subU2(const char* id, uint16_t value)
{
    const size_t c = open(id, true);
    u2(value);
    close(c, true);
}

void Lwo2Writer::writeSurface(const Lwo2Surface& s)
{
    const size_t surf = open("SURF", false);
    s0(s.name);
    s0(""); // no source surface

    const size_t colr = open("COLR", true);
    vec(s.color);
    u2(0);
    close(colr, true);
    valueAndEnvelope("DIFF", s.diffuse);
    valueAndEnvelope("LUMI", s.luminosity);
    valueAndEnvelope("SPEC", s.specularity);
    valueAndEnvelope("GLOS", s.glossiness);
    valueAndEnvelope("REFL", s.reflection);
    valueAndEnvelope("TRAN", s.transparency);
    if (s.smoothingAngle > 0)
    {
        const size_t sman = open("SMAN", true);
        f4(s.smoothingAngle);
        close(sman, true);
    }
    subU2("SIDE", s.doubleSided ? 3 : 1);
    // Zero is a valid option and has to be written, so a negative value stands for not set.
    if (s.reflectionOptions >= 0)
        subU2("RFOP", static_cast<uint16_t>(s.reflectionOptions));
    if (s.reflectionImage)
        subU2("RIMG", s.reflectionImage); // a clip number below 0xFF00: VX and U2 agree
    if (!s.vertexColorMap.empty())
    {
        const size_t vcol = open("VCOL", true);
        f4(s.vertexColorIntensity);
        u2(0);
        id4("RGB ");
        s0(s.vertexColorMap);
        close(vcol, true);
    }
    for (size_t i = 0; i < s.blocks.size(); ++i)
        writeBlock(s.blocks[i], static_cast<int>(i));
    close(surf, false);
}

void Lwo2Writer::writeBlock(const Lwo2ImageBlock& b, int ordinal)
{
    const size_t blok = open("BLOK", true);

    const size_t imap = open("IMAP", true);
    // The ordinal string sorts the blocks: the first gets 0x80, the second 0x81, which keeps them
    // in the order of the surface's vector.
    s0(std::string(1, static_cast<char>(0x80 + ordinal)));
    const size_t chan = open("CHAN", true);
    id4(b.channel.c_str());
    close(chan, true);
    subU2("ENAB", 1);
    const size_t opac = open("OPAC", true);
    u2(0); // normal blending
    f4(b.opacity);
    u2(0);
    close(opac, true);
    close(imap, true);

    const size_t tmap = open("TMAP", true);
    for (const auto& [id, v] : {std::pair{"CNTR", b.center}, std::pair{"SIZE", b.size}, std::pair{"ROTA", Vec3{}}})
    {
        const size_t c = open(id, true);
        vec(v);
        u2(0);
        close(c, true);
    }
    close(tmap, true);

    subU2("PROJ", b.projection);
    subU2("AXIS", b.axis);
    subU2("IMAG", b.clip);
    const size_t wrap = open("WRAP", true);
    u2(b.widthWrap);
    u2(b.heightWrap);
    close(wrap, true);
    if (!b.uvMap.empty())
    {
        const size_t vmap = open("VMAP", true);
        s0(b.uvMap);
        close(vmap, true);
    }
    const size_t aast = open("AAST", true);
    u2(1);
    f4(1.0f);
    close(aast, true);
    subU2("PIXB", 1);
    close(blok, true);
}
