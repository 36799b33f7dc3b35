// The object writer against the reader: objects whose every written field
// holds generated values (flags, modes and enumerations at and past their
// ends, empty and odd names, every projection and wrap mode, animated
// values of every key shape, vertex maps of every kind and form) are
// written, read back in a fresh meta and written again, and the two images
// must be the same bytes.
#include "lightwave/LwoWriter.h"

#include "ReportCapture.h"
#include "animation/Envelope.h"
#include "foundation/File.h"
#include "lightwave/LWO2Binder.h"
#include "lightwave/LWO2Reader.h"
#include "lightwave/LwoReader.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "render/TextureLayer.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "render/textures/GradientTexture.h"
#include "render/textures/ImageTexture.h"
#include "render/textures/ProceduralTexture.h"
#include "render/textures/SequenceTexture.h"
#include "render/textures/VideoTexture.h"
#include "scene/Meta.h"
#include "NoFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
const std::string FILE_NAME = "generated.lwo";

// Values from a seeded generator, edge cases of each kind among them.
class Generator
{
public:
    explicit Generator(uint32_t seed) : m_rng(seed) {}

    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }
    // 0 to n − 1.
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(m_rng); }
    template <class T>
    T pick(std::initializer_list<T> values)
    {
        return values.begin()[below(uint32_t(values.size()))];
    }

    float number()
    {
        if (chance(0.5))
            return std::uniform_real_distribution<float>(-10.0f, 10.0f)(m_rng);
        return pick({0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e-30f, 1e30f, std::numeric_limits<float>::denorm_min(),
                     std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max()});
    }

    // Names of every kind the format can hold: empty, of odd and even
    // length, with spaces, separators, drive letters and bytes above 127.
    std::string name()
    {
        return pick<std::string>({"", "a", "ab", "abc", "Skin", "two words", " lead", "trail ", "tab\there",
                                  "\xC3\xA9t\xC3\xA9", "@", "x@y", "Q:dir/x", "C:\\back\\slash", "\x7F\x80\xFF",
                                  std::string(301, 'n')});
    }

    // A 16-bit value: the given ones, the next one past them and the largest.
    uint32_t enumeration(std::initializer_list<uint32_t> values)
    {
        if (chance(0.8))
            return pick(values);
        return chance(0.5) ? *std::max_element(values.begin(), values.end()) + 1 : 0xFFFF;
    }

private:
    std::mt19937 m_rng;
};

const std::initializer_list<uint32_t> BEHAVIOURS = {0, 1, 2, 3, 4, 5};

std::unique_ptr<Envelope> makeEnvelope(Generator& g)
{
    auto envelope = std::make_unique<Envelope>();
    envelope->name = g.name();
    envelope->type = uint16_t(g.below(0x10000));
    envelope->preBehaviour = int32_t(g.enumeration(BEHAVIOURS));
    envelope->postBehaviour = int32_t(g.enumeration(BEHAVIOURS));
    const uint32_t keys = g.below(4);
    for (uint32_t k = 0; k < keys; ++k)
    {
        EnvelopeKey key;
        key.time = g.number();
        key.value = g.number();
        // Shapes 0 to 5, and one past them, which is written as TCB.
        key.shape = int32_t(g.below(7));
        if (key.shape == Envelope::SHAPE_TCB || key.shape == 6)
        {
            key.tension = g.number();
            key.continuity = g.number();
            key.bias = g.number();
        }
        const int parameters = key.shape == Envelope::SHAPE_BEZIER2D                                       ? 4
                               : key.shape == Envelope::SHAPE_HERMITE || key.shape == Envelope::SHAPE_BEZIER ? 2
                                                                                                             : 0;
        for (int i = 0; i < parameters; ++i)
            key.param[i] = g.number();
        envelope->addKey(key);
    }
    return envelope;
}

void animate(Generator& g, AnimatedFloat& value)
{
    value.value = g.number();
    if (g.chance(0.3))
        value.envelope = makeEnvelope(g);
}

// An object file in a meta of its own, every written field generated.
class GeneratedObject
{
public:
    explicit GeneratedObject(uint32_t seed) : g(seed)
    {
        makeClips();
        makeLayers();
        makeSurfaces();
        // Any entry of the surface table, back surfaces too (a PTAG after
        // the SURF that added one).
        for (auto& slot : file.layers)
            if (PolyMesh* mesh = slot ? slot->asPolyMesh() : nullptr)
                for (MeshPolygon& polygon : mesh->polygons)
                    polygon.surfaceIndex = int32_t(g.below(uint32_t(file.surfaces.size())));
    }

