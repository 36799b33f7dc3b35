#include "render/Surface.h"

#include "platform/gfx/Surface.h"
#include "platform/gfx/Texture.h"

#include <cmath>

namespace
{
constexpr double TWO_DEGREES = 0.03490658503988659;
constexpr double INV_TWO_PI = 0.15915494309189535;
constexpr double INV_PI = 0.3183098861837907;

// Position of a channel in `channelCounts`; −1 for channels counted nowhere.
int channelSlot(int32_t channel)
{
    switch (channel)
    {
    case TextureLayer::CHANNEL_COLR:
        return 0;
    case TextureLayer::CHANNEL_DIFF:
        return 1;
    case TextureLayer::CHANNEL_LUMI:
        return 2;
    case TextureLayer::CHANNEL_REFL:
        return 3;
    case TextureLayer::CHANNEL_BUMP:
        return 4;
    case TextureLayer::CHANNEL_TRNL:
        return 5;
    case TextureLayer::CHANNEL_SPEC:
        return 6;
    case TextureLayer::CHANNEL_TRAN:
        return 7;
    default:
        return -1;
    }
}

// Position of a channel in the order of `activeLayers`: the counted
// channels in the order the effect files number their coordinate sets, BUMP
// last of them, then the channels counted nowhere (the effects sample no
// texture of theirs, so their sets must not come before any counted one).
int slotRank(int32_t channel)
{
    switch (channel)
    {
    case TextureLayer::CHANNEL_COLR:
        return 0;
    case TextureLayer::CHANNEL_LUMI:
        return 1;
    case TextureLayer::CHANNEL_DIFF:
        return 2;
    case TextureLayer::CHANNEL_REFL:
        return 3;
    case TextureLayer::CHANNEL_SPEC:
        return 4;
    case TextureLayer::CHANNEL_TRAN:
        return 5;
    case TextureLayer::CHANNEL_TRNL:
        return 6;
    case TextureLayer::CHANNEL_BUMP:
        return 7;
    default:
        return 8;
    }
}

bool usable(const TextureLayer& layer)
{
    return layer.enabled && layer.texture;
}

// The map of an object layer; null when the list has no map for it.
template <class Map>
const Map* mapOfLayer(const std::vector<CountedRef<Map>>& maps, int32_t layerNumber)
{
    if (layerNumber < 0 || size_t(layerNumber) >= maps.size())
        return nullptr;
    return maps[size_t(layerNumber)].get();
}

// Hands each corner of the polygon its map value (zeros where the map has
// none for the point), then each of the polygon's own values to the first
// corner at that point.
template <class Map, class Apply>
void forEachMapValue(const Map& map, const MeshPolygon& polygon, Apply apply)
{
    static constexpr float NONE[Map::width] = {};
    const std::vector<uint32_t>& corners = polygon.indices;
    for (size_t j = 0; j < corners.size(); ++j)
    {
        const float* value = map.pointValue(corners[j]);
        apply(j, value ? value : NONE);
    }
    const PolygonMapValues* record = map.polygonValues(polygon.polygonIndex);
    if (!record)
        return;
    for (size_t k = 0; k < record->points.size(); ++k)
    {
        const float* value = Map::entryValue(*record, k);
        if (!value)
            break;
        for (size_t j = 0; j < corners.size(); ++j)
            if (corners[j] == record->points[k])
            {
                apply(j, value);
                break;
            }
    }
}

// Axis of the normal's largest component; ties go to X, then Y.
int faceAxis(const Vector3& n)
{
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax >= ay && ax >= az)
        return TextureLayer::AXIS_X;
    return ay >= az ? TextureLayer::AXIS_Y : TextureLayer::AXIS_Z;
}

void planar(int axis, const Matrix& m, std::span<PolyMeshVertex> vertices, int set)
{
    if (axis < TextureLayer::AXIS_X || axis > TextureLayer::AXIS_Z)
        return;
    for (PolyMeshVertex& v : vertices)
    {
        const Vector3 p = Vector3::transformCoord(v.position, m);
        if (axis == TextureLayer::AXIS_X)
            v.uvw[set] = {p.z, p.y, 0.0f};
        else if (axis == TextureLayer::AXIS_Y)
            v.uvw[set] = {p.x, p.z, 0.0f};
        else
            v.uvw[set] = {p.x, p.y, 0.0f};
    }
}

