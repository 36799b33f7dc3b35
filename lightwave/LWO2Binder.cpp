/*
 * Turns one parsed LWO2 object into an `LWObjectFile`: tags become surfaces, clips become
 * textures, surface records fill the surfaces, and layers become meshes. `bind` runs these stages
 * in that order, because surface blocks refer to clips by number and the meshes ask which surfaces
 * are blended. Surfaces and textures belong to the `Meta` and are found again by name, while the
 * file keeps plain pointers to them. Envelopes and vertex maps are converted at their first use
 * and shared by later ones. The lookup tables and the two running totals serve a single `bind`,
 * which empties them at its end.
 */
#include "lightwave/LWO2Binder.h"

#include "animation/Envelope.h"
#include "foundation/File.h"
#include "foundation/HugePages.h"
#include "foundation/Log.h"
#include "lightwave/LwoReader.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Surface.h"
#include "platform/gfx/Texture.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "render/TextureLayer.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PartigonMesh.h"
#include "render/textures/GradientTexture.h"
#include "render/textures/ImageTexture.h"
#include "render/textures/ProceduralTexture.h"
#include "render/textures/SequenceTexture.h"
#include "render/textures/VideoTexture.h"
#include "scene/Meta.h"

#include <algorithm>

namespace
{
constexpr int32_t REFLECTION_CUBE_EDGE = 256;
// Frames of all image sequences of one object file together.
constexpr uint32_t MAX_SEQUENCE_FRAMES = 1u << 20;
// Entries of the per-layer map lists of all texture layers and surfaces of
// one object file together (each list has one per layer number up to the
// highest that has the map).
constexpr size_t MAX_MAP_SLOTS = size_t(1) << 24;
// The frame rate of an image sequence whose clip gives none.
constexpr float SEQUENCE_FRAME_RATE = 30.0f;

void logLine(const std::string& line)
{
    logStream << line << '\n';
    // Flushed line by line, so that a message is written out even if the load breaks off after it.
    logStream.flush();
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Flags of a still image: mipmapped and staged; "_nodxt" only mipmapped;
// "_noscale" keeps the image's size.
uint32_t stillFlags(const std::string& name)
{
    uint32_t flags = TEXTURE_STAGED | TEXTURE_MIPMAPPED;
    if (contains(name, "_nodxt"))
        flags = TEXTURE_MIPMAPPED;
    // Tested last so that it wins: a name with both marks ends with `TEXTURE_NON_POW2` alone.
    if (contains(name, "_noscale"))
        flags = (flags & ~uint32_t(TEXTURE_STAGED | TEXTURE_MIPMAPPED)) | TEXTURE_NON_POW2;
    return flags;
}

int32_t addressMode(uint16_t wrap, int32_t border, int32_t mirror, int32_t clamp)
{
    // `mirror`, `clamp` and `border` come in with the device's fallbacks already applied. A number
    // above 3 passes through unchanged.
    switch (wrap)
    {
    case 0:
        return border;
    case 1:
        return gfx::TADDRESS_WRAP;
    case 2:
        return mirror;
    case 3:
        return clamp;
    default:
        return wrap;
    }
}

// The value of an animated float at t. Unlike `AnimatedFloat::get` it
// leaves the plain value as the file gave it.
double valueAt(const AnimatedFloat& value, double t)
{
    return value.envelope ? value.envelope->evaluate(t) : value.value;
}

// Makes a separate envelope at each call. `sharedEnvelope` keeps the result for all uses of a
// number; `bindBlock` calls this directly for gradient ramps, whose behaviours it then changes
// without touching a shared envelope.
std::unique_ptr<Envelope> makeEnvelope(const LWO2Envelope& record)
{
    auto envelope = std::make_unique<Envelope>();
    envelope->name = record.name;
    envelope->type = record.type;
    envelope->index = int32_t(record.index);
    envelope->preBehaviour = record.preBehaviour;
    envelope->postBehaviour = record.postBehaviour;
    envelope->keys.reserve(record.keys.size());
    for (const LWO2EnvelopeKey& k : record.keys)
    {
        EnvelopeKey key;
        key.value = k.value;
        key.time = k.time;
        key.shape = k.shape;
        key.tension = k.tension;
        key.continuity = k.continuity;
        key.bias = k.bias;
        std::copy(std::begin(k.param), std::end(k.param), key.param);
        envelope->addKey(key);
    }
    return envelope;
}

// One use of an envelope of the file. The uses of a number share its keys,
// which nothing changes after the load: a file that names a long envelope
// from many parameters costs its keys once, and the last use frees them.
class SharedEnvelope final : public DynamicValue
{
public:
    explicit SharedEnvelope(std::shared_ptr<Envelope> envelope) : m_envelope(std::move(envelope)) {}
    double evaluate(double t) const override { return m_envelope->evaluate(t); }
    // Hands out the shared envelope itself, so a change made through it would show in every other
    // use of the same number.
    Envelope* asEnvelope() override { return m_envelope.get(); }

private:
    std::shared_ptr<Envelope> m_envelope;
};

// Entries of a record's map in the order of `key`, the file order kept
// among equal keys.
template <class Key>
std::vector<uint32_t> entriesBy(const std::vector<Key>& key)
{
    // The result holds entry numbers, not keys: keys 7, 2, 7 give the order 1, 0, 2. Stability
    // matters to `makeMap`, which takes the last of equal points as the valid one.
    std::vector<uint32_t> order(key.size());
    for (uint32_t e = 0; e < order.size(); ++e)
        order[e] = e;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key[a] < key[b]; });
    return order;
}

