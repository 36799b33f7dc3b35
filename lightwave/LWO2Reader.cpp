/*
 * Turns the bytes of an LWO2 file into an LWO2Object. A reader made for one load cuts the data
 * into chunks in walk, and readChunk sends each to the method for its ID. Those methods append to
 * the object and keep in m_state what the following chunks refer to. So the order in the file
 * counts: TAGS has to come before the PTAG and SURF chunks that use it, PNTS before VMAP, and POLS
 * before PTAG and VMAD. The polygons' point indices are checked, and replaced layers removed, only
 * in finish, when the walk is over.
 */
#include "lightwave/LWO2Reader.h"

#include "foundation/File.h"
#include "foundation/HugePages.h"
#include "foundation/Log.h"
#include "foundation/Report.h"
#include "foundation/String.h"
#include "lightwave/LWO2ClipChunk.h"
#include "lightwave/LWO2EnvelopeChunk.h"
#include "lightwave/LWO2SurfaceChunk.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace
{
constexpr uint32_t ID_FACE = lwoId("FACE");
// The low ten bits of a polygon's first word are its corner count, 1023 at most; the six bits
// above are flags. 0x0404 is thus a polygon of 4 corners with flags 1.
constexpr uint32_t COUNT_MASK = 0x3FF;

// The ID of a chunk for a message; bytes that are not printable show as '?'.
std::string idText(const uint8_t* p, size_t n)
{
    std::string text;
    // A chunk cut inside its own ID has fewer than four bytes, so n bounds the loop as well.
    for (size_t i = 0; i < n && i < 4; ++i)
        text += p[i] >= 0x20 && p[i] < 0x7F ? char(p[i]) : '?';
    return text;
}

bool isUVType(uint32_t type)
{
    return type == lwoId("TXUV") || type == lwoId("max ");
}

bool isColorType(uint32_t type)
{
    return type == lwoId("RGB ") || type == lwoId("RGBA");
}

LWO2VertexMap newMap(uint32_t type, uint16_t dimension, std::string name)
{
    LWO2VertexMap map;
    map.type = type;
    map.dimension = dimension;
    // The file may declare more values per point than a record keeps. width says how many are
    // stored, while the readers step from entry to entry by the declared dimension.
    map.width = std::min<uint32_t>(dimension, LWO2VertexMap::MAX_WIDTH);
    map.name = std::move(name);
    return map;
}

// Room for `more` further elements. The room grows at least twofold, so
// that many small chunks appending to one layer take linear time.
template <class T>
void reserveMore(std::vector<T>& v, size_t more)
{
    // A full vector of 100 that needs 10 more asks for 200, not 110; one that needs 500 more asks
    // for 600.
    const size_t needed = v.size() + more;
    if (needed > v.capacity())
        reserveHugePages(v, std::max(needed, 2 * v.capacity()));
}

// Walks the whole polygons at the start of a POLS chunk's data (after its
// type): their number, their corners and where the last whole one ends.
struct PolygonScan
{
    uint32_t polygons = 0;
    size_t corners = 0;
    const uint8_t* end = nullptr;
};

// Stops at the first polygon that is cut and leaves it out of all three results, so a caller can
// read that many polygons again without bounds checks. A polygon with no corners counts as a whole
// one.
PolygonScan scanPolygons(const uint8_t* p, const uint8_t* end)
{
    PolygonScan scan;
    scan.end = p;
    while (end - p >= 2)
    {
        const uint32_t n = LwoReader::u2(p) & COUNT_MASK;
        const uint8_t* q = p + 2;
        for (uint32_t i = 0; i < n; ++i)
        {
            // A VX takes two or four bytes and its start tells which, so vxSize is asked only once
            // two bytes are known to be there.
            if (end - q < 2 || size_t(end - q) < LwoReader::vxSize(q))
                return scan;
            q += LwoReader::vxSize(q);
        }
        // Only here is the polygon known to be whole, so the results change now and not in the
        // corner loop.
        p = q;
        ++scan.polygons;
        scan.corners += n;
        scan.end = p;
    }
    return scan;
}
}