// Keeps a polygon that straddles the seam of a wrapped map from running the
// whole way round: a jump of more than half a turn from the previous corner
// is taken back by one turn.
void repairSeam(std::span<PolyMeshVertex> vertices, int set)
{
    const size_t n = vertices.size();
    for (size_t k = 0; k < n; ++k)
    {
        const float d = vertices[k].uvw[set].x - vertices[(k + n - 1) % n].uvw[set].x;
        if (d < -0.5f)
            vertices[k].uvw[set].x += 1.0f;
        else if (d > 0.5f)
            vertices[k].uvw[set].x -= 1.0f;
    }
}

// Angle round the axis in turns, and the position along it or its latitude.
void wrapped(TextureLayer& layer, bool spherical, std::span<PolyMeshVertex> vertices, int set)
{
    const int axis = layer.axis;
    if (axis < TextureLayer::AXIS_X || axis > TextureLayer::AXIS_Z)
        return;
    const Matrix& m = layer.getMatrix();
    const double size = layer.size[axis].value != 0.0f ? layer.size[axis].value : 1.0;
    for (PolyMeshVertex& v : vertices)
    {
        const Vector3 p = Vector3::transformCoord(v.position, m);
        // (along the axis, first and second coordinate across it)
        double along, a, b;
        if (axis == TextureLayer::AXIS_X)
            along = p.x, a = p.z, b = p.y;
        else if (axis == TextureLayer::AXIS_Y)
            along = p.y, a = -p.x, b = p.z;
        else
            along = p.z, a = -p.x, b = p.y;
        const double u = std::atan2(a, b) * INV_TWO_PI;
        const double across = std::sqrt(a * a + b * b);
        const double w = spherical ? std::atan2(along, across) * INV_PI + 0.5 : along / size + 0.5;
        v.uvw[set] = {float(u), float(w), 0.0f};
    }
    repairSeam(vertices, set);
    for (PolyMeshVertex& v : vertices)
    {
        v.uvw[set].x *= layer.wrapWidth;
        if (spherical)
            v.uvw[set].y *= layer.wrapHeight;
    }
}

void solid(const Matrix& m, std::span<PolyMeshVertex> vertices, int set)
{
    for (PolyMeshVertex& v : vertices)
        v.uvw[set] = Vector3::transformCoord(v.position, m);
}

void zero(std::span<PolyMeshVertex> vertices, int set)
{
    for (PolyMeshVertex& v : vertices)
        v.uvw[set] = {0.0f, 0.0f, 0.0f};
}

// Map values as they are, or transformed as points by m.
void fromMap(const PolyMesh::UVMap& map, const MeshPolygon& polygon, const Matrix* m,
             std::span<PolyMeshVertex> vertices, int set)
{
    forEachMapValue(map, polygon, [&](size_t j, const float* value) {
        const Vector3 uvw{value[0], value[1], value[2]};
        vertices[j].uvw[set] = m ? Vector3::transformCoord(uvw, *m) : uvw;
    });
}
}

Surface::Surface(Meta* owner, const char* name)
    : owner(owner), name(name ? name : ""), smoothingCosine(float(std::cos(TWO_DEGREES) - 0.000001))
{
}

// Layers, envelopes and map references go with their owners; the
// reflection cube and its depth surface are the surface's own references.
Surface::~Surface()
{
    if (reflectionCubeTexture)
        reflectionCubeTexture->release();
    if (reflectionDepthSurface)
        reflectionDepthSurface->release();
}

TextureLayer* Surface::addLayer(std::unique_ptr<TextureLayer> layer)
{
    if (!layer || !usable(*layer) || numActiveLayers >= MAX_ACTIVE_LAYERS)
        return nullptr;
    TextureLayer* accepted = layer.get();
    const int slot = channelSlot(accepted->channel);
    if (slot >= 0)
        ++channelCounts[slot];
    if (accepted->channel == TextureLayer::CHANNEL_TRAN)
        blended = 1;
    // After every layer of its own channel and of the channels before it.
    const int rank = slotRank(accepted->channel);
    int at = numActiveLayers;
    while (at > 0 && slotRank(activeLayers[at - 1]->channel) > rank)
    {
        activeLayers[at] = activeLayers[at - 1];
        --at;
    }
    activeLayers[at] = accepted;
    ++numActiveLayers;
    layers.push_back(std::move(layer));
    return accepted;
}

int32_t Surface::activeSlot(const TextureLayer* layer) const
{
    for (int32_t i = 0; i < numActiveLayers; ++i)
        if (activeLayers[i] == layer)
            return i;
    return -1;
}

bool Surface::isTransparent(double t)
{
    return additiveTransparency.get(t) != 0.0 || transparency.get(t) != 0.0 ||
           findLayer(TextureLayer::CHANNEL_TRAN, 1);
}