// A map object of `WIDTH` floats per value from a record's map, each value
// made by `convert` from an entry's stored floats (missing ones 0). A map
// that lists fewer than a quarter of the layer's points keeps only theirs;
// the per-polygon values are kept for the polygons named only.
template <class Map, class Convert>
CountedRef<Map> makeMap(const LWO2Layer& layer, const LWO2VertexMap& record, Convert convert)
{
    constexpr int WIDTH = Map::width;
    auto map = CountedRef<Map>::adopt(new Map);
    map->name = record.name;
    map->type = int32_t(record.type);
    float entry[LWO2VertexMap::MAX_WIDTH];
    auto read = [&](const float* stored) {
        // The buffer is reused for each entry and may be wider than what the record stores.
        // Clearing it first keeps floats of the entry before out of this one; the pointer returned
        // holds only until the next call.
        std::fill(std::begin(entry), std::end(entry), 0.0f);
        std::copy(stored, stored + std::min<uint32_t>(record.width, LWO2VertexMap::MAX_WIDTH), entry);
        return entry;
    };

    const size_t pointCount = layer.points.size();
    // With 1000 points, 249 entries give 996 and the sparse form, 250 give 1000 and the dense one.
    // Entries are counted as listed, repeated and out-of-range ones included.
    if (record.pointCount() * 4 < pointCount)
    {
        // A point listed twice takes the later value: the last of its run.
        const std::vector<uint32_t> order = entriesBy(record.points);
        for (size_t k = 0; k < order.size(); ++k)
        {
            const uint32_t point = record.points[order[k]];
            // If entries 0 and 3 both name point 5, they stand side by side in the order 0, 3.
            // Entry 0 sees the same point after it and is skipped; entry 3 is kept. `sparsePoints`
            // therefore ends up ascending and without repeats.
            if (point >= pointCount || (k + 1 < order.size() && record.points[order[k + 1]] == point))
                continue;
            map->sparsePoints.push_back(point);
            // The values grow in step with `sparsePoints`: those of its k-th point start at k *
            // WIDTH. The address to write to is taken after the resize, which may move the
            // storage.
            map->values.resize(map->values.size() + WIDTH);
            convert(read(record.value(order[k])), map->values.data() + map->values.size() - WIDTH);
        }
        // Without a listed point the dense form is the same, and empty.
    }
    else
    {
        reserveHugePages(map->values, pointCount * WIDTH);
        map->values.assign(pointCount * WIDTH, 0.0f);
        // The points listed are kept apart from those the map leaves out,
        // which are 0 here.
        map->listed.assign(pointCount, false);
        size_t listed = 0;
        for (size_t e = 0; e < record.pointCount(); ++e)
            if (record.points[e] < pointCount)
            {
                // A point listed again overwrites its earlier value, so both forms follow the same
                // rule.
                convert(read(record.value(e)), map->values.data() + size_t(record.points[e]) * WIDTH);
                // Counts distinct points, which is why the flag is read before the next line sets
                // it. Counting entries instead would let a repeated point hide one that is left
                // out.
                listed += map->listed[record.points[e]] ? 0 : 1;
                map->listed[record.points[e]] = true;
            }
        // When no point is left out the flags say nothing more, and an empty `listed` stands for
        // that.
        if (listed == pointCount)
            map->listed.clear();
    }

    // Sorting by polygon brings the entries of each together, so a change of key is enough to
    // start a new item, and no polygon gets two.
    const std::vector<uint32_t> order = entriesBy(record.polygonPolygons);
    for (uint32_t e : order)
    {
        const int32_t polygon = int32_t(record.polygonPolygons[e]);
        if (map->polygonKeys.empty() || map->polygonKeys.back() != polygon)
        {
            // `polygonKeys` and `polygons` grow together: the same index in both means the same
            // polygon.
            map->polygonKeys.push_back(polygon);
            map->polygons.emplace_back();
        }
        PolygonMapValues& values = map->polygons.back();
        // Corners keep the order of the file. Unlike points, a corner listed twice stays twice.
        values.points.push_back(record.polygonPoints[e]);
        values.values.resize(values.values.size() + WIDTH);
        convert(read(record.polygonValue(e)), values.values.data() + values.values.size() - WIDTH);
    }
    return map;
}
}