    Generator g;
    Engine engine{nullptr};
    Meta meta{"meta", &engine};
    LWObjectFile file{&meta, FILE_NAME};

private:
    // The maps of one layer; names are unique within each kind.
    struct LayerMaps
    {
        std::vector<CountedRef<PolyMesh::UVMap>> uv;
        std::vector<CountedRef<PolyMesh::VertexColorMap>> color;
    };

    void makeClips();
    void makeLayers();
    void makeMaps(const PolyMesh& mesh, LayerMaps& maps);
    template <class Map, class Value>
    void fillMap(Map& map, const PolyMesh& mesh, Value value);
    void makeSurfaces();
    Surface* surfaceNamed(const std::string& tag);
    void makeSurface(Surface& surface);
    void makeBlock(Surface& surface);
    // The per-layer list of the maps of a name, as the binder makes it.
    template <class Map>
    std::vector<CountedRef<Map>> mapsNamed(const std::string& name,
                                           std::vector<CountedRef<Map>> LayerMaps::*kind) const;

    std::vector<Texture*> m_clips;
    std::vector<LayerMaps> m_maps;
};

void GeneratedObject::makeClips()
{
    // File names as a clip gives them and as its texture is named (a
    // separator after a drive letter's colon); one texture per name, as the
    // meta has them. Never empty: a clip without a name gives no texture.
    // Copies that reference clips make are named anyhow, the empty name
    // and the name of another texture too.
    std::vector<std::pair<std::string, std::string>> names = {
        {"a.jpg", "a.jpg"},
        {"Q:dir/x.jpg", "Q:/dir/x.jpg"},
        {"Q:/dir/y.jpg", "Q:/dir/y.jpg"},
        {"C:Users/z.png", "C:/Users/z.png"},
        {"wood_noscale.jpg", "wood_noscale.jpg"},
        {"flat_nodxt.jpg", "flat_nodxt.jpg"},
        {"two words.bmp", "two words.bmp"},
        {"\xC3\xA9t\xC3\xA9.jpg", "\xC3\xA9t\xC3\xA9.jpg"},
        {"Q:", "Q:/"},
        {"x", "x"},
    };
    const uint32_t count = g.below(5);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!m_clips.empty() && g.chance(0.3))
        {
            const Texture* source = m_clips[g.below(uint32_t(m_clips.size()))];
            std::unique_ptr<Texture> copy(source->clone());
            copy->name = g.pick<std::string>({"", source->name, "ref", "Q:ref", m_clips.front()->name});
            file.clipSources[copy.get()] = source;
            m_clips.push_back(copy.get());
            meta.textures.push_back(std::move(copy));
            continue;
        }
        const size_t n = g.below(uint32_t(names.size()));
        const auto [given, mapped] = names[n];
        names.erase(names.begin() + long(n));
        std::unique_ptr<Texture> texture;
        switch (g.below(3))
        {
        case 0:
        {
            // A sequence is named by its prefix as given.
            auto sequence = std::make_unique<SequenceTexture>(&engine);
            sequence->name = given;
            const uint32_t first = g.pick<uint32_t>({0, 1, 7});
            sequence->setFrameRange(first, first + g.below(4));
            sequence->frameOffset = int32_t(g.below(0x10000));
            sequence->digits = g.pick<uint32_t>({0, 1, 3, 255});
            sequence->suffix = g.name();
            texture = std::move(sequence);
            break;
        }
        case 1:
            texture = std::make_unique<VideoTexture>(&engine);
            break;
        default:
            texture = std::make_unique<ImageTexture>(&engine);
            break;
        }
        if (!dynamic_cast<SequenceTexture*>(texture.get()))
        {
            texture->name = mapped;
            if (given != mapped)
                file.clipNames[texture.get()] = given;
        }
        // A still plays once unless a clip says otherwise (past the modes
        // a clip can give, none is written); sequences and videos always
        // have one of the modes.
        texture->loopMode = dynamic_cast<ImageTexture*>(texture.get()) ? g.pick<uint32_t>({0, 1, 2, 4, 256, 3, 512})
                                                                       : g.pick<uint32_t>({1, 2, 4, 256});
        texture->frameRate = g.pick({0.0f, -0.0f, 24.0f, 30.0f, g.number()});
        for (ClipValue* v : {&texture->brightness, &texture->contrast, &texture->saturation, &texture->hue,
                             &texture->gamma})
        {
            if (g.chance(0.4))
                v->value = g.number();
            if (g.chance(0.2))
                v->envelope = makeEnvelope(g);
        }
        texture->alphaMode = int32_t(g.enumeration({0, 1, 2, 3}));
        m_clips.push_back(texture.get());
        meta.textures.push_back(std::move(texture));
    }
}