TextureLayer* Surface::findLayer(int32_t channel, int32_t n) const
{
    if (n < 1)
        return nullptr;
    for (const std::unique_ptr<TextureLayer>& layer : layers)
        if (layer->channel == channel && usable(*layer) && --n == 0)
            return layer.get();
    return nullptr;
}

int32_t Surface::countLayers(int32_t channel) const
{
    int32_t count = 0;
    for (const std::unique_ptr<TextureLayer>& layer : layers)
        if (layer->channel == channel && usable(*layer))
            ++count;
    return count;
}

Color4f Surface::getColor(double t)
{
    return {float(color[0].get(t)), float(color[1].get(t)), float(color[2].get(t)), 1.0f};
}

TextureLayer* Surface::addImageLayer(Texture* texture)
{
    auto layer = std::make_unique<TextureLayer>();
    layer->blockType = TextureLayer::BLOCK_IMAP;
    layer->channel = TextureLayer::CHANNEL_DIFF;
    layer->projection = TextureLayer::PROJECTION_UV;
    layer->texture = texture;
    TextureLayer* accepted = addLayer(std::move(layer));
    if (accepted)
        imageLayer = accepted;
    return accepted;
}

void Surface::computeTexCoords(int32_t layerNumber, const Vector3& faceNormal, const MeshPolygon& polygon,
                               std::span<PolyMeshVertex> vertices, size_t firstVertex)
{
    const size_t n = polygon.indices.size();
    if (firstVertex > vertices.size() || n > vertices.size() - firstVertex)
        return;
    const std::span<PolyMeshVertex> corners = vertices.subspan(firstVertex, n);
    for (int set = 0; set < numActiveLayers; ++set)
    {
        TextureLayer& layer = *activeLayers[set];
        // The shaders project an animated layer per frame from the position.
        if (layer.isTransformAnimated())
        {
            for (PolyMeshVertex& v : corners)
                v.uvw[set] = v.position;
            continue;
        }
        switch (layer.projection)
        {
        case TextureLayer::PROJECTION_PLANAR:
            planar(layer.axis, layer.getMatrix(), corners, set);
            break;
        case TextureLayer::PROJECTION_CUBIC:
            planar(faceAxis(faceNormal), layer.getMatrix(), corners, set);
            break;
        case TextureLayer::PROJECTION_CYLINDRICAL:
            wrapped(layer, false, corners, set);
            break;
        case TextureLayer::PROJECTION_SPHERICAL:
            wrapped(layer, true, corners, set);
            break;
        case TextureLayer::PROJECTION_UV:
            if (const PolyMesh::UVMap* map = mapOfLayer(layer.uvMaps, layerNumber))
                fromMap(*map, polygon, nullptr, corners, set);
            else
                zero(corners, set);
            break;
        case TextureLayer::PROJECTION_SOLID:
            solid(layer.getMatrix(), corners, set);
            break;
        case TextureLayer::PROJECTION_MATRIX:
            if (const PolyMesh::UVMap* map = mapOfLayer(layer.uvMaps, layerNumber))
                fromMap(*map, polygon, &layer.getMatrix(), corners, set);
            else
                solid(layer.getMatrix(), corners, set);
            break;
        default:
            zero(corners, set);
            break;
        }
    }
}

void Surface::computeVertexColors(int32_t layerNumber, const MeshPolygon& polygon,
                                  std::span<PolyMeshVertex> vertices, size_t firstVertex)
{
    const size_t n = polygon.indices.size();
    if (firstVertex > vertices.size() || n > vertices.size() - firstVertex)
        return;
    const std::span<PolyMeshVertex> corners = vertices.subspan(firstVertex, n);
    const PolyMesh::VertexColorMap* map = mapOfLayer(vertexColorMaps, layerNumber);
    if (!map)
    {
        for (PolyMeshVertex& v : corners)
            v.color = 0;
        return;
    }
    const float a = float(vertexColorIntensity.get(0.0));
    const Color4f c = getColor(0.0);
    // The map's alpha is taken as it is.
    forEachMapValue(*map, polygon, [&](size_t j, const float* value) {
        corners[j].color = Color4f{(1.0f - a) * c.r + a * value[0], (1.0f - a) * c.g + a * value[1],
                                   (1.0f - a) * c.b + a * value[2], value[3]}
                               .toARGB();
    });
}

void Surface::setSidedness(int32_t sides)
{
    doubleSided = (sides & 3) == 3;
}

void Surface::setSmoothingAngle(float radians)
{
    smoothing = radians > SMOOTHING_THRESHOLD;
    smoothingCosine = float(std::cos(double(radians)) - 0.000001);
    smoothingAngle = radians;
}