LWO2Reader::LWO2Reader(const char* fileName, bool reportDamage)
    : m_object(std::make_unique<LWO2Object>()), m_reportDamage(reportDamage)
{
    m_object->fileName = fileName;
}

std::unique_ptr<LWO2Object> LWO2Reader::readFile(const File& source, const char* fileName, bool reportDamage)
{
    std::unique_ptr<File> file(source.clone());
    if (!file || !file->open(fileName))
    {
        reportError(REPORT_LOAD, String::format("%s could not be opened!\n", fileName));
        return nullptr;
    }
    const uint32_t size = file->size;
    // At least one byte is allocated, so an empty file gets a buffer too. The bytes start
    // uninitialized; only the `got` bytes that were really read are passed on, and a short read is
    // then treated like a cut file.
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(std::max<uint32_t>(size, 1));
    const uint32_t got = file->read(bytes.get(), size);
    file->close();
    return read(bytes.get(), got, fileName, reportDamage);
}

std::unique_ptr<LWO2Object> LWO2Reader::read(const uint8_t* data, size_t size, const char* fileName,
                                             bool reportDamage)
{
    // walk relies on this check: it starts at byte 12 and reads the FORM size at byte 4 without
    // testing the size again.
    if (size < 12 || std::memcmp(data + 8, "LWO2", 4) != 0)
    {
        reportError(REPORT_LOAD, String::format("%s is not an LWO2 file!\n", fileName));
        return nullptr;
    }
    LWO2Reader reader(fileName, reportDamage);
    reader.walk(data, size);
    reader.finish();
    return std::move(reader.m_object);
}

void LWO2Reader::walk(const uint8_t* data, size_t size)
{
    // The FORM header (ID, size, "LWO2") takes the first 12 bytes.
    size_t pos = 12;
    while (pos < size)
    {
        const size_t left = size - pos;
        // With fewer than eight bytes left there is no whole chunk header to take a size from. The
        // 0 is only a filler, as the next test catches that case by itself.
        const uint32_t chunkSize = left >= 8 ? LwoReader::u4(data + pos + 4) : 0;
        // left - 8 cannot wrap, because left < 8 is tested first. Comparing this way round also
        // avoids a sum that a huge chunkSize could overflow.
        if (left < 8 || chunkSize > left - 8)
        {
            pastTheEnd(data + pos, left, pos);
            break;
        }
        const uint8_t* body = data + pos + 8;
        readChunk(LwoReader::id4(data + pos), LwoReader(body, body + chunkSize));
        // An odd body is followed by a pad byte: 5 bytes move pos by 8 + 5 + 1 = 14. If the last
        // pad byte is missing, pos ends one past size and the loop simply stops.
        pos += 8 + size_t(chunkSize) + (chunkSize & 1);
    }
    // A file cut where a chunk ends, or right after its header, is damaged
    // as well: the FORM's own size tells. After a cut chunk this goes to
    // the log.
    if (8 + uint64_t(LwoReader::u4(data + 4)) > size)
        pastTheEnd(data, size, 0);
}

void LWO2Reader::pastTheEnd(const uint8_t* chunk, size_t left, size_t offset)
{
    problem(String::format("%s: the %s chunk at offset %zu runs past the end of the file!\n",
                           m_object->fileName.c_str(), idText(chunk, left).c_str(), offset)
                .c_str());
}

