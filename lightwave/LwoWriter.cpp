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
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace
{
// Room reserved for a new image: typical objects need no regrowth.
constexpr size_t INITIAL_RESERVE = 50000;
// The largest image: chunk sizes are 32 bits.
constexpr size_t MAX_IMAGE = 0xFFFFFFF0u;
constexpr uint32_t MAX_VX = 0xFFFFFF;
// The highest tag index a U2 holds.
constexpr int32_t MAX_TAG = 0xFFFF;
// The frame rate of an image sequence whose clip gives none.
constexpr float SEQUENCE_FRAME_RATE = 30.0f;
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

// The envelope of an animated value, null without one. One without keys
// is written too: it still makes a value animated (a transparency with an
// envelope makes its surface blended).
const Envelope* envelopeOf(const DynamicValue* value)
{
    return value ? const_cast<DynamicValue*>(value)->asEnvelope() : nullptr;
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

// The SMAN angle of a smoothed surface: the angle its cosine was made
// from; for a cosine set otherwise, an angle that reads back as the same
// cosine (one above two degrees, so that it reads back as smoothed).
float smoothingAngle(const Surface& surface)
{
    const float cosine = surface.smoothingCosine;
    auto keeps = [cosine](float a) {
        const float c = float(std::cos(double(a)) - SMOOTHING_OFFSET);
        return a > Surface::SMOOTHING_THRESHOLD && (c == cosine || (std::isnan(c) && std::isnan(cosine)));
    };
    if (keeps(surface.smoothingAngle))
        return surface.smoothingAngle;
    if (std::isnan(cosine))
        return std::numeric_limits<float>::infinity();
    // Near the angle of the cosine, or near one turn less it, where a cosine
    // near 1 has an angle above two degrees.
    const float angle = float(std::acos(std::clamp(double(cosine) + SMOOTHING_OFFSET, -1.0, 1.0)));
    const float turn = float(2.0 * M_PI - double(angle));
    for (float start : {angle, turn})
    {
        float below = start, above = start;
        if (keeps(start))
            return start;
        for (int i = 0; i < 8; ++i)
        {
            below = std::nextafter(below, 0.0f);
            above = std::nextafter(above, 8.0f);
            if (keeps(below))
                return below;
            if (keeps(above))
                return above;
        }
    }
    return angle > Surface::SMOOTHING_THRESHOLD ? angle : turn;
}

// The four characters of a four-character code, first character in the
// low byte, on any host.
std::string idOf(int32_t code)
{
    std::string id(4, '\0');
    for (int i = 0; i < 4; ++i)
        id[size_t(i)] = char(uint32_t(code) >> (8 * i));
    return id;
}

// The type of a vertex map as written and the floats of its entries.
struct MapKind
{
    const char* type;
    uint32_t dimension;
};
constexpr MapKind KIND_TXUV{"TXUV", 2};
constexpr MapKind KIND_MAX{"max ", 3};
constexpr MapKind KIND_RGB{"RGB ", 3};
constexpr MapKind KIND_RGBA{"RGBA", 4};

// A UV map is written as the type it was read as; one made otherwise as a
// "max " map when it keeps a third coordinate.
MapKind uvKind(const PolyMesh::UVMap& map)
{
    if (map.type == fourCharCode("TXUV"))
        return KIND_TXUV;
    if (map.type == fourCharCode("max "))
        return KIND_MAX;
    bool withW = false;
    for (size_t i = 2; i < map.values.size() && !withW; i += 3)
        withW = map.values[i] != 0.0f;
    for (const PolygonMapValues& record : map.polygons)
        for (size_t i = 2; i < record.values.size() && !withW; i += 3)
            withW = record.values[i] != 0.0f;
    return withW ? KIND_MAX : KIND_TXUV;
}

// A colour map is written as the type it was read as; one made otherwise
// as an RGBA map.
MapKind colorKind(const PolyMesh::VertexColorMap& map)
{
    if (map.type == fourCharCode("RGB "))
        return KIND_RGB;
    if (map.type == fourCharCode("max "))
        return KIND_MAX;
    return KIND_RGBA;
}

// A chunk (SIZE_BYTES 4) or sub-chunk (SIZE_BYTES 2) around what is
// written while it lives: constructing it writes the ID, a size of 0 and
// the optional second ID; its end writes the size of all that follows the
// size field.
template <int SIZE_BYTES>
class Scoped
{
public:
    Scoped(LwoWriter& w, const char* id, const char* second = nullptr)
        : m_w(w), m_at(SIZE_BYTES == 4 ? w.beginChunk(id, second) : w.beginSubChunk(id, second))
    {
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    ~Scoped()
    {
        if constexpr (SIZE_BYTES == 4)
            m_w.patchU4Size(m_at);
        else
            m_w.patchU2Size(m_at);
    }

private:
    LwoWriter& m_w;
    const uint32_t m_at;
};
using Chunk = Scoped<4>;
using SubChunk = Scoped<2>;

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
    // A map of a layer as written: from the UV map or, when that is null,
    // from the colour map.
    struct WrittenMap
    {
        const PolyMesh::UVMap* uv;
        const PolyMesh::VertexColorMap* color;
        MapKind kind;
    };

    void planSurfaces();
    void planClip(const Texture* texture);
    void numberClips();
    void planScalar(const void* key, const DynamicValue* value);
    void planVector(const AnimatedFloat (&value)[3]);
    LayerMaps layerMaps(int32_t layer) const;
    static std::vector<WrittenMap> writtenMaps(const LayerMaps& maps);

    void writeTags();
    void writeLayer(const PolyMesh& mesh, int32_t number);
    // LAYR, PNTS and BBOX.
    void writePoints(const PolyMesh& mesh, int32_t number);
    void writeVertexMaps(const std::vector<WrittenMap>& maps, size_t pointCount);
    // POLS and PTAG; false when the polygons do not fit the format.
    bool writePolygons(const PolyMesh& mesh);
    void writePolygonMaps(const PolyMesh& mesh, const std::vector<WrittenMap>& maps);
    template <class Map>
    void writeVertexMap(const Map& map, const MapKind& kind, size_t pointCount);
    template <class Map>
    void writeVertexMapPolygons(const Map& map, const MapKind& kind,
                                const std::unordered_map<int32_t, uint32_t>& written);
    void writeClip(const Clip& clip);
    void writeEnvelope(uint32_t number, const Envelope& envelope);
    void writeSurface(const Surface& surface);
    void writeValue(const char* id, const AnimatedFloat& value);
    void writeVector(const char* id, const AnimatedFloat (&value)[3]);
    void writeBlock(const TextureLayer& layer, size_t ordinal);
    void writeBlockHeader(const TextureLayer& layer, size_t ordinal);
    void writeWrap(const TextureLayer& layer);
    void writeTextureMap(const TextureLayer& layer);
    void writeGradient(const TextureLayer& layer);
    // Sub-chunks of one field.
    void writeSubU2(const char* id, uint32_t value);
    void writeSubF4(const char* id, float value);
    void writeSubS0(const char* id, const std::string& text);
    uint32_t clipNumber(const Texture* texture) const;
    // The name of a clip's file as the object file gave it.
    const std::string& clipName(const Texture& texture) const;
    // The texture a reference clip's copy was made from; null for any other.
    const Texture* clipSource(const Texture& texture) const;
    static bool isClip(const Texture* texture);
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
};

void ObjectImage::plan()
{
    // The file's table holds its tags, then one entry per back surface,
    // appended when the surface naming it was read. Those entries become
    // "back" sub-chunks again, not tags, unless a polygon names one (its
    // PTAG came after the SURF): that one, and those before it, stay tags.
    const std::vector<Surface*>& table = m_file.surfaces;
    std::unordered_set<int32_t> backIndices;
    for (const Surface* surface : table)
        if (surface && surface->backSurfaceIndex >= 0)
            backIndices.insert(surface->backSurfaceIndex);
    size_t named = 0;
    for (size_t slot = 0; slot < m_file.layers.size(); ++slot)
        if (writesLayer(slot))
            for (const MeshPolygon& polygon : m_file.layers[slot]->asPolyMesh()->polygons)
                named = std::max(named, size_t(std::max(polygon.surfaceIndex, -1) + 1));
    m_tagCount = table.size();
    while (m_tagCount > named && backIndices.count(int32_t(m_tagCount - 1)))
        --m_tagCount;
    std::unordered_set<const Surface*> seen;
    for (const Surface* surface : table)
        if (surface && surface->defined && seen.insert(surface).second)
            m_surfaces.push_back(surface);
    planSurfaces();
}

bool ObjectImage::isClip(const Texture* texture)
{
    return dynamic_cast<const ImageTexture*>(texture) || dynamic_cast<const SequenceTexture*>(texture) ||
           dynamic_cast<const VideoTexture*>(texture);
}

void ObjectImage::planClip(const Texture* texture)
{
    if (!texture || m_clipNumbers.count(texture) || !isClip(texture))
        return;
    // A copy refers to the clip of the texture it copied, which the reader
    // must have met before it: the textures copied from come first.
    std::vector<const Texture*> chain{texture};
    for (const Texture* source = clipSource(*texture); source && !m_clipNumbers.count(source);
         source = clipSource(*source))
        chain.push_back(source);
    for (auto t = chain.rbegin(); t != chain.rend(); ++t)
    {
        m_clips.push_back({*t, 0});
        m_clipNumbers[*t] = 0;
    }
}

void ObjectImage::numberClips()
{
    // A still, sequence or video is the first texture of its name that the
    // reader meets, or it becomes that texture: those that are no copies
    // come before the copies, which may have any name.
    std::stable_partition(m_clips.begin(), m_clips.end(),
                          [this](const Clip& clip) { return !clipSource(*clip.texture); });
    for (size_t i = 0; i < m_clips.size(); ++i)
    {
        m_clips[i].number = uint32_t(i + 1);
        m_clipNumbers[m_clips[i].texture] = m_clips[i].number;
    }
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
    numberClips();
    for (const Clip& clip : m_clips)
    {
        // A reference clip holds no settings of its own.
        if (clipSource(*clip.texture))
            continue;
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

std::vector<ObjectImage::WrittenMap> ObjectImage::writtenMaps(const LayerMaps& maps)
{
    // The reader finds the first UV map and the first colour map of a name
    // ("max " maps are both): TXUV maps come first, then RGB and RGBA maps,
    // then "max " maps, so that each name finds the map it was written for.
    std::vector<WrittenMap> list;
    std::unordered_set<std::string> maxNames;
    for (const PolyMesh::UVMap* map : maps.uv)
        if (const MapKind kind = uvKind(*map); kind.type == KIND_TXUV.type)
            list.push_back({map, nullptr, kind});
    for (const PolyMesh::VertexColorMap* map : maps.color)
        if (const MapKind kind = colorKind(*map); kind.type != KIND_MAX.type)
            list.push_back({nullptr, map, kind});
    for (const PolyMesh::UVMap* map : maps.uv)
        if (uvKind(*map).type == KIND_MAX.type)
        {
            list.push_back({map, nullptr, KIND_MAX});
            maxNames.insert(map->name);
        }
    // A "max " colour map whose UV twin is written is written with it.
    for (const PolyMesh::VertexColorMap* map : maps.color)
        if (colorKind(*map).type == KIND_MAX.type && !maxNames.count(map->name))
            list.push_back({nullptr, map, KIND_MAX});
    return list;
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
    const Chunk form(m_w, "FORM", "LWO2");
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
}

void ObjectImage::writeTags()
{
    const Chunk tags(m_w, "TAGS");
    for (size_t i = 0; i < m_tagCount; ++i)
    {
        const Surface* surface = m_file.surfaces[i];
        m_w.writeS0(surface ? tagOf(*surface, m_file.name) : std::string("Default"));
    }
}

template <class Map>
void ObjectImage::writeVertexMap(const Map& map, const MapKind& kind, size_t pointCount)
{
    constexpr size_t WIDTH = size_t(Map::width);
    const bool sparse = !map.sparsePoints.empty();
    const size_t entries = sparse ? map.sparsePoints.size() : std::min(pointCount, map.values.size() / WIDTH);
    const Chunk chunk(m_w, "VMAP", kind.type);
    m_w.writeU2(kind.dimension);
    m_w.writeS0(map.name);
    // Sized for the widest indices and every entry; the cursor goes back
    // over what is unused.
    const uint32_t start = m_w.tell();
    uint8_t* p = m_w.reserve(entries * (4 + 4 * kind.dimension));
    if (!p)
        return;
    uint8_t* const begin = p;
    for (size_t e = 0; e < entries; ++e)
    {
        const uint32_t point = sparse ? map.sparsePoints[e] : uint32_t(e);
        // Only the points the map lists: those it leaves out have no value.
        const float* value = sparse ? map.values.data() + e * WIDTH : map.pointValue(point);
        if (!value)
            continue;
        if (point > MAX_VX)
        {
            m_w.fail("a point index beyond 24 bits");
            return;
        }
        p = putVX(p, point);
        for (uint32_t i = 0; i < kind.dimension; ++i, p += 4)
            putF4(p, value[i]);
    }
    m_w.seek(start + uint32_t(p - begin));
}

template <class Map>
void ObjectImage::writeVertexMapPolygons(const Map& map, const MapKind& kind,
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
    const Chunk chunk(m_w, "VMAD", kind.type);
    m_w.writeU2(kind.dimension);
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
            uint8_t* p = m_w.reserve(4 * kind.dimension);
            if (!p)
                return;
            for (uint32_t i = 0; i < kind.dimension; ++i)
                putF4(p + 4 * i, record.values[e * WIDTH + i]);
        }
    }
}

void ObjectImage::writeLayer(const PolyMesh& mesh, int32_t number)
{
    writePoints(mesh, number);
    const std::vector<WrittenMap> maps = writtenMaps(layerMaps(number));
    writeVertexMaps(maps, mesh.pointArray.size());
    if (writePolygons(mesh))
        writePolygonMaps(mesh, maps);
}

void ObjectImage::writePoints(const PolyMesh& mesh, int32_t number)
{
    const std::vector<Vector3>& points = mesh.pointArray;
    {
        const Chunk layer(m_w, "LAYR");
        m_w.writeU2(uint32_t(number));
        m_w.writeU2(0);
        for (int i = 0; i < 3; ++i)
            m_w.writeF4(0.0f);
        m_w.writeS0(layerNameOf(mesh, m_file.name));
    }
    {
        const Chunk chunk(m_w, "PNTS");
        if (uint8_t* p = m_w.reserve(points.size() * 12))
            for (const Vector3& v : points)
            {
                putF4(p, v.x);
                putF4(p + 4, v.y);
                putF4(p + 8, v.z);
                p += 12;
            }
    }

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
    const Chunk box(m_w, "BBOX");
    for (float v : {low.x, low.y, low.z, high.x, high.y, high.z})
        m_w.writeF4(v);
}

void ObjectImage::writeVertexMaps(const std::vector<WrittenMap>& maps, size_t pointCount)
{
    for (const WrittenMap& map : maps)
        if (map.uv)
            writeVertexMap(*map.uv, map.kind, pointCount);
        else
            writeVertexMap(*map.color, map.kind, pointCount);
}

bool ObjectImage::writePolygons(const PolyMesh& mesh)
{
    size_t cornerBytes = 0;
    for (size_t i = 0; i < mesh.polygons.size(); ++i)
    {
        const MeshPolygon& polygon = mesh.polygons[i];
        if (polygon.indices.size() > MAX_CORNERS)
        {
            m_w.fail("a polygon of more than 1023 corners");
            return false;
        }
        // PTAG names a tagged polygon by its number (VX) and its surface
        // by a U2: one beyond either would tag the wrong polygon or none.
        if (polygon.surfaceIndex >= 0 && i > MAX_VX)
        {
            m_w.fail("a polygon number beyond 24 bits");
            return false;
        }
        if (polygon.surfaceIndex > MAX_TAG)
        {
            m_w.fail("a surface index beyond 16 bits");
            return false;
        }
        cornerBytes += 2;
        for (uint32_t index : polygon.indices)
        {
            if (index > MAX_VX)
            {
                m_w.fail("a point index beyond 24 bits");
                return false;
            }
            cornerBytes += vxSize(index);
        }
    }
    {
        const Chunk chunk(m_w, "POLS", "FACE");
        if (uint8_t* p = m_w.reserve(cornerBytes))
            for (const MeshPolygon& polygon : mesh.polygons)
            {
                putU2(p, uint32_t(polygon.indices.size()));
                p += 2;
                for (uint32_t index : polygon.indices)
                    p = putVX(p, index);
            }
    }
    const Chunk chunk(m_w, "PTAG", "SURF");
    size_t tagBytes = 0;
    for (size_t i = 0; i < mesh.polygons.size(); ++i)
        if (mesh.polygons[i].surfaceIndex >= 0)
            tagBytes += vxSize(uint32_t(i)) + 2;
    if (uint8_t* p = m_w.reserve(tagBytes))
        for (size_t i = 0; i < mesh.polygons.size(); ++i)
        {
            const int32_t surface = mesh.polygons[i].surfaceIndex;
            if (surface < 0)
                continue;
            p = putVX(p, uint32_t(i));
            putU2(p, uint32_t(surface));
            p += 2;
        }
    return true;
}

void ObjectImage::writePolygonMaps(const PolyMesh& mesh, const std::vector<WrittenMap>& maps)
{
    const bool perPolygon = std::any_of(maps.begin(), maps.end(), [](const WrittenMap& map) {
        return map.uv ? !map.uv->polygons.empty() : !map.color->polygons.empty();
    });
    if (!perPolygon)
        return;
    // Polygons are numbered as written; per-polygon values name them by
    // their number as loaded.
    std::unordered_map<int32_t, uint32_t> written;
    for (size_t i = 0; i < mesh.polygons.size(); ++i)
    {
        const int32_t loaded = mesh.polygons[i].polygonIndex;
        written.emplace(loaded >= 0 ? loaded : int32_t(i), uint32_t(i));
    }
    for (const WrittenMap& map : maps)
        if (map.uv)
            writeVertexMapPolygons(*map.uv, map.kind, written);
        else
            writeVertexMapPolygons(*map.color, map.kind, written);
}

void ObjectImage::writeClip(const Clip& clip)
{
    const Texture& texture = *clip.texture;
    const Chunk chunk(m_w, "CLIP");
    m_w.writeU4(clip.number);
    if (const Texture* source = clipSource(texture))
    {
        // Its copy takes the settings of the texture copied: the reader
        // reads none after the reference.
        const SubChunk sub(m_w, "XREF");
        m_w.writeU4(clipNumber(source));
        m_w.writeS0(texture.name);
        return;
    }
    const auto* sequence = dynamic_cast<const SequenceTexture*>(&texture);
    if (sequence)
    {
        const SubChunk sub(m_w, "ISEQ");
        m_w.writeU1(sequence->digits);
        m_w.writeU1(0);
        m_w.writeU2(uint32_t(sequence->frameOffset));
        m_w.writeU2(0);
        m_w.writeU2(sequence->firstFrame);
        m_w.writeU2(sequence->lastFrame);
        m_w.writeS0(texture.name);
        m_w.writeS0(sequence->suffix);
    }
    else if (dynamic_cast<const VideoTexture*>(&texture))
    {
        const SubChunk sub(m_w, "ANIM");
        m_w.writeS0(clipName(texture));
        m_w.writeS0("");
        m_w.writeU2(0);
        m_w.writeU2(0);
    }
    else
        writeSubS0("STIL", clipName(texture));

    const uint32_t loop = texture.loopMode;
    if (loop == 1 || loop == 2 || loop == 4 || loop == 256)
    {
        const SubChunk sub(m_w, "FLAG");
        m_w.writeU4(loop);
    }
    // A sequence without a TIME sub-chunk runs at 30 frames a second, any
    // other clip at 0.
    if (!(texture.frameRate == (sequence ? SEQUENCE_FRAME_RATE : 0.0f)))
    {
        const SubChunk sub(m_w, "TIME");
        m_w.writeF4(0.0f);
        m_w.writeF4(0.0f);
        m_w.writeF4(texture.frameRate);
        m_w.writeU4(0);
        m_w.writeU4(0);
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
        const SubChunk sub(m_w, filter.id);
        m_w.writeF4(filter.value->value);
        m_w.writeVX(envelope);
    }
    if (texture.alphaMode != 0)
        writeSubU2("AMOD", uint32_t(texture.alphaMode));
}

void ObjectImage::writeEnvelope(uint32_t number, const Envelope& envelope)
{
    const Chunk chunk(m_w, "ENVL");
    m_w.writeVX(number);
    writeSubU2("TYPE", envelope.type);
    if (!envelope.name.empty())
        writeSubS0("NAME", envelope.name);
    writeSubU2("PRE ", uint32_t(envelope.preBehaviour));
    for (const EnvelopeKey& key : envelope.keys)
    {
        {
            const SubChunk sub(m_w, "KEY ");
            m_w.writeF4(key.time);
            m_w.writeF4(key.value);
        }
        // The shape of the interval that ends at the key, with its parameters.
        const char* shape = "TCB ";
        float parameters[4] = {key.tension, key.continuity, key.bias, 0.0f};
        size_t count = 3;
        switch (key.shape)
        {
        case Envelope::SHAPE_HERMITE:
        case Envelope::SHAPE_BEZIER:
            shape = key.shape == Envelope::SHAPE_HERMITE ? "HERM" : "BEZI";
            std::copy(key.param, key.param + 2, parameters);
            count = 2;
            break;
        case Envelope::SHAPE_LINEAR:
            shape = "LINE";
            count = 0;
            break;
        case Envelope::SHAPE_STEPPED:
            shape = "STEP";
            count = 0;
            break;
        case Envelope::SHAPE_BEZIER2D:
            shape = "BEZ2";
            std::copy(key.param, key.param + 4, parameters);
            count = 4;
            break;
        default:
            break;
        }
        const SubChunk span(m_w, "SPAN", shape);
        for (size_t i = 0; i < count; ++i)
            m_w.writeF4(parameters[i]);
    }
    writeSubU2("POST", uint32_t(envelope.postBehaviour));
}

const std::string& ObjectImage::clipName(const Texture& texture) const
{
    const auto given = m_file.clipNames.find(&texture);
    return given != m_file.clipNames.end() ? given->second : texture.name;
}

const Texture* ObjectImage::clipSource(const Texture& texture) const
{
    const auto found = m_file.clipSources.find(&texture);
    return found != m_file.clipSources.end() && isClip(found->second) ? found->second : nullptr;
}

uint32_t ObjectImage::clipNumber(const Texture* texture) const
{
    const auto found = texture ? m_clipNumbers.find(texture) : m_clipNumbers.end();
    return found == m_clipNumbers.end() ? 0 : found->second;
}

void ObjectImage::writeSubU2(const char* id, uint32_t value)
{
    const SubChunk sub(m_w, id);
    m_w.writeU2(value);
}

void ObjectImage::writeSubF4(const char* id, float value)
{
    const SubChunk sub(m_w, id);
    m_w.writeF4(value);
}

void ObjectImage::writeSubS0(const char* id, const std::string& text)
{
    const SubChunk sub(m_w, id);
    m_w.writeS0(text);
}

void ObjectImage::writeValue(const char* id, const AnimatedFloat& value)
{
    const SubChunk sub(m_w, id);
    m_w.writeF4(value.value);
    m_w.writeVX(m_w.envelopeIndex(value));
}

void ObjectImage::writeVector(const char* id, const AnimatedFloat (&value)[3])
{
    const SubChunk sub(m_w, id);
    for (const AnimatedFloat& v : value)
        m_w.writeF4(v.value);
    m_w.writeVX(m_w.envelopeIndex(&value));
}

void ObjectImage::writeSurface(const Surface& s)
{
    const Chunk chunk(m_w, "SURF");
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
    writeSubU2("SIDE", s.doubleSided ? 3 : 1);
    writeSubF4("SMAN", s.smoothing ? smoothingAngle(s) : 0.0f);
    writeSubU2("RFOP", uint32_t(s.reflectionOptions));
    if (const uint32_t clip = clipNumber(s.reflectionImage))
    {
        const SubChunk sub(m_w, "RIMG");
        m_w.writeVX(clip);
    }
    const PolyMesh::VertexColorMap* colorMap = firstWrittenMap(s.vertexColorMaps);
    if (colorMap || s.vertexColorIntensity.value != 0.0f || m_w.envelopeIndex(s.vertexColorIntensity))
    {
        const SubChunk sub(m_w, "VCOL");
        m_w.writeF4(s.vertexColorIntensity.value);
        m_w.writeVX(m_w.envelopeIndex(s.vertexColorIntensity));
        // Without a map the type is none of the map types, so that reading
        // it back takes no map that a layer may have under the empty name.
        m_w.writeID4(colorMap ? colorKind(*colorMap).type : "\0\0\0\0");
        m_w.writeS0(colorMap ? colorMap->name : std::string());
    }
    if (const Surface* back = m_file.surfaceAt(s.backSurfaceIndex))
        writeSubS0("back", tagOf(*back, m_file.name));
    for (size_t j = 0; j < s.layers.size(); ++j)
        writeBlock(*s.layers[j], j);
}

void ObjectImage::writeBlock(const TextureLayer& layer, size_t ordinal)
{
    const SubChunk block(m_w, "BLOK");
    writeBlockHeader(layer, ordinal);
    writeTextureMap(layer);
    if (layer.projection >= 0 && layer.projection <= 0xFFFF)
        writeSubU2("PROJ", uint32_t(layer.projection));
    writeSubU2("AXIS", uint32_t(layer.axis));
    if (layer.blockType == TextureLayer::BLOCK_IMAP)
        if (const uint32_t clip = clipNumber(layer.texture))
        {
            const SubChunk sub(m_w, "IMAG");
            m_w.writeVX(clip);
        }
    writeWrap(layer);
    for (const auto& [id, amount] : {std::pair{"WRPW", layer.wrapWidth}, std::pair{"WRPH", layer.wrapHeight}})
    {
        const SubChunk sub(m_w, id);
        m_w.writeF4(amount);
        m_w.writeVX(0);
    }
    if (const PolyMesh::UVMap* map = firstWrittenMap(layer.uvMaps))
        writeSubS0("VMAP", map->name);
    {
        // The strength is read only when antialiasing is on; off, the
        // default is written.
        const SubChunk sub(m_w, "AAST");
        m_w.writeU2(layer.antialias ? 1 : 0);
        m_w.writeF4(layer.antialias ? layer.antialiasStrength : 1.0f);
    }
    writeSubU2("PIXB", layer.pixelBlending ? 1 : 0);
    writeValue("TAMP", layer.amplitude);
    if (layer.blockType == TextureLayer::BLOCK_PROC)
        writeSubS0("FUNC", layer.proceduralName);
    else if (layer.blockType == TextureLayer::BLOCK_GRAD)
        writeGradient(layer);
}

void ObjectImage::writeWrap(const TextureLayer& layer)
{
    // The modes the file gave; without them, those of the address modes,
    // where they are not the default that no WRAP gives as well.
    uint32_t width = uint32_t(layer.wrapModeWidth), height = uint32_t(layer.wrapModeHeight);
    if (layer.wrapModeWidth < 0 || layer.wrapModeHeight < 0)
    {
        if (layer.addressU == 1 && layer.addressV == 1)
            return;
        width = wrapOf(layer.addressU);
        height = wrapOf(layer.addressV);
    }
    const SubChunk sub(m_w, "WRAP");
    m_w.writeU2(width);
    m_w.writeU2(height);
}

void ObjectImage::writeBlockHeader(const TextureLayer& layer, size_t ordinal)
{
    const char* header = layer.blockType == TextureLayer::BLOCK_PROC   ? "PROC"
                         : layer.blockType == TextureLayer::BLOCK_GRAD ? "GRAD"
                                                                       : "IMAP";
    const SubChunk head(m_w, header);
    // Ordinals ascend byte-wise in the order of the surface's layers.
    m_w.writeS0(std::string(1, char(0x80 + 0x10 * std::min<size_t>(ordinal, 7))));
    if (layer.channel != -1)
    {
        const SubChunk sub(m_w, "CHAN");
        m_w.writeID4(idOf(layer.channel).c_str());
    }
    writeSubU2("ENAB", layer.enabled ? 1 : 0);
    writeSubU2("NEGA", layer.negative ? 1 : 0);
    const SubChunk sub(m_w, "OPAC");
    m_w.writeU2(uint32_t(layer.opacityType));
    m_w.writeF4(layer.opacity.value);
    m_w.writeVX(m_w.envelopeIndex(layer.opacity));
}

void ObjectImage::writeTextureMap(const TextureLayer& layer)
{
    const SubChunk head(m_w, "TMAP");
    writeVector("CNTR", layer.center);
    writeVector("SIZE", layer.size);
    writeVector("ROTA", layer.rotation);
    if (layer.matrixValid)
    {
        const SubChunk sub(m_w, "m4x3");
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                m_w.writeF4(layer.matrix(r, c));
    }
    writeSubS0("OREF", "(none)");
    writeSubU2("CSYS", 0);
}

void ObjectImage::writeGradient(const TextureLayer& layer)
{
    if (layer.gradientInput >= 0 && size_t(layer.gradientInput) < std::size(GRADIENT_INPUTS))
        writeSubS0("PNAM", GRADIENT_INPUTS[layer.gradientInput]);
    writeSubF4("GRST", layer.gradientStart);
    writeSubF4("GREN", layer.gradientEnd);
    if (layer.gradientKeys.empty())
        return;
    {
        const SubChunk sub(m_w, "FKEY");
        for (const GradientKey& key : layer.gradientKeys)
            for (float v : {key.input, key.red, key.green, key.blue, key.alpha})
                m_w.writeF4(v);
    }
    const SubChunk sub(m_w, "IKEY");
    for (const GradientKey& key : layer.gradientKeys)
        m_w.writeU2(uint32_t(key.interpolation));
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