void wrapAddressModes(const LWO2Wrap& wrap, int32_t projection, uint32_t textureFlags, uint32_t caps,
                      int32_t& addressU, int32_t& addressV)
{
    const int32_t wrapMode = gfx::TADDRESS_WRAP;
    const int32_t mirror = caps & ADDRESS_CAPS_MIRROR ? int32_t(gfx::TADDRESS_MIRROR) : wrapMode;
    const int32_t clamp = caps & ADDRESS_CAPS_CLAMP ? int32_t(gfx::TADDRESS_CLAMP) : wrapMode;
    // Falls back in two steps: without border support the clamp mode is used, and without that one
    // too, wrapping.
    const int32_t border = caps & ADDRESS_CAPS_BORDER ? int32_t(gfx::TADDRESS_BORDER) : clamp;
    addressV = addressMode(wrap.height, border, mirror, clamp);
    // V is worked out first because U has to copy it on a device that cannot address the two
    // separately.
    addressU = caps & ADDRESS_CAPS_INDEPENDENT_UV ? addressMode(wrap.width, border, mirror, clamp) : addressV;
    // The projection overrides the file: a spherical image closes on itself in both directions
    // here, a cylindrical one only around its axis, so V keeps the file's mode.
    if (projection == TextureLayer::PROJECTION_SPHERICAL)
        addressU = addressV = gfx::TADDRESS_WRAP;
    else if (projection == TextureLayer::PROJECTION_CYLINDRICAL)
        addressU = gfx::TADDRESS_WRAP;
    // Comes last to win over the projection as well: textures whose sides are not powers of two
    // are limited to clamping on much hardware.
    if (textureFlags & TEXTURE_NON_POW2)
        addressU = addressV = gfx::TADDRESS_CLAMP;
}

LWO2Binder::LWO2Binder(Meta& meta, File& source) : m_meta(meta), m_engine(meta.engine), m_source(source)
{
}

// Uses up part of `object`: the layers that become polygon meshes lose their points, polygons and
// indices. The caller owns the result, but the surfaces and textures it points to stay with the
// `Meta`.
std::unique_ptr<LWObjectFile> LWO2Binder::bind(LWO2Object& object, const std::string& fileName)
{
    m_object = &object;
    m_fileName = fileName;
    m_file = std::make_unique<LWObjectFile>(&m_meta, fileName);
    // The meta's surfaces and textures by name (the first of a name, as the
    // meta finds them), so that a file of many tags or clips costs no
    // search of the meta for each.
    for (const auto& surface : m_meta.surfaces)
        if (surface)
            m_surfaces.emplace(surface->name, surface.get());
    for (const auto& texture : m_meta.textures)
        if (texture && !texture->name.empty())
            m_textures.emplace(texture->name, texture.get());
    // Tags come first so that each surface record finds its surface below, and clips come before
    // the surfaces, whose blocks look textures up by clip number.
    bindTags();
    bindClips();
    for (const LWO2Surface& record : object.surfaces)
    {
        const auto found = m_surfaces.find(fileName + '@' + record.name);
        Surface* surface = found != m_surfaces.end() ? found->second : nullptr;
        if (!surface)
        {
            // The reader keeps only surfaces whose names are tags.
            logLine("surface " + fileName + '@' + record.name + " not found in " + fileName + '!');
            // Only this record is dropped; the remaining surfaces are still bound.
            continue;
        }
        // The first object file of a name fills its surfaces; a later one
        // (another meta's cache missed, the same meta reloading) keeps them.
        if (!surface->defined)
        {
            bindSurface(record, *surface);
            surface->defined = true;
        }
    }
    // Has to follow the surfaces for two reasons: it reads their `blended` state, and it moves
    // away the points whose number `makeMap` needs to convert a vertex map.
    buildMeshes();
    // The map tables are keyed by addresses inside `object`, which mean nothing for the next one.
    // Maps and envelopes in use live on through the counted references held by surfaces, layers
    // and textures.
    m_uvMaps.clear();
    m_colorMaps.clear();
    m_clips.clear();
    m_envelopes.clear();
    m_surfaces.clear();
    m_textures.clear();
    m_mapLayers.clear();
    m_sequenceFrames = 0;
    m_mapSlots = 0;
    m_object = nullptr;
    return std::move(m_file);
}

void LWO2Binder::bindTags()
{
    // `m_file->surfaces` runs parallel to the tags, since polygons name their surface by tag
    // number. A tag that occurs twice gets two entries with the same surface.
    m_file->surfaces.reserve(m_object->tags.size());
    for (const std::string& tag : m_object->tags)
    {
        const std::string key = m_fileName + '@' + tag;
        // The lookup inserts a null entry for an unknown key, and the reference lets the new
        // surface be filled in without a second search. It points into the table, so the
        // `push_back` below cannot invalidate it.
        Surface*& surface = m_surfaces[key];
        if (!surface)
        {
            m_meta.surfaces.push_back(std::make_unique<Surface>(&m_meta, key.c_str()));
            surface = m_meta.surfaces.back().get();
        }
        m_file->surfaces.push_back(surface);
    }
}

Texture* LWO2Binder::findTexture(const std::string& name, uint32_t flags)
{
    // A texture without a name (a gradient's, say) is found by none.
    const auto found = name.empty() ? m_textures.end() : m_textures.find(name);
    if (found == m_textures.end())
        return nullptr;
    // As the meta's search: a found texture gains the flags but the lowest two.
    found->second->setFlags(found->second->flags | (flags & ~3u));
    return found->second;
}