// The reader comes by value and covers only this chunk's body, so a method that stops early does
// not disturb the walk. Chunks with other IDs are skipped.
void LWO2Reader::readChunk(uint32_t id, LwoReader data)
{
    switch (id)
    {
    case lwoId("LAYR"):
        readLayer(data);
        break;
    case lwoId("PNTS"):
        readPoints(data);
        break;
    case lwoId("POLS"):
        readPolygons(data);
        break;
    case lwoId("PTAG"):
        readPolygonTags(data);
        break;
    case lwoId("TAGS"):
        readTags(data);
        break;
    case lwoId("VMAP"):
        readVertexMap(data);
        break;
    case lwoId("VMAD"):
        readVertexMapPolygons(data);
        break;
    case lwoId("SURF"):
        readSurface(data);
        break;
    case lwoId("CLIP"):
        if (data.remaining() >= 4)
        {
            LWO2Clip clip;
            readClipChunk(data, clip);
            m_object->clips.push_back(std::move(clip));
        }
        break;
    case lwoId("ENVL"):
        // Without its whole number the envelope could take another's place.
        if (data.remaining() >= 2 && data.remaining() >= LwoReader::vxSize(data.position()))
        {
            LWO2Envelope envelope;
            readEnvelopeChunk(data, envelope);
            const uint32_t index = envelope.index;
            // A later envelope of the same number takes the place of the earlier one.
            m_object->envelopes[index] = std::move(envelope);
        }
        break;
    default:
        break;
    }
}

void LWO2Reader::problem(const std::string& message)
{
    // Each message goes to the log, the first one too, and marks the object as damaged without
    // stopping the load. The count below goes up even when reporting is off.
    logStream << message;
    logStream.flush();
    m_object->damaged = true;
    if (m_problems++ == 0 && m_reportDamage)
        reportError(REPORT_LOAD, message.c_str());
}

// The reference points into the layers vector, so it holds only until the next startLayer, which
// may move the elements.
LWO2Layer& LWO2Reader::currentLayer()
{
    if (m_state.layer < 0)
    {
        // Data before the first LAYR belongs to a layer 0 of its own.
        reportAssert(m_state.layer >= 0 && "loadLWO2: missing LAYR chunk!");
        startLayer({});
    }
    return m_object->layers[size_t(m_state.layer)];
}

void LWO2Reader::startLayer(LWO2Layer layer)
{
    std::vector<LWO2Layer>& layers = m_object->layers;
    // Say layers numbered 0, 1 and 0 arrive. The third finds number 0 at index 0, empties that
    // slot, notes it in m_replacedLayers and is stored at index 2. removeReplacedLayers later
    // keeps the layers at 1 and 2.
    const auto [entry, added] = m_layerIndex.try_emplace(layer.number, layers.size());
    if (!added)
    {
        // The earlier layer's data go now, its place after the walk.
        layers[entry->second] = {};
        m_replacedLayers.push_back(entry->second);
        entry->second = layers.size();
    }
    layers.push_back(std::move(layer));
    // The full reset keeps the previous layer's offsets and map names from being applied to this
    // one, whose points and polygons start at 0 again.
    m_state = {};
    m_state.layer = int32_t(layers.size() - 1);
}

void LWO2Reader::removeReplacedLayers()
{
    if (m_replacedLayers.empty())
        return;
    std::vector<LWO2Layer>& layers = m_object->layers;
    // Marks first, then closes the gaps in one pass that keeps the order of the rest. Afterwards
    // the indices in m_layerIndex and m_state.layer may no longer fit, so this has to wait until
    // walk is done.
    std::vector<bool> replaced(layers.size());
    for (size_t i : m_replacedLayers)
        replaced[i] = true;
    size_t kept = 0;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        if (replaced[i])
            continue;
        // Avoids moving a layer onto itself, which could lose its data.
        if (kept != i)
            layers[kept] = std::move(layers[i]);
        ++kept;
    }
    layers.erase(layers.begin() + std::ptrdiff_t(kept), layers.end());
}

