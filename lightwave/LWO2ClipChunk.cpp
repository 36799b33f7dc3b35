/*
 * Fills one clip record from a chunk by walking its sub-chunks and dispatching on their IDs.
 * Sub-chunks that name a source set the kind and reset the fields they read, while the others
 * store optional texture settings. Unknown IDs are skipped, and nothing is looked up or loaded
 * here.
 */
#include "lightwave/LWO2ClipChunk.h"

namespace
{
// Names written on Windows with a drive letter and no separator after the
// colon ("C:images/wood.jpg") get one.
std::string withDriveSeparator(std::string name)
{
    // The size test comes before name[2] is read; a bare "C:" passes it and becomes "C:/".
    if (name.size() >= 2 && name[1] == ':' && (name.size() < 3 || name[2] != '/'))
        name = name.substr(0, 2) + '/' + name.substr(2);
    return name;
}

// Without a float the result is empty, and the caller assigns it regardless, so a sub-chunk too
// short for one also clears the value of an earlier one with the same ID.
std::optional<LWO2Value> readFilterValue(LwoReader data)
{
    LWO2Value value;
    if (!data.readF4(value.value))
        return std::nullopt;
    data.readVX(value.envelope);
    return value;
}

void readSequence(LwoReader data, LWO2ImageSequence& sequence)
{
    uint16_t reserved;
    data.readU1(sequence.digits);
    data.readU1(sequence.flags);
    data.readU2(sequence.offset);
    // Read only to step over two bytes, so that start and end come from the right place.
    data.readU2(reserved);
    data.readU2(sequence.start);
    data.readU2(sequence.end);
    data.readS0(sequence.prefix);
    data.readS0(sequence.suffix);
}
}

void readClipChunk(LwoReader data, LWO2Clip& clip)
{
    data.readU4(clip.number);
    uint32_t id;
    LwoReader sub;
    while (data.readSubChunk(id, sub))
    {
        if (id == lwoId("STIL"))
        {
            clip.kind = LWO2Clip::KIND_STILL;
            // Dropped before the read, so that the name of an earlier STIL or ANIM cannot survive
            // a missing string.
            clip.givenName.clear();
            sub.readS0(clip.givenName);
            clip.name = withDriveSeparator(clip.givenName);
        }
        else if (id == lwoId("ISEQ"))
        {
            clip.kind = LWO2Clip::KIND_SEQUENCE;
            // Only the sequence is reset: names left by an earlier STIL stay in the record, so
            // readers must check the kind first.
            clip.sequence = {};
            readSequence(sub, clip.sequence);
        }
        else if (id == lwoId("ANIM"))
        {
            // The flags and server data after the names are of no use here.
            clip.kind = LWO2Clip::KIND_VIDEO;
            clip.givenName.clear();
            clip.server.clear();
            sub.readS0(clip.givenName);
            sub.readS0(clip.server);
            clip.name = withDriveSeparator(clip.givenName);
        }
        else if (id == lwoId("XREF"))
        {
            clip.kind = LWO2Clip::KIND_REFERENCE;
            clip.referencedClip = 0;
            clip.name.clear();
            sub.readU4(clip.referencedClip);
            // Stored as read, without the drive separator, since this is a reference's name.
            sub.readS0(clip.name);
        }
        else if (id == lwoId("FLAG"))
        {
            uint32_t flag;
            // Goes through a local so that a failed read leaves the setting absent, or as an
            // earlier FLAG set it.
            if (sub.readU4(flag))
                clip.flag = flag;
        }
        else if (id == lwoId("TIME"))
        {
            // Start and duration come first; the frame rate is what counts.
            float start, duration, rate;
            if (sub.readF4(start) && sub.readF4(duration) && sub.readF4(rate))
                clip.frameRate = rate;
        }
        else if (id == lwoId("BRIT"))
            clip.brightness = readFilterValue(sub);
        else if (id == lwoId("CONT"))
            clip.contrast = readFilterValue(sub);
        else if (id == lwoId("SATR"))
            clip.saturation = readFilterValue(sub);
        else if (id == lwoId("HUE "))
            clip.hue = readFilterValue(sub);
        else if (id == lwoId("GAMM"))
            clip.gamma = readFilterValue(sub);
        else if (id == lwoId("AMOD"))
        {
            uint16_t mode;
            if (sub.readU2(mode))
                clip.alphaMode = mode;
        }
    }
}