// The texture needs its final name before this call, because the index is filled from it here.
// With equal names the first stays the one found. The pointer returned outlasts growth of the
// meta's vector, which moves only the owners, not the textures.
Texture* LWO2Binder::addTexture(std::unique_ptr<Texture> texture)
{
    if (!texture->name.empty())
        m_textures.emplace(texture->name, texture.get());
    m_meta.textures.push_back(std::move(texture));
    return m_meta.textures.back().get();
}

void LWO2Binder::bindClips()
{
    for (const LWO2Clip& clip : m_object->clips)
    {
        Texture* texture = makeClipTexture(clip);
        // The settings in a reference clip's own record are not applied to its copy.
        if (texture && clip.kind != LWO2Clip::KIND_REFERENCE)
            applyClipSettings(clip, *texture);
        // The file is opened under the name with a separator after a drive
        // letter, and written back under the name it gave.
        if (texture && (clip.kind == LWO2Clip::KIND_STILL || clip.kind == LWO2Clip::KIND_VIDEO) &&
            clip.givenName != texture->name)
            m_file->clipNames.try_emplace(texture, clip.givenName);
        // Stored even when null, so that a clip without a texture is known. As the table fills in
        // file order, a reference clip finds only clips that stand before it.
        m_clips[clip.number] = texture;
    }
}

Texture* LWO2Binder::makeClipTexture(const LWO2Clip& clip)
{
    switch (clip.kind)
    {
    case LWO2Clip::KIND_STILL:
        return makeStill(clip.name);
    case LWO2Clip::KIND_SEQUENCE:
        return makeSequence(clip.sequence, clip);
    case LWO2Clip::KIND_VIDEO:
        return makeVideo(clip.name);
    case LWO2Clip::KIND_REFERENCE:
    {
        const Texture* other = clipTexture(clip.referencedClip);
        if (!other)
        {
            logLine(m_fileName + ": clip " + std::to_string(clip.number) + " refers to clip " +
                std::to_string(clip.referencedClip) + ", which has no texture");
            return nullptr;
        }
        // `clone` hands over ownership. The copy is a texture of its own, so flags set on it later
        // do not reach the source.
        std::unique_ptr<Texture> copy(other->clone());
        if (!copy)
            return nullptr;
        // Renamed before `addTexture`, which would otherwise index the copy under the name it was
        // cloned with.
        copy->name = clip.name;
        Texture* added = addTexture(std::move(copy));
        // Records which texture the copy came from, as the name alone does not tell.
        m_file->clipSources.emplace(added, other);
        return added;
    }
    case LWO2Clip::KIND_NONE:
        break;
    }
    return nullptr;
}

Texture* LWO2Binder::makeStill(const std::string& fileName)
{
    if (fileName.empty())
    {
        logLine(m_fileName + ": a still clip without a file name gives no texture");
        return nullptr;
    }
    const uint32_t flags = stillFlags(fileName);
    // Several clips, or several object files of one meta, that name the same image share one
    // texture.
    if (Texture* found = findTexture(fileName, flags))
        return found;
    auto texture = std::make_unique<ImageTexture>(m_engine, flags);
    texture->setFile(fileName.c_str(), m_source, true);
    texture->setFlags(flags);
    return addTexture(std::move(texture));
}

Texture* LWO2Binder::makeSequence(const LWO2ImageSequence& sequence, const LWO2Clip& clip)
{
    if (sequence.frameCount() == 0)
    {
        logLine(m_fileName + ": the image sequence " + sequence.prefix + " ends before it starts and gives no texture");
        return nullptr;
    }
    if (Texture* found = findTexture(sequence.prefix, TEXTURE_STAGED | TEXTURE_MIPMAPPED))
        return found;
    // Each frame is looked for and has a slot: a file of many long
    // sequences must not cost without bound.
    if (sequence.frameCount() > MAX_SEQUENCE_FRAMES - m_sequenceFrames)
    {
        logLine(m_fileName + ": the image sequence " + sequence.prefix +
            " has more frames than one object file may give and gives no texture");
        return nullptr;
    }
    // Charged only for sequences that are accepted, so the total never passes the limit and the
    // subtraction in the test above cannot wrap. With 1000000 frames taken, 48576 are left. A
    // sequence found by name returned earlier and costs nothing.
    m_sequenceFrames += sequence.frameCount();
    auto texture = std::make_unique<SequenceTexture>(m_engine);
    texture->name = sequence.prefix;
    // The range is set before the loop, which stores its frames by their distance from `start`.
    texture->setFrameRange(sequence.start, sequence.end);
    texture->frameOffset = sequence.offset;
    texture->digits = sequence.digits;
    texture->suffix = sequence.suffix;
    texture->frameRate = clip.frameRate.value_or(SEQUENCE_FRAME_RATE);
    for (uint32_t f = sequence.start; f <= sequence.end; ++f)
    {
        const std::string frameName = sequence.frameName(f);
        // A frame counts as present under its own name or with ".dds" added. A missing one leaves
        // its slot as it is instead of moving the others up: for frames 10 to 12 without 11, slots
        // 0 and 2 are filled.
        if (!m_source.exists(frameName.c_str()) && !m_source.exists((frameName + ".dds").c_str()))
            continue;
        auto frame = std::make_unique<ImageTexture>(m_engine, TEXTURE_STAGED);
        frame->setFile(frameName.c_str(), m_source, true);
        frame->setFlags(TEXTURE_STAGED);
        // The frames belong to the sequence and are not entered in the meta, so no clip finds them
        // by name.
        texture->frames[f - sequence.start] = std::move(frame);
    }
    return addTexture(std::move(texture));
}