void LWO2Reader::readLayer(LwoReader data)
{
    LWO2Layer layer;
    uint16_t number = 0, parent = 0;
    data.readU2(number);
    data.readU2(layer.flags);
    data.readF4(layer.pivot.x);
    data.readF4(layer.pivot.y);
    data.readF4(layer.pivot.z);
    data.readS0(layer.name);
    // The parent is a signed I2: −1, like a missing one, names none.
    if (data.readU2(parent) && int16_t(parent) >= 0)
        layer.parent = parent;
    layer.number = number;
    startLayer(std::move(layer));
}

void LWO2Reader::readPoints(LwoReader data)
{
    LWO2Layer& layer = currentLayer();
    // A point is three floats, 12 bytes; a cut point at the end is ignored. With 100 points
    // already in the layer, this chunk's point 5 is stored at index 105, and a pointOffset of 100
    // makes index 5 in later chunks mean that point.
    const size_t count = data.remaining() / 12;
    const size_t first = layer.points.size();
    m_state.pointOffset = uint32_t(first);
    reserveMore(layer.points, count);
    layer.points.resize(first + count);
    const uint8_t* p = data.position();
    for (size_t i = 0; i < count; ++i, p += 12)
        layer.points[first + i] = {LwoReader::f4(p), LwoReader::f4(p + 4), LwoReader::f4(p + 8)};
}

void LWO2Reader::readPolygons(LwoReader data)
{
    LWO2Layer& layer = currentLayer();
    uint32_t type;
    if (!data.readID4(type))
        return;
    // Set for every type, although only FACE polygons are stored: PTAG and VMAD test polygonType,
    // so a PTCH after a FACE chunk keeps their entries from landing on the older faces.
    m_state.polygonType = type;
    m_state.polygonOffset = uint32_t(layer.polygons.size());
    if (type == ID_FACE)
    {
        readFacePolygons(data, layer);
        return;
    }
    const uint32_t count = scanPolygons(data.position(), data.end()).polygons;
    m_state.polygonCount = count;
    if (type == lwoId("PTCH") || type == lwoId("SUBD"))
        layer.patchCount += int32_t(count);
    else if (type == lwoId("MBAL"))
        layer.metaballCount += int32_t(count);
    else if (type == lwoId("PTCL"))
        layer.partigonCount += int32_t(count);
}

void LWO2Reader::readFacePolygons(LwoReader data, LWO2Layer& layer)
{
    // Counted first, so that both arrays are allocated once.
    const PolygonScan scan = scanPolygons(data.position(), data.end());
    m_state.polygonCount = scan.polygons;
    layer.faceCount += int32_t(scan.polygons);
    reserveMore(layer.polygons, scan.polygons);
    reserveMore(layer.indices, scan.corners);

    const uint32_t offset = m_state.pointOffset;
    const uint8_t* p = data.position();
    for (uint32_t i = 0; i < scan.polygons; ++i)
    {
        // This loop needs no bounds checks, as scanPolygons has walked the same bytes and counted
        // only whole polygons.
        const uint16_t word = LwoReader::u2(p);
        p += 2;
        LWO2Polygon polygon;
        polygon.firstIndex = uint32_t(layer.indices.size());
        polygon.vertexCount = uint16_t(word & COUNT_MASK);
        polygon.flags = uint16_t(word >> 10);
        // The polygon's place in the layer as read, the same numbering that polygonPolygons in the
        // vertex maps uses. It still matches them after dropBadPolygons has moved the remaining
        // polygons up.
        polygon.polygonIndex = int32_t(layer.polygons.size());
        for (uint32_t c = 0; c < polygon.vertexCount; ++c)
        {
            // The index becomes layer-wide here but is not compared with the point count;
            // dropBadPolygons does that at the end.
            layer.indices.push_back(LwoReader::vx(p) + offset);
            p += LwoReader::vxSize(p);
        }
        if (polygon.vertexCount == 2)
            ++layer.lineCount;
        else if (polygon.vertexCount == 1)
            ++layer.pointPolygonCount;
        layer.polygons.push_back(polygon);
    }
}