void GeneratedObject::makeLayers()
{
    const uint32_t slots = 1 + g.below(4);
    file.layers.resize(slots);
    m_maps.resize(slots);
    for (uint32_t slot = 0; slot < slots; ++slot)
    {
        if (slot > 0 && g.chance(0.3))
            continue;
        std::vector<Vector3> points(1 + g.below(12));
        for (Vector3& p : points)
            p = {g.number(), g.number(), g.number()};
        std::vector<MeshPolygon> polygons(1 + g.below(5));
        int32_t loaded = 0;
        for (MeshPolygon& polygon : polygons)
        {
            polygon.indices.resize(g.below(6));
            for (uint32_t& index : polygon.indices)
                index = g.below(uint32_t(points.size()));
            // Polygons left out when the file was read leave gaps.
            loaded += 1 + int32_t(g.chance(0.2));
            polygon.polygonIndex = loaded;
        }
        auto mesh = std::make_unique<PolyMesh>(&engine, &file, std::move(polygons), std::move(points));
        mesh->layerNumber = int32_t(slot);
        mesh->name = FILE_NAME + ':' + std::to_string(slot + 1);
        if (const std::string layerName = g.name(); !layerName.empty() && g.chance(0.7))
            mesh->name += ' ' + layerName;
        makeMaps(*mesh, m_maps[slot]);
        file.layers[slot] = std::move(mesh);
    }
}

template <class Map, class Value>
void GeneratedObject::fillMap(Map& map, const PolyMesh& mesh, Value value)
{
    constexpr int WIDTH = Map::width;
    const uint32_t points = uint32_t(mesh.pointArray.size());
    switch (g.below(3))
    {
    case 0:
        // One value for every point.
        map.values.resize(size_t(points) * WIDTH);
        for (uint32_t p = 0; p < points; ++p)
            value(map.values.data() + size_t(p) * WIDTH);
        break;
    case 1:
        // One value for every point, some of which the map leaves out.
        map.values.resize(size_t(points) * WIDTH);
        map.listed.resize(points);
        for (uint32_t p = 0; p < points; ++p)
            if ((map.listed[p] = g.chance(0.7)))
                value(map.values.data() + size_t(p) * WIDTH);
        break;
    default:
        // Values of a few points only.
        for (uint32_t p = 0; p < points; ++p)
            if (g.chance(0.3))
            {
                map.sparsePoints.push_back(p);
                map.values.resize(map.values.size() + WIDTH);
                value(map.values.data() + map.values.size() - WIDTH);
            }
        break;
    }
    // Values of some polygons' corners, under their numbers as loaded.
    for (const MeshPolygon& polygon : mesh.polygons)
    {
        if (polygon.indices.empty() || !g.chance(0.3))
            continue;
        map.polygonKeys.push_back(polygon.polygonIndex);
        PolygonMapValues& record = map.polygons.emplace_back();
        for (uint32_t corner : polygon.indices)
            if (g.chance(0.7))
            {
                record.points.push_back(corner);
                record.values.resize(record.values.size() + WIDTH);
                value(record.values.data() + record.values.size() - WIDTH);
            }
    }
}

// The colour twin of a "max " map: the same points with (u, v, w, 1).
CountedRef<PolyMesh::VertexColorMap> colorTwin(const PolyMesh::UVMap& uv)
{
    auto map = CountedRef<PolyMesh::VertexColorMap>::adopt(new PolyMesh::VertexColorMap);
    map->name = uv.name;
    map->type = uv.type;
    map->sparsePoints = uv.sparsePoints;
    map->listed = uv.listed;
    map->polygonKeys = uv.polygonKeys;
    auto colors = [](const std::vector<float>& uvw) {
        std::vector<float> rgba;
        for (size_t i = 0; i + 2 < uvw.size(); i += 3)
            rgba.insert(rgba.end(), {uvw[i], uvw[i + 1], uvw[i + 2], 1.0f});
        return rgba;
    };
    map->values = colors(uv.values);
    for (const PolygonMapValues& record : uv.polygons)
        map->polygons.push_back({record.points, colors(record.values)});
    return map;
}