Texture* LWO2Binder::makeVideo(const std::string& fileName)
{
    if (fileName.empty())
    {
        logLine(m_fileName + ": a video clip without a file name gives no texture");
        return nullptr;
    }
    if (Texture* found = findTexture(fileName, 0))
        return found;
    auto texture = std::make_unique<VideoTexture>(m_engine);
    // A video that cannot be opened is only reported. Its texture is still added, so the clip
    // keeps one, unlike a clip without a file name.
    if (!texture->open(fileName.c_str(), m_source))
        logLine(m_fileName + ": the video " + fileName + " was not found");
    return addTexture(std::move(texture));
}

void LWO2Binder::applyClipSettings(const LWO2Clip& clip, Texture& texture)
{
    texture.loopMode = clip.playbackMode(texture.loopMode);
    if (clip.frameRate)
        texture.frameRate = *clip.frameRate;
    auto filter = [&](ClipValue& target, const std::optional<LWO2Value>& source) {
        // A setting the clip does not give leaves the texture's value alone, which matters when
        // the texture was found rather than made. A setting that is given replaces the envelope
        // too, with null if it has none.
        if (!source)
            return;
        target.value = source->value;
        target.envelope = sharedEnvelope(source->envelope);
    };
    filter(texture.brightness, clip.brightness);
    filter(texture.contrast, clip.contrast);
    filter(texture.saturation, clip.saturation);
    filter(texture.hue, clip.hue);
    filter(texture.gamma, clip.gamma);
    if (clip.alphaMode)
        texture.alphaMode = *clip.alphaMode;
}

// Gives null both for "no envelope" and for a number the file does not define; the caller's plain
// value then stands alone. An envelope is converted at its first use and handed out again
// afterwards.
std::shared_ptr<Envelope> LWO2Binder::sharedEnvelope(uint32_t number)
{
    if (number == LWO2_NONE)
        return nullptr;
    const auto made = m_envelopes.find(number);
    if (made != m_envelopes.end())
        return made->second;
    const auto found = m_object->envelopes.find(number);
    if (found == m_object->envelopes.end())
        return nullptr;
    std::shared_ptr<Envelope> envelope = makeEnvelope(found->second);
    m_envelopes.emplace(number, envelope);
    return envelope;
}

std::unique_ptr<DynamicValue> LWO2Binder::envelope(uint32_t number)
{
    std::shared_ptr<Envelope> shared = sharedEnvelope(number);
    // Each parameter owns a small wrapper of its own, while the keys behind it are shared.
    return shared ? std::make_unique<SharedEnvelope>(std::move(shared)) : nullptr;
}

void LWO2Binder::setAnimated(AnimatedFloat& target, const LWO2Value& source)
{
    // Both parts are replaced, so an envelope set earlier does not survive a source without one.
    target.value = source.value;
    target.envelope = envelope(source.envelope);
}

Texture* LWO2Binder::clipTexture(uint32_t number) const
{
    const auto found = m_clips.find(number);
    // Null has three causes that callers need not tell apart: no clip named, an unknown number, or
    // a clip that gave no texture.
    return number == LWO2_NONE || found == m_clips.end() ? nullptr : found->second;
}

const std::vector<LWO2Binder::LayerMap>& LWO2Binder::layersWithMap(const std::string& mapName, bool color)
{
    // An empty result is remembered as well, so a name that no layer has costs one search of the
    // layers. `color` is part of the key because a color map and a UV map may bear the same name.
    // The entries point into the object and hold until `bind` clears the table.
    auto [entry, added] = m_mapLayers.try_emplace({mapName, color});
    if (added)
        for (const LWO2Layer& layer : m_object->layers)
            if (const LWO2VertexMap* map = color ? layer.findColorMap(mapName) : layer.findUVMap(mapName))
                entry->second.push_back({&layer, map});
    return entry->second;
}

bool LWO2Binder::takeMapSlots(const std::vector<LayerMap>& layers)
{
    // A list runs to the highest layer number that has the map.
    size_t slots = 0;
    // Maps on layers 0 and 9 cost 10 slots, not 2, because the lists built from them are indexed
    // by layer number.
    for (const LayerMap& entry : layers)
        slots = std::max(slots, size_t(entry.first->number) + 1);
    // An empty list needs 0 slots and never gets in here, so `front` below has an element to name.
    // The remainder is subtracted instead of adding up, which could overflow.
    if (slots > MAX_MAP_SLOTS - m_mapSlots)
    {
        logLine(m_fileName + ": its surfaces name more vertex maps by layer than one object file may; " +
            layers.front().second->name + " is left out");
        return false;
    }
    // Charged for each list built, even when the lists share the same converted maps.
    m_mapSlots += slots;
    return true;
}

