/*
 * Fills an LWO2Surface from the body of one SURF chunk. readSurfaceChunk reads two leading strings
 * and then goes through the sub-chunks: plain settings are stored directly, while each BLOK goes
 * to readBlock, which handles its own sub-chunks and passes the block header and the texture
 * mapping one level further down. Sub-chunks with other IDs are skipped at each level. At the end
 * the blocks are sorted by the ordinals from their headers.
 */
#include "lightwave/LWO2SurfaceChunk.h"

#include <algorithm>

namespace
{
// A float and the VX number of its envelope; each is kept only when present.
void readValue(LwoReader& data, LWO2Value& out)
{
    // data is a reference because some callers read on behind these fields, as VCOL does; with a
    // copy they would read the float again.
    out.envelope = LWO2_NONE;
    data.readF4(out.value);
    data.readVX(out.envelope);
}

// Three floats and an envelope number e that, when not 0, animates the
// components with e, e + 1 and e + 2. A vector sub-chunk long enough for
// three further U2 numbers after e names the components' envelopes
// itself.
void readVector(LwoReader& data, LWO2Vector& out)
{
    for (uint32_t& e : out.envelope)
        e = LWO2_NONE;
    for (float& v : out.value)
        data.readF4(v);
    // An envelope number of 4 gives 4, 5 and 6. With six or more bytes behind it, a number other
    // than 0 only says that envelopes follow and is not used itself; 0 ends the reading whatever
    // follows.
    uint32_t first = 0;
    if (!data.readVX(first) || first == 0)
        return;
    if (data.remaining() >= 6)
    {
        for (uint32_t& e : out.envelope)
        {
            uint16_t number = 0;
            data.readU2(number);
            e = number;
        }
        return;
    }
    for (uint32_t i = 0; i < 3; ++i)
        out.envelope[i] = first + i;
}

void readU2Into(LwoReader data, int32_t& out)
{
    // The number goes through a uint16_t, so 0xFFFF becomes 65535 and not −1. When it is missing,
    // out keeps its value.
    uint16_t v;
    if (data.readU2(v))
        out = v;
}

void readBlockHeader(LwoReader data, uint32_t type, LWO2Block& block)
{
    // The ID of the header sub-chunk itself is the block's type. The ordinal string stands before
    // the nested sub-chunks, so it has to be read before the loop.
    block.blockType = int32_t(type);
    data.readS0(block.ordinal);
    uint32_t id;
    LwoReader sub;
    while (data.readSubChunk(id, sub))
    {
        uint16_t v;
        if (id == lwoId("CHAN"))
        {
            uint32_t channel;
            if (sub.readID4(channel))
                block.channel = int32_t(channel);
        }
        else if (id == lwoId("ENAB"))
        {
            // Only 1 switches the block on; other numbers switch it off, and without an ENAB the
            // block keeps its default.
            if (sub.readU2(v))
                block.enabled = v == 1;
        }
        else if (id == lwoId("NEGA"))
        {
            if (sub.readU2(v))
                block.negative = v == 1;
        }
        else if (id == lwoId("OPAC"))
        {
            if (sub.readU2(v))
                block.opacityType = v;
            // Goes on in the same sub-chunk, right behind the type.
            readValue(sub, block.opacity);
        }
    }
}

void readTextureMap(LwoReader data, LWO2Block& block)
{
    uint32_t id;
    LwoReader sub;
    while (data.readSubChunk(id, sub))
    {
        if (id == lwoId("CNTR"))
            readVector(sub, block.center);
        else if (id == lwoId("SIZE"))
            readVector(sub, block.size);
        else if (id == lwoId("ROTA"))
            readVector(sub, block.rotation);
        else if (id == lwoId("m4x3") && sub.remaining() >= sizeof block.matrix)
        {
            // The length was checked for the whole matrix, so matrixValid is not set for one that
            // was read in part.
            for (auto& row : block.matrix)
                for (float& v : row)
                    sub.readF4(v);
            block.matrixValid = true;
        }
    }
}

// FKEY: whole keys of five floats each, appended.
void readGradientKeys(LwoReader data, LWO2Block& block)
{
    // 47 bytes give two keys; the 7 bytes left over are ignored.
    while (data.remaining() >= 20)
    {
        LWO2GradientKey key;
        data.readF4(key.input);
        data.readF4(key.red);
        data.readF4(key.green);
        data.readF4(key.blue);
        data.readF4(key.alpha);
        block.gradientKeys.push_back(key);
    }
}

// IKEY: the interpolations of the keys read so far, in order.
void readGradientInterpolations(LwoReader data, LWO2Block& block)
{
    // Only keys that are already there get a number, so an IKEY before its FKEY sets nothing. When
    // the numbers run out, the remaining keys keep the interpolation they had.
    for (LWO2GradientKey& key : block.gradientKeys)
    {
        uint16_t v;
        if (!data.readU2(v))
            break;
        key.interpolation = v;
    }
}

LWO2Block readBlock(LwoReader data)
{
    LWO2Block block;
    uint32_t id;
    LwoReader sub;
    while (data.readSubChunk(id, sub))
    {
        uint16_t v;
        if (id == lwoId("IMAP") || id == lwoId("PROC") || id == lwoId("GRAD"))
            readBlockHeader(sub, id, block);
        else if (id == lwoId("TMAP"))
            readTextureMap(sub, block);
        else if (id == lwoId("PROJ"))
            readU2Into(sub, block.projection);
        else if (id == lwoId("AXIS"))
            readU2Into(sub, block.axis);
        else if (id == lwoId("IMAG"))
            sub.readVX(block.image);
        else if (id == lwoId("WRAP"))
        {
            LWO2Wrap wrap;
            // Both directions or none: a WRAP that holds only a width leaves block.wrap as it was.
            if (sub.readU2(wrap.width) && sub.readU2(wrap.height))
                block.wrap = wrap;
        }
        else if (id == lwoId("WRPW"))
            sub.readF4(block.wrapWidth);
        else if (id == lwoId("WRPH"))
            sub.readF4(block.wrapHeight);
        else if (id == lwoId("VMAP"))
        {
            std::string name;
            sub.readS0(name);
            block.uvMapName = name;
        }
        else if (id == lwoId("AAST"))
        {
            if (sub.readU2(v))
            {
                // The strength is read only when the flag is not 0, so an AAST that switches
                // antialiasing off leaves it unchanged.
                block.antialias = v != 0;
                if (block.antialias)
                    sub.readF4(block.antialiasStrength);
            }
        }
        else if (id == lwoId("PIXB"))
        {
            if (sub.readU2(v))
                block.pixelBlending = v != 0;
        }
        else if (id == lwoId("TAMP"))
            readValue(sub, block.amplitude);
        else if (id == lwoId("FUNC"))
            sub.readS0(block.proceduralName);
        else if (id == lwoId("PNAM"))
            sub.readS0(block.gradientInputName);
        else if (id == lwoId("GRST"))
            sub.readF4(block.gradientStart);
        else if (id == lwoId("GREN"))
            sub.readF4(block.gradientEnd);
        else if (id == lwoId("FKEY"))
            readGradientKeys(sub, block);
        else if (id == lwoId("IKEY"))
            readGradientInterpolations(sub, block);
    }
    return block;
}

// The surface settings that are a float with an envelope.
LWO2Value* valueOf(LWO2Surface& s, uint32_t id)
{
    // The pointer leads into s itself, so readValue writes straight to the surface. Null makes
    // readSurfaceChunk try its other IDs; a further setting of this form needs just a case here.
    switch (id)
    {
    case lwoId("LUMI"):
        return &s.luminosity;
    case lwoId("DIFF"):
        return &s.diffuse;
    case lwoId("SPEC"):
        return &s.specularity;
    case lwoId("GLOS"):
        return &s.glossiness;
    case lwoId("REFL"):
        return &s.reflectivity;
    case lwoId("TRAN"):
        return &s.transparency;
    case lwoId("ADTR"):
        return &s.additiveTransparency;
    case lwoId("RIND"):
        return &s.refractiveIndex;
    case lwoId("CLRH"):
        return &s.colorHighlights;
    case lwoId("BUMP"):
        return &s.bump;
    default:
        return nullptr;
    }
}
}