void GeneratedObject::makeMaps(const PolyMesh& mesh, LayerMaps& maps)
{
    // Per name, the map a block finds and the one a VCOL finds, of every
    // type; the types the reader gives them, or none (a map made by code,
    // written as TXUV or RGBA). A "max " map is found by both unless a
    // colour map of its name comes first.
    for (const std::string name : {"uv", "paint", "m", ""})
    {
        CountedRef<PolyMesh::UVMap> uv;
        if (g.chance(0.5))
        {
            uv = CountedRef<PolyMesh::UVMap>::adopt(new PolyMesh::UVMap);
            uv->name = name;
            uv->type = g.pick({fourCharCode("TXUV"), fourCharCode("max "), 0});
            const bool withW = uv->type == fourCharCode("max ");
            fillMap(*uv, mesh, [&](float* uvw) {
                uvw[0] = g.number();
                uvw[1] = g.number();
                uvw[2] = withW ? g.number() : 0.0f;
            });
            maps.uv.push_back(uv);
        }
        if (g.chance(0.5))
        {
            auto map = CountedRef<PolyMesh::VertexColorMap>::adopt(new PolyMesh::VertexColorMap);
            map->name = name;
            map->type = g.pick({fourCharCode("RGB "), fourCharCode("RGBA"), 0});
            const bool withAlpha = map->type != fourCharCode("RGB ");
            fillMap(*map, mesh, [&](float* rgba) {
                for (int i = 0; i < 3; ++i)
                    rgba[i] = g.number();
                rgba[3] = withAlpha ? g.number() : 1.0f;
            });
            maps.color.push_back(map);
        }
        else if (uv && uv->type == fourCharCode("max "))
            maps.color.push_back(colorTwin(*uv));
    }
}

template <class Map>
std::vector<CountedRef<Map>> GeneratedObject::mapsNamed(const std::string& name,
                                                        std::vector<CountedRef<Map>> LayerMaps::*kind) const
{
    std::vector<CountedRef<Map>> list;
    for (size_t slot = 0; slot < m_maps.size(); ++slot)
        for (const CountedRef<Map>& map : m_maps[slot].*kind)
            if (map->name == name)
            {
                list.resize(slot + 1);
                list[slot] = map;
            }
    return list;
}

Surface* GeneratedObject::surfaceNamed(const std::string& tag)
{
    const std::string key = FILE_NAME + '@' + tag;
    for (const auto& surface : meta.surfaces)
        if (surface->name == key)
            return surface.get();
    meta.surfaces.push_back(std::make_unique<Surface>(&meta, key.c_str()));
    return meta.surfaces.back().get();
}

void GeneratedObject::makeSurfaces()
{
    // The tags (a name may come twice), then, as each defined surface adds
    // its back surface, the back surfaces.
    const uint32_t tags = 1 + g.below(4);
    for (uint32_t i = 0; i < tags; ++i)
    {
        Surface* surface = surfaceNamed(g.name());
        if (i == 0 || g.chance(0.8))
            surface->defined = true;
        file.surfaces.push_back(surface);
    }
    std::vector<const Surface*> made;
    for (size_t i = 0; i < file.surfaces.size(); ++i)
    {
        Surface& surface = *file.surfaces[i];
        if (!surface.defined || std::find(made.begin(), made.end(), &surface) != made.end())
            continue;
        made.push_back(&surface);
        makeSurface(surface);
        if (g.chance(0.3))
        {
            Surface* back = surfaceNamed(g.name());
            if (g.chance(0.5))
                back->defined = true;
            file.surfaces.push_back(back);
            surface.backSurfaceIndex = int32_t(file.surfaces.size() - 1);
        }
    }
}