void LWO2Reader::readPolygonTags(LwoReader data)
{
    LWO2Layer& layer = currentLayer();
    uint32_t type;
    if (!data.readID4(type))
        return;
    const bool surface = type == lwoId("SURF");
    if ((!surface && type != lwoId("PART")) || m_state.polygonType != ID_FACE)
        return;
    const size_t tagCount = m_object->tags.size();
    uint32_t polygon;
    uint16_t tag;
    while (data.readVX(polygon) && data.readU2(tag))
    {
        // A bad entry costs only itself, since it was read whole and the next pair starts right
        // behind it. The tag is checked against the tags read so far. With a polygonOffset of 50,
        // entry 3 means the layer's polygon 53.
        if (polygon >= m_state.polygonCount || tag >= tagCount)
            continue;
        LWO2Polygon& p = layer.polygons[m_state.polygonOffset + polygon];
        (surface ? p.surface : p.part) = tag;
    }
}

void LWO2Reader::readTags(LwoReader data)
{
    std::string tag;
    while (data.readS0(tag))
    {
        // The set serves readSurface for its lookup by name. The list keeps repeated names,
        // because polygons refer to tags by index.
        m_tagNames.insert(tag);
        m_object->tags.push_back(tag);
    }
}

void LWO2Reader::readVertexMap(LwoReader data)
{
    LWO2Layer& layer = currentLayer();
    uint32_t type;
    uint16_t dimension;
    std::string name;
    if (!data.readID4(type) || !data.readU2(dimension))
        return;
    data.readS0(name);
    if (!isUVType(type) && !isColorType(type) && type != lwoId("MORF"))
        return;

    LWO2VertexMap map = newMap(type, dimension, std::move(name));
    const size_t valueBytes = size_t(dimension) * 4;
    // An upper bound: an entry is a VX of at least two bytes plus its values. 1000 bytes with
    // dimension 2 hold at most 1000 / (2 + 8) = 100 entries.
    const size_t expected = data.remaining() / (2 + valueBytes);
    reserveHugePages(map.points, expected);
    reserveHugePages(map.values, expected * map.width);

    const size_t pointCount = layer.points.size();
    const uint8_t* p = data.position();
    const uint8_t* end = data.end();
    while (end - p >= 2 && size_t(end - p) >= LwoReader::vxSize(p) + valueBytes)
    {
        const size_t point = size_t(LwoReader::vx(p)) + m_state.pointOffset;
        p += LwoReader::vxSize(p);
        // An entry for a point the layer does not have adds neither point nor values, so the two
        // arrays stay in step with width values for each point.
        if (point < pointCount)
        {
            map.points.push_back(uint32_t(point));
            for (uint32_t i = 0; i < map.width; ++i)
                map.values.push_back(LwoReader::f4(p + 4 * i));
        }
        // Steps over all declared values, also those beyond width.
        p += valueBytes;
    }
    addVertexMap(layer, std::move(map));
}

size_t LWO2Reader::addVertexMap(LWO2Layer& layer, LWO2VertexMap map)
{
    // The index is taken before the append, so it is the new map's. try_emplace leaves a known
    // name alone, which is why a VMAD finds the first map of that name.
    const size_t index = layer.vertexMaps.size();
    if (map.isUVMap())
        m_state.uvMaps.try_emplace(map.name, index);
    if (map.isColorMap())
        m_state.colorMaps.try_emplace(map.name, index);
    layer.vertexMaps.push_back(std::move(map));
    return index;
}

