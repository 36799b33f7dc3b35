/*
 * Lookups and small derivations on the plain records: finding vertex maps and layers, building
 * gradient envelopes and frame names, and choosing playback modes. They change nothing in the
 * records; the find methods return pointers into the record's own vectors, valid only until those
 * vectors change.
 */
#include "lightwave/LWO2Object.h"

#include "lightwave/LwoReader.h"

#include <algorithm>
#include <cstdio>

bool LWO2VertexMap::isUVMap() const
{
    return type == lwoId("TXUV") || type == lwoId("max ");
}

bool LWO2VertexMap::isColorMap() const
{
    return type == lwoId("RGB ") || type == lwoId("RGBA") || type == lwoId("max ");
}

const LWO2VertexMap* LWO2Layer::findUVMap(const std::string& mapName) const
{
    for (const LWO2VertexMap& map : vertexMaps)
        if (map.isUVMap() && map.name == mapName)
            return &map;
    return nullptr;
}

const LWO2VertexMap* LWO2Layer::findColorMap(const std::string& mapName) const
{
    for (const LWO2VertexMap& map : vertexMaps)
        if (map.isColorMap() && map.name == mapName)
            return &map;
    return nullptr;
}

LWO2Envelope LWO2Block::gradientEnvelope(int channel) const
{
    LWO2Envelope envelope;
    envelope.keys.reserve(gradientKeys.size());
    for (const LWO2GradientKey& g : gradientKeys)
    {
        const float components[4] = {g.red, g.green, g.blue, g.alpha};
        LWO2EnvelopeKey key;
        key.time = g.input;
        // The mask keeps the index within the four components, so channel 5 reads green like
        // channel 1.
        key.value = components[channel & 3];
        // Envelope shapes: 0 TCB, 3 linear, 4 stepped.
        key.shape = g.interpolation == 0 ? 3 : g.interpolation == 2 ? 4 : 0;
        envelope.keys.push_back(key);
    }
    return envelope;
}

std::string LWO2ImageSequence::frameName(uint32_t frame) const
{
    char number[16];
    std::snprintf(number, sizeof number, "%u", frame);
    const size_t length = std::char_traits<char>::length(number);
    std::string name = prefix;
    // Tested before subtracting because the difference is unsigned and would wrap. With 4 digits,
    // frame 7 gives "0007"; with 2 digits, frame 123 stays "123", uncut.
    if (digits > length)
        name.append(digits - length, '0');
    name += number;
    name += suffix;
    // Checked on the joined name, so a prefix of just "C:" is covered too.
    if (name.size() >= 2 && name[1] == ':' && (name.size() < 3 || (name[2] != '/' && name[2] != '\\')))
        name = name.substr(0, 2) + '/' + name.substr(2);
    return name;
}

uint32_t LWO2Clip::playbackMode(uint32_t current) const
{
    if (!flag)
        return current;
    // Highest bit first, so a flag of 5 (bits 0 and 2) gives 4.
    for (uint32_t bit : {8u, 2u, 1u, 0u})
        if (*flag & (1u << bit))
            return 1u << bit;
    return current;
}

int32_t LWO2Object::layerSlotCount() const
{
    // Starting at −1 makes an empty object give 0. Gaps count as slots: layers 0 and 5 give 6.
    int32_t highest = -1;
    for (const LWO2Layer& layer : layers)
        highest = std::max(highest, layer.number);
    return highest + 1;
}

// Searches by number, since a layer's position in the vector need not match it.
const LWO2Layer* LWO2Object::findLayer(int32_t number) const
{
    for (const LWO2Layer& layer : layers)
        if (layer.number == number)
            return &layer;
    return nullptr;
}