void GeneratedObject::makeSurface(Surface& s)
{
    s.sourceName = g.name();
    for (AnimatedFloat& c : s.color)
        animate(g, c);
    for (AnimatedFloat* v : {&s.luminosity, &s.diffuse, &s.specularity, &s.glossiness, &s.reflectivity,
                             &s.transparency, &s.additiveTransparency, &s.refractiveIndex, &s.colorHighlights,
                             &s.bump, &s.vertexColorIntensity})
        if (g.chance(0.5))
            animate(g, *v);
    s.setSidedness(int32_t(g.enumeration({1, 2, 3})));
    if (g.chance(0.2))
    {
        // A cosine set by code, without its angle.
        s.smoothing = true;
        s.smoothingCosine = g.pick({-1.0f, 0.3f, 0.5f, 0.9999f, std::nextafter(1.0f, 0.0f), g.number()});
    }
    else if (g.chance(0.6))
        s.setSmoothingAngle(g.pick({Surface::SMOOTHING_THRESHOLD, std::nextafter(Surface::SMOOTHING_THRESHOLD, 1.0f),
                                    0.05f, 1.2f, float(M_PI / 3), 3.0f, 5.0f, 7.0f, 100.0f, 1e10f,
                                    std::numeric_limits<float>::infinity(), g.number()}));
    // Option 3 makes a reflection cube, which needs a device.
    s.reflectionOptions = int32_t(g.pick<uint32_t>({0, 1, 2, 4, 0xFFFF}));
    if (!m_clips.empty() && g.chance(0.3))
        s.reflectionImage = m_clips[g.below(uint32_t(m_clips.size()))];
    if (g.chance(0.5))
        s.vertexColorMaps = mapsNamed(g.pick<std::string>({"uv", "paint", "m", ""}), &LayerMaps::color);
    const uint32_t blocks = g.below(6);
    for (uint32_t i = 0; i < blocks; ++i)
        makeBlock(s);
}

void GeneratedObject::makeBlock(Surface& surface)
{
    auto layer = std::make_unique<TextureLayer>();
    TextureLayer& l = *layer;
    l.blockType = g.pick<int32_t>({TextureLayer::BLOCK_IMAP, TextureLayer::BLOCK_PROC, TextureLayer::BLOCK_GRAD});
    l.channel = g.pick<int32_t>({-1, TextureLayer::CHANNEL_COLR, TextureLayer::CHANNEL_DIFF,
                                 TextureLayer::CHANNEL_LUMI, TextureLayer::CHANNEL_SPEC, TextureLayer::CHANNEL_GLOS,
                                 TextureLayer::CHANNEL_REFL, TextureLayer::CHANNEL_TRAN, TextureLayer::CHANNEL_RIND,
                                 TextureLayer::CHANNEL_TRNL, TextureLayer::CHANNEL_BUMP, fourCharCode("\0\0\0\1"),
                                 int32_t(0xFFFFFF80)});
    l.opacityType = int32_t(g.enumeration({0, 1, 2, 3, 4, 5, 6}));
    animate(g, l.opacity);
    l.negative = g.chance(0.5);
    for (int i = 0; i < 3; ++i)
    {
        animate(g, l.center[i]);
        animate(g, l.size[i]);
        animate(g, l.rotation[i]);
    }
    if (g.chance(0.3))
    {
        l.matrixValid = true;
        l.matrix = Matrix::identity();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                l.matrix(r, c) = g.number();
    }
    l.axis = int32_t(g.enumeration({0, 1, 2}));
    l.projection = g.pick<int32_t>({-1, 0, 1, 2, 3, 4, 5, 6, TextureLayer::PROJECTION_SOLID,
                                    TextureLayer::PROJECTION_MATRIX, 0xFFFF});
    // The file's wrap modes, or only the address modes of a layer made by
    // code.
    if (g.chance(0.6))
    {
        l.wrapModeWidth = int32_t(g.enumeration({0, 1, 2, 3}));
        l.wrapModeHeight = int32_t(g.enumeration({0, 1, 2, 3}));
    }
    l.addressU = g.pick({1, 2, 3, 4});
    l.addressV = g.pick({1, 2, 3, 4});
    l.wrapWidth = g.number();
    l.wrapHeight = g.number();
    l.antialias = g.chance(0.5);
    l.antialiasStrength = g.chance(0.5) ? 1.0f : g.number();
    l.pixelBlending = g.chance(0.5);
    animate(g, l.amplitude);
    if (g.chance(0.6))
        l.uvMaps = mapsNamed(g.pick<std::string>({"uv", "paint", "m", ""}), &LayerMaps::uv);
    // What the block shows; a block without it is not kept.
    if (l.blockType == TextureLayer::BLOCK_IMAP)
    {
        if (m_clips.empty())
            return;
        l.texture = m_clips[g.below(uint32_t(m_clips.size()))];
    }
    else if (l.blockType == TextureLayer::BLOCK_PROC)
    {
        l.proceduralName = g.pick<std::string>({"Turbulence", "Crumple", "Value"});
        meta.textures.push_back(std::make_unique<ProceduralTexture>(&engine, &l));
        l.texture = meta.textures.back().get();
    }
    else
    {
        l.gradientInput = int32_t(g.below(17)) - 1;
        l.gradientStart = g.number();
        l.gradientEnd = g.number();
        const uint32_t keys = 1 + g.below(3);
        for (uint32_t k = 0; k < keys; ++k)
            l.gradientKeys.push_back(
                {g.number(), g.number(), g.number(), g.number(), g.number(), int32_t(g.enumeration({0, 1, 2}))});
        meta.textures.push_back(std::make_unique<GradientTexture>(&engine, &l));
        l.texture = meta.textures.back().get();
    }
    surface.addLayer(std::move(layer));
}