CountedRef<PolyMesh::UVMap> LWO2Binder::uvMap(const LWO2Layer& layer, const LWO2VertexMap& map)
{
    // Keyed by the record's address, so blocks that name the same map share one object. `layer`
    // has to be the one that holds `map`, since its point count decides form and size of the
    // result.
    CountedRef<PolyMesh::UVMap>& made = m_uvMaps[&map];
    if (!made)
    {
        // A UV map's third coordinate is 0; a "max " map carries its own.
        const bool withW = map.type == lwoId("max ");
        made = makeMap<PolyMesh::UVMap>(layer, map, [withW](const float* in, float* out) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = withW ? in[2] : 0.0f;
        });
    }
    return made;
}

CountedRef<PolyMesh::VertexColorMap> LWO2Binder::colorMap(const LWO2Layer& layer, const LWO2VertexMap& map)
{
    CountedRef<PolyMesh::VertexColorMap>& made = m_colorMaps[&map];
    if (!made)
    {
        // RGB and "max " maps are opaque; so is an RGBA entry without alpha.
        const bool withAlpha = map.type == lwoId("RGBA") && map.width >= 4;
        // Without the width test an RGBA map of three floats would take its alpha from the zero
        // padding of `makeMap` and come out fully transparent.
        made = makeMap<PolyMesh::VertexColorMap>(layer, map, [withAlpha](const float* in, float* out) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = withAlpha ? in[3] : 1.0f;
        });
    }
    return made;
}

void LWO2Binder::bindSurface(const LWO2Surface& record, Surface& surface)
{
    surface.sourceName = record.source;
    for (int i = 0; i < 3; ++i)
        setAnimated(surface.color[i], {record.color.value[i], record.color.envelope[i]});
    setAnimated(surface.luminosity, record.luminosity);
    setAnimated(surface.diffuse, record.diffuse);
    setAnimated(surface.specularity, record.specularity);
    setAnimated(surface.glossiness, record.glossiness);
    setAnimated(surface.reflectivity, record.reflectivity);
    setAnimated(surface.transparency, record.transparency);
    setAnimated(surface.additiveTransparency, record.additiveTransparency);
    setAnimated(surface.refractiveIndex, record.refractiveIndex);
    setAnimated(surface.colorHighlights, record.colorHighlights);
    setAnimated(surface.bump, record.bump);
    // Transparency that is not 0 or that may change makes the surface
    // blended; so does a backdrop-only reflection (a planar mirror).
    if (surface.transparency.value != 0.0f || surface.transparency.envelope ||
        surface.additiveTransparency.value != 0.0f || surface.additiveTransparency.envelope ||
        record.reflectionOptions == 0)
        surface.blended = 1;
    // Sidedness and options go over as they are; the smoothing angle only if it exceeds the
    // threshold, otherwise the surface keeps the one it has.
    surface.setSidedness(record.sidedness);
    if (record.smoothingAngle > Surface::SMOOTHING_THRESHOLD)
        surface.setSmoothingAngle(record.smoothingAngle);
    surface.reflectionOptions = record.reflectionOptions;
    if (record.reflectionOptions == 3)
        makeReflectionCube(surface);
    if (Texture* image = clipTexture(record.reflectionImage))
    {
        surface.reflectionImage = image;
        // Added to the flags the texture already has, since other layers may use the same image.
        image->setFlags(image->flags | TEXTURE_COLOR);
    }
    setAnimated(surface.vertexColorIntensity, record.vertexColorIntensity);
    const uint32_t mapType = record.vertexColorMapType;
    if (mapType == lwoId("RGBA") || mapType == lwoId("RGB ") || mapType == lwoId("max "))
    {
        // Emptied before the slots are asked for: if they are refused, the surface has no color
        // maps rather than old ones. A map type other than these three leaves the list untouched.
        surface.vertexColorMaps.clear();
        const auto& layers = layersWithMap(record.vertexColorMapName, true);
        if (takeMapSlots(layers))
            for (const auto& [layer, map] : layers)
            {
                // The list is indexed by layer number, with empty references in the gaps: maps on
                // layers 0 and 3 give four entries, of which 1 and 2 are empty.
                if (surface.vertexColorMaps.size() <= size_t(layer->number))
                    surface.vertexColorMaps.resize(size_t(layer->number) + 1);
                surface.vertexColorMaps[size_t(layer->number)] = colorMap(*layer, *map);
            }
    }
    surface.backSurfaceIndex = record.backSurfaceIndex;
    // The blocks come after the surface's own values because `bindBlock` reads `surface.bump` and
    // may still set `blended`.
    for (const LWO2Block& block : record.blocks)
        bindBlock(block, surface);
}