void readSurfaceChunk(LwoReader data, LWO2Surface& surface, std::optional<std::string>& backName)
{
    // These strings have no sub-chunk headers, so both must be read first, and in this order, to
    // leave data at the first sub-chunk.
    data.readS0(surface.name);
    data.readS0(surface.source);
    uint32_t id;
    LwoReader sub;
    while (data.readSubChunk(id, sub))
    {
        if (LWO2Value* value = valueOf(surface, id))
            readValue(sub, *value);
        else if (id == lwoId("COLR"))
        {
            for (float& c : surface.color.value)
                sub.readF4(c);
            uint32_t e = 0;
            sub.readVX(e);
            // An e of 5 gives the envelopes 5, 6 and 7 to the three components; 0, or no number at
            // all, gives none. Unlike readVector, this does not look for three separate numbers.
            for (uint32_t i = 0; i < 3; ++i)
                surface.color.envelope[i] = e != 0 ? e + i : LWO2_NONE;
        }
        else if (id == lwoId("SIDE"))
            sub.readU2(surface.sidedness);
        else if (id == lwoId("SMAN"))
            sub.readF4(surface.smoothingAngle);
        else if (id == lwoId("RFOP"))
            sub.readU2(surface.reflectionOptions);
        else if (id == lwoId("RIMG"))
            sub.readVX(surface.reflectionImage);
        else if (id == lwoId("VCOL"))
        {
            // The order counts: the intensity and its envelope must be consumed before the map's
            // type and name can be read.
            readValue(sub, surface.vertexColorIntensity);
            sub.readID4(surface.vertexColorMapType);
            sub.readS0(surface.vertexColorMapName);
        }
        else if (id == lwoId("back"))
        {
            std::string name;
            // Without a back sub-chunk backName stays as the caller passed it; when it is set,
            // LWO2Reader::readSurface makes a tag of it.
            if (sub.readS0(name))
                backName = name;
        }
        else if (id == lwoId("BLOK"))
            surface.blocks.push_back(readBlock(sub));
    }
    // The sort is stable, so blocks with equal ordinals stay in file order. Ordinals compare byte
    // by byte as unsigned values: 0x80 comes before 0x90, and a string before a longer one that
    // starts with it.
    std::stable_sort(surface.blocks.begin(), surface.blocks.end(),
                     [](const LWO2Block& a, const LWO2Block& b) { return a.ordinal < b.ordinal; });
}