std::vector<uint8_t> image(const LWObjectFile& file)
{
    LwoWriter writer;
    EXPECT_TRUE(saveLWO2(file, writer));
    return std::vector<uint8_t>(writer.data(), writer.data() + writer.size());
}

// The chunks of an image: each chunk's bytes with its header.
std::vector<std::string> chunksOf(const std::vector<uint8_t>& image)
{
    std::vector<std::string> chunks;
    for (size_t at = 12; at + 8 <= image.size();)
    {
        const size_t size = LwoReader::u4(image.data() + at + 4);
        const size_t end = std::min(image.size(), at + 8 + size + (size & 1));
        chunks.emplace_back(image.begin() + long(at), image.begin() + long(end));
        at = end;
    }
    return chunks;
}

// The first chunk in which two images differ, with the bytes around the
// first difference, for the report.
std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const std::vector<std::string> x = chunksOf(a), y = chunksOf(b);
    size_t k = 0;
    while (k < x.size() && k < y.size() && x[k] == y[k])
        ++k;
    if (k == x.size() || k == y.size())
        return "chunk " + std::to_string(k) + " is missing from one of them";
    size_t at = 0;
    while (at < x[k].size() && at < y[k].size() && x[k][at] == y[k][at])
        ++at;
    std::string text = "chunk " + std::to_string(k) + " " + x[k].substr(0, 4) + " differs at " + std::to_string(at) +
                       ":";
    for (const std::string* chunk : {&x[k], &y[k]})
    {
        text += "\n  ";
        for (size_t i = at > 40 ? at - 40 : 0; i < std::min(chunk->size(), at + 24); ++i)
        {
            const uint8_t c = uint8_t((*chunk)[i]);
            char hex[8];
            std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
            if (i == at)
                text += '|';
            text += hex;
        }
    }
    return text;
}
}

TEST(LwoWriterProperty, WriteReadWriteGivesTheSameBytes)
{
    ReportCapture reports(REPORT_LOAD);
    std::vector<std::string> differences;
    for (uint32_t seed = 1; seed <= 2000; ++seed)
    {
        GeneratedObject object(seed);
        const std::vector<uint8_t> first = image(object.file);
        ASSERT_FALSE(first.empty()) << "seed " << seed;
        const auto read = LWO2Reader::read(first.data(), first.size(), FILE_NAME.c_str());
        ASSERT_NE(read, nullptr) << "seed " << seed;
        NoFiles files;
        Meta fresh("fresh", &object.engine);
        fresh.objectFiles.push_back(LWO2Binder(fresh, files).bind(*read, FILE_NAME));
        const std::vector<uint8_t> second = image(*fresh.objectFiles.back());
        if (first != second)
            differences.push_back("seed " + std::to_string(seed) + ": " + firstDifference(first, second));
    }
    std::string shown;
    for (size_t i = 0; i < differences.size() && i < 5; ++i)
        shown += differences[i] + "\n";
    EXPECT_TRUE(differences.empty()) << differences.size() << " objects wrote other bytes the second time:\n"
                                     << shown;
}