void LWO2Binder::makeReflectionCube(Surface& surface)
{
    gfx::Device* device = m_engine ? m_engine->d3ddevice : nullptr;
    // Without a device the surface simply has no cube, and one that exists is kept.
    if (!device || surface.reflectionCubeTexture)
        return;
    // Null to begin with, so that the failure branch can tell what was made.
    gfx::CubeTexture* cube = nullptr;
    gfx::Surface* depth = nullptr;
    if (!gfx::succeeded(device->createCubeTexture(REFLECTION_CUBE_EDGE, 1, gfx::USAGE_RENDERTARGET,
                                                  gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT, &cube)) ||
        !gfx::succeeded(device->createDepthStencilSurface(REFLECTION_CUBE_EDGE, REFLECTION_CUBE_EDGE,
                                                          gfx::FMT_D24S8, 0, 0, true, &depth)))
    {
        // If the cube fails, the depth surface is not even asked for; if the depth surface fails,
        // the cube exists and has to be released here.
        if (cube)
            cube->release();
        logLine(surface.name + ": the reflection cube could not be made");
        return;
    }
    // The surface takes over both references. The three fields are set together, so it never holds
    // a cube without its depth surface.
    surface.reflectionCubeTexture = cube;
    surface.reflectionDepthSurface = depth;
    surface.reflectionCubeSize = REFLECTION_CUBE_EDGE;
}

void LWO2Binder::bindBlock(const LWO2Block& block, Surface& surface)
{
    auto layer = std::make_unique<TextureLayer>();
    layer->blockType = block.blockType;
    layer->channel = block.channel;
    layer->enabled = block.enabled;
    layer->negative = block.negative;
    layer->opacityType = block.opacityType;
    setAnimated(layer->opacity, block.opacity);
    layer->proceduralName = block.proceduralName;
    layer->gradientStart = block.gradientStart;
    layer->gradientEnd = block.gradientEnd;
    if (!block.gradientInputName.empty())
    {
        const int32_t input = TextureLayer::findGradientInput(block.gradientInputName);
        // An unknown input name leaves the layer's default input in place.
        if (input >= 0)
            layer->gradientInput = input;
    }
    layer->gradientKeys.reserve(block.gradientKeys.size());
    for (const LWO2GradientKey& k : block.gradientKeys)
        layer->gradientKeys.push_back({k.input, k.red, k.green, k.blue, k.alpha, k.interpolation});
    for (int i = 0; i < 3; ++i)
    {
        setAnimated(layer->center[i], {block.center.value[i], block.center.envelope[i]});
        setAnimated(layer->rotation[i], {block.rotation.value[i], block.rotation.envelope[i]});
        setAnimated(layer->size[i], {block.size.value[i], block.size.envelope[i]});
    }
    if (block.matrixValid)
    {
        // The record gives four rows of three values; the identity supplies the fourth column 0,
        // 0, 0, 1.
        layer->matrix = Matrix::identity();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                layer->matrix(r, c) = block.matrix[r][c];
        layer->matrixValid = true;
    }
    layer->axis = block.axis;
    layer->projection = block.projection;
    layer->wrapWidth = block.wrapWidth;
    layer->wrapHeight = block.wrapHeight;
    layer->antialias = block.antialias;
    layer->antialiasStrength = block.antialiasStrength;
    layer->pixelBlending = block.pixelBlending;
    setAnimated(layer->amplitude, block.amplitude);

    if (block.uvMapName)
    {
        const auto& layers = layersWithMap(*block.uvMapName, false);
        // When the slots are refused the layer is still built, only without UV maps.
        if (takeMapSlots(layers))
            for (const auto& [objectLayer, map] : layers)
            {
                if (layer->uvMaps.size() <= size_t(objectLayer->number))
                    layer->uvMaps.resize(size_t(objectLayer->number) + 1);
                layer->uvMaps[size_t(objectLayer->number)] = uvMap(*objectLayer, *map);
            }
    }

    // What the layer shows: the image of a clip, or a gradient or
    // procedural texture made for this layer alone, after the address
    // modes, which the procedural texture copies with the other settings.
    if (block.blockType == TextureLayer::BLOCK_IMAP)
        layer->texture = clipTexture(block.image);
    if (block.wrap)
    {
        // Needs the image found just above, because a texture with `TEXTURE_NON_POW2` forces
        // clamping; a layer without a texture counts as having no flags. A block without a wrap
        // record keeps the layer's own modes.
        wrapAddressModes(*block.wrap, block.projection, layer->texture ? layer->texture->flags : 0, addressCaps,
                         layer->addressU, layer->addressV);
        // The file's own numbers are kept beside the modes derived from them, which depend on the
        // device and do not lead back to them.
        layer->wrapModeWidth = block.wrap->width;
        layer->wrapModeHeight = block.wrap->height;
    }
    // Set only for a texture made for this block, as opposed to a clip's shared one; the end of
    // the method relies on the difference.
    Texture* own = nullptr;
    if (block.blockType == TextureLayer::BLOCK_GRAD && !block.gradientKeys.empty())
    {
        for (int c = 0; c < 4; ++c)
        {
            auto ramp = makeEnvelope(block.gradientEnvelope(c));
            // Inputs outside the keys hold the color of the nearest end key.
            ramp->preBehaviour = ramp->postBehaviour = Envelope::BEHAVIOUR_CONSTANT;
            layer->gradientColor[c].envelope = std::move(ramp);
        }
        // Made only after all four ramps are in place. The texture receives the layer's plain
        // address, which stays the same when ownership passes to the surface below.
        own = addTexture(std::make_unique<GradientTexture>(m_engine, layer.get()));
    }
    else if (block.blockType == TextureLayer::BLOCK_PROC &&
             (block.proceduralName == "Turbulence" || block.proceduralName == "Crumple" ||
              block.proceduralName == "Value"))
        own = addTexture(std::make_unique<ProceduralTexture>(m_engine, layer.get()));
    if (own)
        layer->texture = own;

    if (Texture* texture = layer->texture)
    {
        // Starts from the present flags because an image may serve several layers: each use adds
        // what it needs, and only `TEXTURE_STAGED` is ever taken away.
        uint32_t flags = texture->flags;
        if (block.channel == TextureLayer::CHANNEL_TRAN)
        {
            flags |= TEXTURE_ALPHA_ONLY;
            // A transparency texture makes the surface blended even where its plain transparency
            // is 0.
            surface.blended = 1;
        }
        else if (block.channel == TextureLayer::CHANNEL_BUMP)
        {
            // Taken once, at time 0: an amplitude of 2 and a surface bump of 0.5 give 1. Both
            // values have to be set by now, the amplitude above and the bump in `bindSurface`.
            texture->bumpScale = float(valueAt(layer->amplitude, 0.0) * valueAt(surface.bump, 0.0));
            flags = (flags | TEXTURE_HEIGHT_MAP) & ~uint32_t(TEXTURE_STAGED);
        }
        else
            flags |= TEXTURE_COLOR;
        // Independent of the channel, so a color layer with this opacity type carries both
        // `TEXTURE_COLOR` and `TEXTURE_HEIGHT_MAP`.
        if (block.opacityType == 6)
            flags = (flags | TEXTURE_HEIGHT_MAP) & ~uint32_t(TEXTURE_STAGED);
        texture->setFlags(flags);
    }

    // Moving the layer gives it away, so everything that reads it has to come before this line.
    if (!surface.addLayer(std::move(layer)) && own)
    {
        // The layer was not taken: the texture made for it goes with it.
        auto& textures = m_meta.textures;
        // The search cannot miss, since `addTexture` entered `own` in this list above. A clip's
        // texture is left alone because others may use it.
        textures.erase(std::find_if(textures.begin(), textures.end(),
                                    [own](const std::unique_ptr<Texture>& t) { return t.get() == own; }));
    }
}

