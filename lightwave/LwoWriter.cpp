#include "lightwave/LwoWriter.h"

#include "animation/Envelope.h"
#include "foundation/Report.h"
#include "lightwave/LwOutputFile.h"
#include "render/Surface.h"
#include "render/TextureLayer.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "render/textures/ImageTexture.h"
#include "render/textures/SequenceTexture.h"
#include "render/textures/VideoTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace
{
// Room reserved for a new image: typical objects need no regrowth.
constexpr size_t INITIAL_RESERVE = 50000;
// The largest image: chunk sizes are 32 bits.
constexpr size_t MAX_IMAGE = 0xFFFFFFF0u;
constexpr uint32_t MAX_VX = 0xFFFFFF;
// A polygon's corner count has 10 bits (the rest are flags).
constexpr size_t MAX_CORNERS = 0x3FF;

// Smoothing cosines are kept 0.000001 below the cosine of the angle.
constexpr double SMOOTHING_OFFSET = 0.000001;

const char* const GRADIENT_INPUTS[] = {
    "Previous Layer",          "Bump",
    "Slope",                   "Incidence Angle",
    "Light Incidence",         "Distance to Camera",
    "Distance to Object",      "X Distance to Object",
    "Y Distance to Object",    "Z Distance to Object",
    "Distance to Pivot Point", "X Distance to Pivot Point",
    "Y Distance to Pivot Point", "Z Distance to Pivot Point",
    "Weight Map",
};

void putU2(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void putU4(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void putF4(uint8_t* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    putU4(p, bits);
}

// Bytes of a VX index.
size_t vxSize(uint32_t index)
{
    return index < 0xFF00 ? 2 : 4;
}

uint8_t* putVX(uint8_t* p, uint32_t index)
{
    if (index < 0xFF00)
    {
        putU2(p, index);
        return p + 2;
    }
    putU4(p, index | 0xFF000000u);
    return p + 4;
}

// The envelope of an animated value, null without one (or without keys).
const Envelope* envelopeOf(const DynamicValue* value)
{
    Envelope* envelope = value ? const_cast<DynamicValue*>(value)->asEnvelope() : nullptr;
    return envelope && !envelope->keys.empty() ? envelope : nullptr;
}

// The tag of a surface of the file: its name after "<file>@".
std::string tagOf(const Surface& surface, const std::string& fileName)
{
    const std::string prefix = fileName + '@';
    if (surface.name.compare(0, prefix.size(), prefix) == 0)
        return surface.name.substr(prefix.size());
    return surface.name;
}

// The layer name of a loader mesh: what follows "<file>:<n> ".
std::string layerNameOf(const Mesh& mesh, const std::string& fileName)
{
    const std::string prefix = fileName + ':' + std::to_string(mesh.layerNumber + 1);
    if (mesh.name.compare(0, prefix.size(), prefix) != 0)
        return {};
    if (mesh.name.size() > prefix.size() && mesh.name[prefix.size()] == ' ')
        return mesh.name.substr(prefix.size() + 1);
    return {};
}

// The file's address mode of a device address mode: wrap, mirror and clamp
// are repeat, mirror and edge; the border is a reset.
uint32_t wrapOf(int32_t addressMode)
{
    switch (addressMode)
    {
    case 2: return 2;
    case 3: return 3;
    case 4: return 0;
    default: return 1;
    }
}

// The SMAN angle of a smoothing cosine: the angle whose cosine the surface
// keeps as this one, so that reading it back gives the same cosine.
float smoothingAngle(float cosine)
{
    const double c = std::clamp(double(cosine) + SMOOTHING_OFFSET, -1.0, 1.0);
    const float angle = float(std::acos(c));
    auto keeps = [cosine](float a) { return float(std::cos(double(a)) - SMOOTHING_OFFSET) == cosine; };
    if (keeps(angle))
        return angle;
    float below = angle, above = angle;
    for (int i = 0; i < 8; ++i)
    {
        below = std::nextafter(below, 0.0f);
        above = std::nextafter(above, 4.0f);
        if (keeps(below))
            return below;
        if (keeps(above))
            return above;
    }
    return angle;
}

// One image of one object file: what is written in which order and under
// which numbers, then the chunks.
class ObjectImage
{
public:
    ObjectImage(const LWObjectFile& file, LwoWriter& w) : m_file(file), m_w(w) {}

    void plan();
    void write();

private:
    struct Clip
    {
        const Texture* texture;
        uint32_t number;
    };
    struct LayerMaps
    {
        std::vector<const PolyMesh::UVMap*> uv;
        std::vector<const PolyMesh::VertexColorMap*> color;
    };

    void planSurfaces();
    void planClip(const Texture* texture);
    void planScalar(const void* key, const DynamicValue* value);
    void planVector(const AnimatedFloat (&value)[3]);
    LayerMaps layerMaps(int32_t layer) const;

    void writeTags();
    void writeLayer(const PolyMesh& mesh, int32_t number);
    template <class Map>
    void writeVertexMap(const Map& map, const char* type, uint32_t dimension, size_t pointCount);
    template <class Map>
    void writeVertexMapPolygons(const Map& map, const char* type, uint32_t dimension,
                                const std::unordered_map<int32_t, uint32_t>& written);
    void writeClip(const Clip& clip);
    void writeEnvelope(uint32_t number, const Envelope& envelope);
    void writeSurface(const Surface& surface);
    void writeValue(const char* id, const AnimatedFloat& value);
    void writeVector(const char* id, const AnimatedFloat (&value)[3]);
    void writeBlock(const TextureLayer& layer, size_t ordinal);
    uint32_t clipNumber(const Texture* texture) const;
    // True for the slots whose layer is written (a polygon mesh): maps of
    // other slots are not written, and nothing names them.
    bool writesLayer(size_t slot) const;
    // The first map of the list on a written layer; null when none.
    template <class Map>
    const Map* firstWrittenMap(const std::vector<CountedRef<Map>>& maps) const;

    const LWObjectFile& m_file;
    LwoWriter& m_w;
    // Surfaces written as tags, in tag order; then the back surfaces.
    size_t m_tagCount = 0;
    std::vector<const Surface*> m_surfaces;
    std::vector<Clip> m_clips;
    std::unordered_map<const Texture*, uint32_t> m_clipNumbers;
    // ENVL chunks in order; the number of each envelope's first chunk.
    std::vector<std::pair<uint32_t, const Envelope*>> m_envelopes;
    std::unordered_map<const Envelope*, uint32_t> m_envelopeNumbers;
    uint32_t m_nextEnvelope = 1;
    // Written "max " maps by name: their colour twin is not written again.
    std::unordered_set<std::string> m_maxMaps;
};

void ObjectImage::plan()
{
    // The file's table holds its tags, then one entry per back surface,
    // appended when the surface naming it was read. Those entries become
    // "back" sub-chunks again, not tags.
    const std::vector<Surface*>& table = m_file.surfaces;
    std::unordered_set<int32_t> backIndices;
    for (const Surface* surface : table)
        if (surface && surface->backSurfaceIndex >= 0)
            backIndices.insert(surface->backSurfaceIndex);
    m_tagCount = table.size();
    while (m_tagCount > 0 && backIndices.count(int32_t(m_tagCount - 1)))
        --m_tagCount;
    std::unordered_set<const Surface*> seen;
    for (const Surface* surface : table)
        if (surface && surface->defined && seen.insert(surface).second)
            m_surfaces.push_back(surface);
    planSurfaces();
}

void ObjectImage::planClip(const Texture* texture)
{
    if (!texture || m_clipNumbers.count(texture))
        return;
    if (!dynamic_cast<const ImageTexture*>(texture) && !dynamic_cast<const SequenceTexture*>(texture) &&
        !dynamic_cast<const VideoTexture*>(texture))
        return;
    const uint32_t number = uint32_t(m_clips.size() + 1);
    m_clips.push_back({texture, number});
    m_clipNumbers[texture] = number;
}

void ObjectImage::planScalar(const void* key, const DynamicValue* value)
{
    const Envelope* envelope = envelopeOf(value);
    if (!envelope)
        return;
    auto [found, added] = m_envelopeNumbers.try_emplace(envelope, m_nextEnvelope);
    if (added)
    {
        m_envelopes.push_back({m_nextEnvelope, envelope});
        ++m_nextEnvelope;
    }
    m_w.setEnvelopeIndex(key, found->second);
}

void ObjectImage::planVector(const AnimatedFloat (&value)[3])
{
    // A vector's number e names its components' envelopes e, e + 1, e + 2.
    if (!envelopeOf(value[0].envelope.get()) && !envelopeOf(value[1].envelope.get()) &&
        !envelopeOf(value[2].envelope.get()))
        return;
    const uint32_t base = m_nextEnvelope;
    m_nextEnvelope += 3;
    m_w.setEnvelopeIndex(&value, base);
    for (uint32_t i = 0; i < 3; ++i)
        if (const Envelope* envelope = envelopeOf(value[i].envelope.get()))
        {
            m_envelopes.push_back({base + i, envelope});
            m_envelopeNumbers.try_emplace(envelope, base + i);
        }
}

void ObjectImage::planSurfaces()
{
    // Clips in the order of their first use.
    for (const Surface* surface : m_surfaces)
    {
        planClip(surface->reflectionImage);
        for (const auto& layer : surface->layers)
            if (layer->blockType == TextureLayer::BLOCK_IMAP)
                planClip(layer->texture);
    }
    for (const Clip& clip : m_clips)
    {
        const Texture& t = *clip.texture;
        for (const ClipValue* v : {&t.brightness, &t.contrast, &t.saturation, &t.hue, &t.gamma})
            planScalar(v, v->envelope.get());
    }
    for (const Surface* s : m_surfaces)
    {
        planVector(s->color);
        for (const AnimatedFloat* v : {&s->luminosity, &s->diffuse, &s->specularity, &s->glossiness,
                                       &s->reflectivity, &s->transparency, &s->additiveTransparency,
                                       &s->refractiveIndex, &s->colorHighlights, &s->bump,
                                       &s->vertexColorIntensity})
            planScalar(v, v->envelope.get());
        for (const auto& layer : s->layers)
        {
            planScalar(&layer->opacity, layer->opacity.envelope.get());
            planVector(layer->center);
            planVector(layer->size);
            planVector(layer->rotation);
            planScalar(&layer->amplitude, layer->amplitude.envelope.get());
        }
    }
}

ObjectImage::LayerMaps ObjectImage::layerMaps(int32_t layer) const
{
    // The maps the surfaces use on this layer, the first of each name.
    LayerMaps maps;
    std::unordered_set<std::string> uvNames, colorNames;
    for (const Surface* surface : m_surfaces)
    {
        for (const auto& textureLayer : surface->layers)
            if (size_t(layer) < textureLayer->uvMaps.size())
                if (const PolyMesh::UVMap* map = textureLayer->uvMaps[size_t(layer)].get())
                    if (uvNames.insert(map->name).second)
                        maps.uv.push_back(map);
        if (size_t(layer) < surface->vertexColorMaps.size())
            if (const PolyMesh::VertexColorMap* map = surface->vertexColorMaps[size_t(layer)].get())
                if (colorNames.insert(map->name).second)
                    maps.color.push_back(map);
    }
    return maps;
}

bool ObjectImage::writesLayer(size_t slot) const
{
    Mesh* mesh = slot < m_file.layers.size() ? m_file.layers[slot].get() : nullptr;
    const PolyMesh* poly = mesh ? mesh->asPolyMesh() : nullptr;
    return poly && !poly->polygons.empty();
}

template <class Map>
const Map* ObjectImage::firstWrittenMap(const std::vector<CountedRef<Map>>& maps) const
{
    for (size_t i = 0; i < maps.size(); ++i)
        if (maps[i] && writesLayer(i))
            return maps[i].get();
    return nullptr;
}

void ObjectImage::write()
{
    const uint32_t form = m_w.beginChunk("FORM", "LWO2");
    writeTags();
    for (size_t i = 0; i < m_file.layers.size() && !m_w.failed(); ++i)
    {
        Mesh* mesh = m_file.layers[i].get();
        const PolyMesh* poly = mesh ? mesh->asPolyMesh() : nullptr;
        if (poly && !poly->polygons.empty())
            writeLayer(*poly, int32_t(i));
    }
    for (const Clip& clip : m_clips)
        writeClip(clip);
    for (const auto& [number, envelope] : m_envelopes)
        writeEnvelope(number, *envelope);
    for (const Surface* surface : m_surfaces)
        writeSurface(*surface);
    m_w.patchU4Size(form);
}

void ObjectImage::writeTags()
{
    const uint32_t at = m_w.beginChunk("TAGS");
    for (size_t i = 0; i < m_tagCount; ++i)
    {
        const Surface* surface = m_file.surfaces[i];
        m_w.writeS0(surface ? tagOf(*surface, m_file.name) : std::string("Default"));
    }
    m_w.patchU4Size(at);
}

template <class Map>
void ObjectImage::writeVertexMap(const Map& map, const char* type, uint32_t dimension, size_t pointCount)
{
    constexpr size_t WIDTH = size_t(Map::width);
    const bool sparse = !map.sparsePoints.empty();
    const size_t entries = sparse ? map.sparsePoints.size() : std::min(pointCount, map.values.size() / WIDTH);
    const uint32_t at = m_w.beginChunk("VMAP", type);
    m_w.writeU2(dimension);
    m_w.writeS0(map.name);
    // Sized for the widest indices; the cursor goes back over what is unused.
    const uint32_t start = m_w.tell();
    uint8_t* p = m_w.reserve(entries * (4 + 4 * dimension));
    if (!p)
        return;
    uint8_t* const begin = p;
    for (size_t e = 0; e < entries; ++e)
    {
        const uint32_t point = sparse ? map.sparsePoints[e] : uint32_t(e);
        if (point > MAX_VX)
        {
            m_w.fail("a point index beyond 24 bits");
            return;
        }
        p = putVX(p, point);
        const float* value = map.values.data() + e * WIDTH;
        for (uint32_t i = 0; i < dimension; ++i, p += 4)
            putF4(p, value[i]);
    }
    m_w.seek(start + uint32_t(p - begin));
    m_w.patchU4Size(at);
}

template <class Map>
void ObjectImage::writeVertexMapPolygons(const Map& map, const char* type, uint32_t dimension,
                                         const std::unordered_map<int32_t, uint32_t>& written)
{
    constexpr size_t WIDTH = size_t(Map::width);
    // A chunk without a value (no polygon of the map was written) would not
    // read back as a map: none is written.
    size_t values = 0;
    for (size_t k = 0; k < map.polygons.size(); ++k)
    {
        const int32_t key = map.polygonKeys.empty() ? int32_t(k) : map.polygonKeys[k];
        if (written.count(key))
            values += std::min(map.polygons[k].points.size(), map.polygons[k].values.size() / WIDTH);
    }
    if (values == 0)
        return;
    const uint32_t at = m_w.beginChunk("VMAD", type);
    m_w.writeU2(dimension);
    m_w.writeS0(map.name);
    for (size_t k = 0; k < map.polygons.size(); ++k)
    {
        const int32_t key = map.polygonKeys.empty() ? int32_t(k) : map.polygonKeys[k];
        const auto found = written.find(key);
        if (found == written.end())
            continue;
        const PolygonMapValues& record = map.polygons[k];
        const size_t count = std::min(record.points.size(), record.values.size() / WIDTH);
        for (size_t e = 0; e < count; ++e)
        {
            m_w.writeVX(record.points[e]);
            m_w.writeVX(found->second);
            uint8_t* p = m_w.reserve(4 * dimension);
            if (!p)
                return;
            for (uint32_t i = 0; i < dimension; ++i)
                putF4(p + 4 * i, record.values[e * WIDTH + i]);
        }
    }
    m_w.patchU4Size(at);
}

void ObjectImage::writeLayer(const PolyMesh& mesh, int32_t number)
{
    const std::vector<Vector3>& points = mesh.pointArray;
    uint32_t at = m_w.beginChunk("LAYR");
    m_w.writeU2(uint32_t(number));
    m_w.writeU2(0);
    for (int i = 0; i < 3; ++i)
        m_w.writeF4(0.0f);
    m_w.writeS0(layerNameOf(mesh, m_file.name));
    m_w.patchU4Size(at);

    at = m_w.beginChunk("PNTS");
    if (uint8_t* p = m_w.reserve(points.size() * 12))
        for (const Vector3& v : points)
        {
            putF4(p, v.x);
            putF4(p + 4, v.y);
            putF4(p + 8, v.z);
            p += 12;
        }
    m_w.patchU4Size(at);

    // The extent of the points.
    Vector3 low{0.0f, 0.0f, 0.0f}, high{0.0f, 0.0f, 0.0f};
    if (!points.empty())
    {
        low = high = points.front();
        for (const Vector3& v : points)
        {
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
    }
    at = m_w.beginChunk("BBOX");
    for (float v : {low.x, low.y, low.z, high.x, high.y, high.z})
        m_w.writeF4(v);
    m_w.patchU4Size(at);

    const LayerMaps maps = layerMaps(number);
    for (const PolyMesh::UVMap* map : maps.uv)
    {
        // A map that keeps a third coordinate is a "max " map.
        bool withW = false;
        for (size_t i = 2; i < map->values.size() && !withW; i += 3)
            withW = map->values[i] != 0.0f;
        for (const PolygonMapValues& record : map->polygons)
            for (size_t i = 2; i < record.values.size() && !withW; i += 3)
                withW = record.values[i] != 0.0f;
        if (withW)
            m_maxMaps.insert(map->name);
        writeVertexMap(*map, withW ? "max " : "TXUV", withW ? 3 : 2, points.size());
    }
    for (const PolyMesh::VertexColorMap* map : maps.color)
        if (!m_maxMaps.count(map->name))
            writeVertexMap(*map, "RGBA", 4, points.size());

    // Polygons are numbered as written; per-polygon map values follow them.
    std::unordered_map<int32_t, uint32_t> written;
    size_t cornerBytes = 0;
    for (const MeshPolygon& polygon : mesh.polygons)
    {
        if (polygon.indices.size() > MAX_CORNERS)
        {
            m_w.fail("a polygon of more than 1023 corners");
            return;
        }
        cornerBytes += 2;
        for (uint32_t index : polygon.indices)
        {
            if (index > MAX_VX)
            {
                m_w.fail("a point index beyond 24 bits");
                return;
            }
            cornerBytes += vxSize(index);
        }
    }
    at = m_w.beginChunk("POLS", "FACE");
    if (uint8_t* p = m_w.reserve(cornerBytes))
        for (const MeshPolygon& polygon : mesh.polygons)
        {
            putU2(p, uint32_t(polygon.indices.size()));
            p += 2;
            for (uint32_t index : polygon.indices)
                p = putVX(p, index);
        }
    m_w.patchU4Size(at);

    at = m_w.beginChunk("PTAG", "SURF");
    size_t tagBytes = 0;
    for (size_t i = 0; i < mesh.polygons.size(); ++i)
        if (mesh.polygons[i].surfaceIndex >= 0 && mesh.polygons[i].surfaceIndex <= 0xFFFF)
            tagBytes += vxSize(uint32_t(i)) + 2;
    if (uint8_t* p = m_w.reserve(tagBytes))
        for (size_t i = 0; i < mesh.polygons.size(); ++i)
        {
            const int32_t surface = mesh.polygons[i].surfaceIndex;
            if (surface < 0 || surface > 0xFFFF)
                continue;
            p = putVX(p, uint32_t(i));
            putU2(p, uint32_t(surface));
            p += 2;
        }
    m_w.patchU4Size(at);

    // Per-polygon values name the polygons by their number as loaded.
    bool perPolygon = false;
    for (const PolyMesh::UVMap* map : maps.uv)
        perPolygon = perPolygon || !map->polygons.empty();
    for (const PolyMesh::VertexColorMap* map : maps.color)
        perPolygon = perPolygon || !map->polygons.empty();
    if (!perPolygon)
        return;
    for (size_t i = 0; i < mesh.polygons.size(); ++i)
    {
        const int32_t loaded = mesh.polygons[i].polygonIndex;
        written.emplace(loaded >= 0 ? loaded : int32_t(i), uint32_t(i));
    }

    for (const PolyMesh::UVMap* map : maps.uv)
    {
        const bool withW = m_maxMaps.count(map->name) != 0;
        writeVertexMapPolygons(*map, withW ? "max " : "TXUV", withW ? 3 : 2, written);
    }
    for (const PolyMesh::VertexColorMap* map : maps.color)
        if (!m_maxMaps.count(map->name))
            writeVertexMapPolygons(*map, "RGBA", 4, written);
}

void ObjectImage::writeClip(const Clip& clip)
{
    const Texture& texture = *clip.texture;
    const uint32_t at = m_w.beginChunk("CLIP");
    m_w.writeU4(clip.number);
    uint32_t sub;
    if (const auto* sequence = dynamic_cast<const SequenceTexture*>(&texture))
    {
        // The number's digits and the suffix are those of a frame's name.
        uint32_t digits = 0;
        std::string suffix;
        for (size_t i = 0; i < sequence->frames.size(); ++i)
        {
            const Texture* frame = sequence->frames[i].get();
            if (!frame || frame->name.compare(0, texture.name.size(), texture.name) != 0)
                continue;
            const std::string rest = frame->name.substr(texture.name.size());
            size_t run = 0;
            while (run < rest.size() && rest[run] >= '0' && rest[run] <= '9')
                ++run;
            digits = uint32_t(run);
            suffix = rest.substr(run);
            break;
        }
        sub = m_w.beginSubChunk("ISEQ");
        m_w.writeU1(digits);
        m_w.writeU1(0);
        m_w.writeU2(uint32_t(sequence->frameOffset));
        m_w.writeU2(0);
        m_w.writeU2(sequence->firstFrame);
        m_w.writeU2(sequence->lastFrame);
        m_w.writeS0(texture.name);
        m_w.writeS0(suffix);
    }
    else if (dynamic_cast<const VideoTexture*>(&texture))
    {
        sub = m_w.beginSubChunk("ANIM");
        m_w.writeS0(texture.name);
        m_w.writeS0("");
        m_w.writeU2(0);
        m_w.writeU2(0);
    }
    else
    {
        sub = m_w.beginSubChunk("STIL");
        m_w.writeS0(texture.name);
    }
    m_w.patchU2Size(sub);

    const uint32_t loop = texture.loopMode;
    if (loop == 1 || loop == 2 || loop == 4 || loop == 256)
    {
        sub = m_w.beginSubChunk("FLAG");
        m_w.writeU4(loop);
        m_w.patchU2Size(sub);
    }
    if (texture.frameRate != 0.0f)
    {
        sub = m_w.beginSubChunk("TIME");
        m_w.writeF4(0.0f);
        m_w.writeF4(0.0f);
        m_w.writeF4(texture.frameRate);
        m_w.writeU4(0);
        m_w.writeU4(0);
        m_w.patchU2Size(sub);
    }
    const struct
    {
        const char* id;
        const ClipValue* value;
        float neutral;
    } filters[] = {
        {"BRIT", &texture.brightness, 0.0f}, {"CONT", &texture.contrast, 0.0f}, {"SATR", &texture.saturation, 0.0f},
        {"HUE ", &texture.hue, 0.0f},        {"GAMM", &texture.gamma, 1.0f},
    };
    for (const auto& filter : filters)
    {
        const uint32_t envelope = m_w.envelopeIndex(filter.value);
        if (filter.value->value == filter.neutral && envelope == 0)
            continue;
        sub = m_w.beginSubChunk(filter.id);
        m_w.writeF4(filter.value->value);
        m_w.writeVX(envelope);
        m_w.patchU2Size(sub);
    }
    if (texture.alphaMode != 0)
    {
        sub = m_w.beginSubChunk("AMOD");
        m_w.writeU2(uint32_t(texture.alphaMode));
        m_w.patchU2Size(sub);
    }
    m_w.patchU4Size(at);
}

void ObjectImage::writeEnvelope(uint32_t number, const Envelope& envelope)
{
    const uint32_t at = m_w.beginChunk("ENVL");
    m_w.writeVX(number);
    uint32_t sub = m_w.beginSubChunk("TYPE");
    m_w.writeU2(envelope.type);
    m_w.patchU2Size(sub);
    if (!envelope.name.empty())
    {
        sub = m_w.beginSubChunk("NAME");
        m_w.writeS0(envelope.name);
        m_w.patchU2Size(sub);
    }
    sub = m_w.beginSubChunk("PRE ");
    m_w.writeU2(uint32_t(envelope.preBehaviour));
    m_w.patchU2Size(sub);
    for (const EnvelopeKey& key : envelope.keys)
    {
        sub = m_w.beginSubChunk("KEY ");
        m_w.writeF4(key.time);
        m_w.writeF4(key.value);
        m_w.patchU2Size(sub);
        switch (key.shape)
        {
        case Envelope::SHAPE_HERMITE:
        case Envelope::SHAPE_BEZIER:
            sub = m_w.beginSubChunk("SPAN", key.shape == Envelope::SHAPE_HERMITE ? "HERM" : "BEZI");
            m_w.writeF4(key.param[0]);
            m_w.writeF4(key.param[1]);
            break;
        case Envelope::SHAPE_LINEAR:
            sub = m_w.beginSubChunk("SPAN", "LINE");
            break;
        case Envelope::SHAPE_STEPPED:
            sub = m_w.beginSubChunk("SPAN", "STEP");
            break;
        case Envelope::SHAPE_BEZIER2D:
            sub = m_w.beginSubChunk("SPAN", "BEZ2");
            for (float p : key.param)
                m_w.writeF4(p);
            break;
        default:
            sub = m_w.beginSubChunk("SPAN", "TCB ");
            m_w.writeF4(key.tension);
            m_w.writeF4(key.continuity);
            m_w.writeF4(key.bias);
            break;
        }
        m_w.patchU2Size(sub);
    }
    sub = m_w.beginSubChunk("POST");
    m_w.writeU2(uint32_t(envelope.postBehaviour));
    m_w.patchU2Size(sub);
    m_w.patchU4Size(at);
}

uint32_t ObjectImage::clipNumber(const Texture* texture) const
{
    const auto found = texture ? m_clipNumbers.find(texture) : m_clipNumbers.end();
    return found == m_clipNumbers.end() ? 0 : found->second;
}

void ObjectImage::writeValue(const char* id, const AnimatedFloat& value)
{
    const uint32_t sub = m_w.beginSubChunk(id);
    m_w.writeF4(value.value);
    m_w.writeVX(m_w.envelopeIndex(value));
    m_w.patchU2Size(sub);
}

void ObjectImage::writeVector(const char* id, const AnimatedFloat (&value)[3])
{
    const uint32_t sub = m_w.beginSubChunk(id);
    for (const AnimatedFloat& v : value)
        m_w.writeF4(v.value);
    m_w.writeVX(m_w.envelopeIndex(&value));
    m_w.patchU2Size(sub);
}

void ObjectImage::writeSurface(const Surface& s)
{
    const uint32_t at = m_w.beginChunk("SURF");
    m_w.writeS0(tagOf(s, m_file.name));
    m_w.writeS0(s.sourceName);
    writeVector("COLR", s.color);
    writeValue("LUMI", s.luminosity);
    writeValue("DIFF", s.diffuse);
    writeValue("SPEC", s.specularity);
    writeValue("GLOS", s.glossiness);
    writeValue("REFL", s.reflectivity);
    writeValue("TRAN", s.transparency);
    writeValue("ADTR", s.additiveTransparency);
    writeValue("RIND", s.refractiveIndex);
    writeValue("CLRH", s.colorHighlights);
    writeValue("BUMP", s.bump);
    uint32_t sub = m_w.beginSubChunk("SIDE");
    m_w.writeU2(s.doubleSided ? 3 : 1);
    m_w.patchU2Size(sub);
    sub = m_w.beginSubChunk("SMAN");
    m_w.writeF4(s.smoothing ? smoothingAngle(s.smoothingCosine) : 0.0f);
    m_w.patchU2Size(sub);
    sub = m_w.beginSubChunk("RFOP");
    m_w.writeU2(uint32_t(s.reflectionOptions));
    m_w.patchU2Size(sub);
    if (const uint32_t clip = clipNumber(s.reflectionImage))
    {
        sub = m_w.beginSubChunk("RIMG");
        m_w.writeVX(clip);
        m_w.patchU2Size(sub);
    }
    const PolyMesh::VertexColorMap* colorMap = firstWrittenMap(s.vertexColorMaps);
    if (colorMap || s.vertexColorIntensity.value != 0.0f || m_w.envelopeIndex(s.vertexColorIntensity))
    {
        sub = m_w.beginSubChunk("VCOL");
        m_w.writeF4(s.vertexColorIntensity.value);
        m_w.writeVX(m_w.envelopeIndex(s.vertexColorIntensity));
        const bool max = colorMap && m_maxMaps.count(colorMap->name);
        m_w.writeID4(max ? "max " : "RGBA");
        m_w.writeS0(colorMap ? colorMap->name : std::string());
        m_w.patchU2Size(sub);
    }
    if (const Surface* back = m_file.surfaceAt(s.backSurfaceIndex))
    {
        sub = m_w.beginSubChunk("back");
        m_w.writeS0(tagOf(*back, m_file.name));
        m_w.patchU2Size(sub);
    }
    for (size_t j = 0; j < s.layers.size(); ++j)
        writeBlock(*s.layers[j], j);
    m_w.patchU4Size(at);
}

void ObjectImage::writeBlock(const TextureLayer& layer, size_t ordinal)
{
    const uint32_t block = m_w.beginSubChunk("BLOK");
    const char* header = layer.blockType == TextureLayer::BLOCK_PROC   ? "PROC"
                         : layer.blockType == TextureLayer::BLOCK_GRAD ? "GRAD"
                                                                       : "IMAP";
    uint32_t head = m_w.beginSubChunk(header);
    // Ordinals ascend byte-wise in the order of the surface's layers.
    m_w.writeS0(std::string(1, char(0x80 + 0x10 * std::min<size_t>(ordinal, 7))));
    uint32_t sub;
    if (layer.channel != -1)
    {
        sub = m_w.beginSubChunk("CHAN");
        m_w.write(&layer.channel, 4);
        m_w.patchU2Size(sub);
    }
    sub = m_w.beginSubChunk("ENAB");
    m_w.writeU2(layer.enabled ? 1 : 0);
    m_w.patchU2Size(sub);
    sub = m_w.beginSubChunk("NEGA");
    m_w.writeU2(layer.negative ? 1 : 0);
    m_w.patchU2Size(sub);
    sub = m_w.beginSubChunk("OPAC");
    m_w.writeU2(uint32_t(layer.opacityType));
    m_w.writeF4(layer.opacity.value);
    m_w.writeVX(m_w.envelopeIndex(layer.opacity));
    m_w.patchU2Size(sub);
    m_w.patchU2Size(head);

    head = m_w.beginSubChunk("TMAP");
    writeVector("CNTR", layer.center);
    writeVector("SIZE", layer.size);
    writeVector("ROTA", layer.rotation);
    if (layer.matrixValid)
    {
        sub = m_w.beginSubChunk("m4x3");
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                m_w.writeF4(layer.matrix(r, c));
        m_w.patchU2Size(sub);
    }
    sub = m_w.beginSubChunk("OREF");
    m_w.writeS0("(none)");
    m_w.patchU2Size(sub);
    sub = m_w.beginSubChunk("CSYS");
    m_w.writeU2(0);
    m_w.patchU2Size(sub);
    m_w.patchU2Size(head);

    if (layer.projection >= 0 && layer.projection <= 0xFFFF)
    {
        sub = m_w.beginSubChunk("PROJ");
        m_w.writeU2(uint32_t(layer.projection));
        m_w.patchU2Size(sub);
    }
    sub = m_w.beginSubChunk("AXIS");
    m_w.writeU2(uint32_t(layer.axis));
    m_w.patchU2Size(sub);
    if (layer.blockType == TextureLayer::BLOCK_IMAP)
        if (const uint32_t clip = clipNumber(layer.texture))
        {
            sub = m_w.beginSubChunk("IMAG");
            m_w.writeVX(clip);
            m_w.patchU2Size(sub);
        }
    sub = m_w.beginSubChunk("WRAP");
    m_w.writeU2(wrapOf(layer.addressU));
    m_w.writeU2(wrapOf(layer.addressV));
    m_w.patchU2Size(sub);
    sub = m_w.beginSubChunk("WRPW");
    m_w.writeF4(layer.wrapWidth);
    m_w.writeVX(0);
    m_w.patchU2Size(sub);
    sub = m_w.beginSubChunk("WRPH");
    m_w.writeF4(layer.wrapHeight);
    m_w.writeVX(0);
    m_w.patchU2Size(sub);
    if (const PolyMesh::UVMap* map = firstWrittenMap(layer.uvMaps))
    {
        sub = m_w.beginSubChunk("VMAP");
        m_w.writeS0(map->name);
        m_w.patchU2Size(sub);
    }
    sub = m_w.beginSubChunk("AAST");
    m_w.writeU2(layer.antialias ? 1 : 0);
    m_w.writeF4(layer.antialiasStrength);
    m_w.patchU2Size(sub);
    sub = m_w.beginSubChunk("PIXB");
    m_w.writeU2(layer.pixelBlending ? 1 : 0);
    m_w.patchU2Size(sub);
    writeValue("TAMP", layer.amplitude);

    if (layer.blockType == TextureLayer::BLOCK_PROC)
    {
        sub = m_w.beginSubChunk("FUNC");
        m_w.writeS0(layer.proceduralName);
        m_w.patchU2Size(sub);
    }
    else if (layer.blockType == TextureLayer::BLOCK_GRAD)
    {
        if (layer.gradientInput >= 0 && size_t(layer.gradientInput) < std::size(GRADIENT_INPUTS))
        {
            sub = m_w.beginSubChunk("PNAM");
            m_w.writeS0(GRADIENT_INPUTS[layer.gradientInput]);
            m_w.patchU2Size(sub);
        }
        sub = m_w.beginSubChunk("GRST");
        m_w.writeF4(layer.gradientStart);
        m_w.patchU2Size(sub);
        sub = m_w.beginSubChunk("GREN");
        m_w.writeF4(layer.gradientEnd);
        m_w.patchU2Size(sub);
        if (!layer.gradientKeys.empty())
        {
            sub = m_w.beginSubChunk("FKEY");
            for (const GradientKey& key : layer.gradientKeys)
                for (float v : {key.input, key.red, key.green, key.blue, key.alpha})
                    m_w.writeF4(v);
            m_w.patchU2Size(sub);
            sub = m_w.beginSubChunk("IKEY");
            for (const GradientKey& key : layer.gradientKeys)
                m_w.writeU2(uint32_t(key.interpolation));
            m_w.patchU2Size(sub);
        }
    }
    m_w.patchU2Size(block);
}
}

void LwoWriter::begin(const std::string& name)
{
    buffer.reserve(INITIAL_RESERVE);
    outputName = name;
    position = 0;
    m_envelopeNumbers.clear();
    m_failure.clear();
}

uint8_t* LwoWriter::reserve(size_t count)
{
    if (count > MAX_IMAGE - position)
    {
        fail("an image beyond 4 GB");
        return nullptr;
    }
    const size_t end = size_t(position) + count;
    if (buffer.size() < end)
        buffer.resize(std::max(end, std::min(MAX_IMAGE, buffer.size() * 2)));
    uint8_t* p = buffer.data() + position;
    position = uint32_t(end);
    return p;
}

void LwoWriter::write(const void* bytes, size_t count)
{
    if (uint8_t* p = reserve(count))
        std::memcpy(p, bytes, count);
}

size_t LwoWriter::writeU1(uint32_t value)
{
    const uint8_t b = uint8_t(value);
    write(&b, 1);
    return 1;
}

size_t LwoWriter::writeU2(uint32_t value)
{
    if (uint8_t* p = reserve(2))
        putU2(p, value);
    return 2;
}

size_t LwoWriter::writeU4(uint32_t value)
{
    if (uint8_t* p = reserve(4))
        putU4(p, value);
    return 4;
}

size_t LwoWriter::writeI4(int32_t value)
{
    return writeU4(uint32_t(value));
}

size_t LwoWriter::writeF4(float value)
{
    if (uint8_t* p = reserve(4))
        putF4(p, value);
    return 4;
}

size_t LwoWriter::writeID4(const char* id)
{
    write(id, 4);
    return 4;
}

size_t LwoWriter::writeVX(uint32_t index)
{
    if (index > MAX_VX)
    {
        fail("an index beyond 24 bits");
        index = 0;
    }
    const size_t n = vxSize(index);
    if (uint8_t* p = reserve(n))
        putVX(p, index);
    return n;
}

size_t LwoWriter::writeS0(const std::string& text)
{
    const size_t length = std::strlen(text.c_str());
    const size_t n = (length + 2) & ~size_t(1);
    if (uint8_t* p = reserve(n))
    {
        std::memcpy(p, text.data(), length);
        std::memset(p + length, 0, n - length);
    }
    return n;
}

uint32_t LwoWriter::beginChunk(const char* id, const char* second)
{
    writeID4(id);
    const uint32_t at = position;
    writeU4(0);
    if (second)
        writeID4(second);
    return at;
}

uint32_t LwoWriter::beginSubChunk(const char* id, const char* second)
{
    writeID4(id);
    const uint32_t at = position;
    writeU2(0);
    if (second)
        writeID4(second);
    return at;
}

void LwoWriter::patchU4Size(uint32_t at)
{
    if (failed() || size_t(at) + 4 > buffer.size())
        return;
    putU4(buffer.data() + at, position - at - 4);
}

void LwoWriter::patchU2Size(uint32_t at)
{
    if (failed() || size_t(at) + 2 > buffer.size())
        return;
    const uint32_t size = position - at - 2;
    if (size > 0xFFFF)
    {
        fail("a sub-chunk of more than 65535 bytes");
        return;
    }
    putU2(buffer.data() + at, size);
}

uint32_t LwoWriter::envelopeIndex(const AnimatedFloat& value) const
{
    return envelopeIndex(static_cast<const void*>(&value));
}

uint32_t LwoWriter::envelopeIndex(const void* value) const
{
    const auto found = m_envelopeNumbers.find(value);
    return found == m_envelopeNumbers.end() ? 0 : found->second;
}

void LwoWriter::fail(const std::string& reason)
{
    if (m_failure.empty())
        m_failure = reason;
}

bool saveLWO2(const LWObjectFile& file, LwoWriter& writer)
{
    writer.begin(file.name);
    ObjectImage image(file, writer);
    image.plan();
    image.write();
    if (writer.failed())
    {
        reportError(REPORT_LOAD,
                    (file.name + " cannot be written as an LWO2 object: it holds " + writer.failure() + ".").c_str());
        writer.position = 0;
        return false;
    }
    return true;
}

bool saveLWO2(const LWObjectFile& file, const std::string& path)
{
    LwoWriter writer;
    if (!saveLWO2(file, writer))
        return false;
    if (!writeOutputFile(path, writer.data(), writer.size()))
    {
        reportError(REPORT_LOAD, ("The object file " + path + " could not be written.").c_str());
        return false;
    }
    return true;
}