void LWO2Reader::readVertexMapPolygons(LwoReader data)
{
    LWO2Layer& layer = currentLayer();
    uint32_t type;
    uint16_t dimension;
    std::string name;
    if (!data.readID4(type) || !data.readU2(dimension))
        return;
    data.readS0(name);
    const bool uv = isUVType(type);
    if ((!uv && !isColorType(type)) || m_state.polygonType != ID_FACE)
        return;

    const auto& known = uv ? m_state.uvMaps : m_state.colorMaps;
    const auto found = known.find(name);
    // Without an earlier map of this name an empty one is added, which then holds per-polygon
    // values only. The reference below is taken after that, as the append may move the maps.
    const size_t index = found != known.end() ? found->second : addVertexMap(layer, newMap(type, dimension, name));
    LWO2VertexMap& map = layer.vertexMaps[index];

    const size_t valueBytes = size_t(dimension) * 4;
    // The map found may have another dimension than this chunk. Its own width decides how many
    // values are stored: dimension 1 for a map of width 2 gives one value from the file and a 0,
    // and surplus values are skipped.
    const uint32_t given = std::min<uint32_t>(dimension, map.width);
    const size_t pointCount = layer.points.size();
    uint32_t point, polygon;
    while (data.readVX(point) && data.readVX(polygon) && data.remaining() >= valueBytes)
    {
        const size_t layerPoint = size_t(point) + m_state.pointOffset;
        if (layerPoint < pointCount && polygon < m_state.polygonCount)
        {
            map.polygonPolygons.push_back(m_state.polygonOffset + polygon);
            map.polygonPoints.push_back(uint32_t(layerPoint));
            for (uint32_t i = 0; i < map.width; ++i)
                map.polygonValues.push_back(i < given ? LwoReader::f4(data.position() + 4 * i) : 0.0f);
        }
        data.skip(valueBytes);
    }
}

void LWO2Reader::readSurface(LwoReader data)
{
    LWO2Surface surface;
    std::optional<std::string> backName;
    readSurfaceChunk(data, surface, backName);
    // The name is looked up among the tags read so far. A SURF without its tag is logged and
    // dropped, but does not mark the object as damaged.
    if (!m_tagNames.contains(surface.name))
    {
        logStream << "surface " << m_object->fileName << '@' << surface.name << " not found in " << m_object->fileName
                  << "!\n";
        logStream.flush();
        return;
    }
    // A second SURF of a name leaves the first one's settings.
    if (!m_surfaceNames.insert(surface.name).second)
        return;
    if (backName)
    {
        // The back name becomes a tag of its own and the surface keeps its index: with 3 tags
        // before, that is 3. Being in the set, it also lets a later SURF of that name through.
        m_tagNames.insert(*backName);
        m_object->tags.push_back(*backName);
        surface.backSurfaceIndex = int32_t(m_object->tags.size() - 1);
    }
    m_object->surfaces.push_back(std::move(surface));
}

void LWO2Reader::dropBadPolygons()
{
    size_t dropped = 0;
    for (LWO2Layer& layer : m_object->layers)
    {
        const size_t pointCount = layer.points.size();
        // Only the polygon records go; their entries in layer.indices stay, so firstIndex of the
        // others remains right. This has to follow the walk, because PTAG and VMAD address
        // polygons by their place in the layer.
        dropped += std::erase_if(layer.polygons, [&](const LWO2Polygon& polygon) {
            const uint32_t* index = layer.polygonIndices(polygon);
            return std::any_of(index, index + polygon.vertexCount, [&](uint32_t i) { return i >= pointCount; });
        });
    }
    if (dropped)
        problem(String::format("%s: %zu polygons name points that do not exist; they were left out!\n",
                               m_object->fileName.c_str(), dropped)
                    .c_str());
}

void LWO2Reader::finish()
{
    removeReplacedLayers();
    dropBadPolygons();
    const bool anyPolygons = std::any_of(m_object->layers.begin(), m_object->layers.end(),
                                         [](const LWO2Layer& layer) { return !layer.polygons.empty(); });
    // Tested after the bad polygons are gone, so a file that lost them all gets no default tag.
    if (m_object->tags.empty() && anyPolygons)
        m_object->tags.push_back("Default");
}