void LWO2Binder::buildMeshes()
{
    const int32_t slots = m_object->layerSlotCount();
    // One slot per layer number, not per layer: numbers without a mesh stay null.
    m_file->layers.resize(size_t(std::max(slots, 0)));
    // Tags whose surface is drawn with blending.
    std::vector<bool> transparentTag(m_file->surfaces.size());
    // Read after all blocks are bound, since a block may have made its surface blended.
    for (size_t i = 0; i < transparentTag.size(); ++i)
        transparentTag[i] = m_file->surfaces[i] && m_file->surfaces[i]->blended;

    for (LWO2Layer& layer : m_object->layers)
    {
        if (layer.number < 0 || layer.number >= slots)
            continue;
        std::unique_ptr<Mesh> mesh;
        bool transparent = false;
        if (!layer.polygons.empty())
        {
            std::vector<MeshPolygon> polygons;
            reserveHugePages(polygons, layer.polygons.size());
            polygons.resize(layer.polygons.size());
            for (size_t i = 0; i < polygons.size(); ++i)
            {
                const LWO2Polygon& record = layer.polygons[i];
                MeshPolygon& polygon = polygons[i];
                const uint32_t* corners = layer.polygonIndices(record);
                // The corners are copied, which allows the layer's index list to be freed below.
                polygon.indices.assign(corners, corners + record.vertexCount);
                polygon.surfaceIndex = record.surface;
                polygon.polygonIndex = record.polygonIndex;
                // A surface number outside the tags is only kept from indexing the list; the
                // polygon itself stays. One polygon with a blended surface marks the whole mesh.
                if (record.surface >= 0 && size_t(record.surface) < transparentTag.size() &&
                    transparentTag[size_t(record.surface)])
                    transparent = true;
            }
            // The records are no longer needed: the mesh holds the points.
            std::vector<LWO2Polygon>().swap(layer.polygons);
            // Swapping with an empty vector gives the memory back, where `clear` would keep it.
            // Done before the mesh is built, to keep the peak low for large layers.
            std::vector<uint32_t>().swap(layer.indices);
            // The points are moved, not copied, so `layer.points` is of no use from here on.
            mesh = std::make_unique<PolyMesh>(m_engine, m_file.get(), std::move(polygons), std::move(layer.points));
        }
        else if (layer.partigonCount == 1)
            mesh = std::make_unique<PartigonMesh>(m_engine, m_file.get());
        // A layer without polygons whose `partigonCount` is not 1 has nothing to draw, and its
        // slot stays null.
        if (!mesh)
            continue;
        mesh->layerNumber = layer.number;
        // Numbered from 1 in the name: layer 0 called "Wheel" becomes the file name followed by
        // ":1 Wheel".
        mesh->name = m_fileName + ':' + std::to_string(layer.number + 1);
        if (!layer.name.empty())
            mesh->name += ' ' + layer.name;
        mesh->hasTransparency = transparent;
        // Stored under the layer's number, so a later layer with the same number replaces the
        // earlier mesh.
        m_file->layers[size_t(layer.number)] = std::move(mesh);
    }
}
