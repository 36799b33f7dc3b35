#pragma once

#include "animation/DynamicValue.h"
#include "lightwave/LWO2Object.h"
#include "render/meshes/PolyMesh.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class Engine;
class Envelope;
class File;
class LWObjectFile;
class Meta;
class Surface;
class Texture;
class TextureLayer;

// Texture addressing a device offers, as bits: mirroring, clamping, a
// border colour, and U and V addressed independently.
enum : uint32_t
{
    ADDRESS_CAPS_MIRROR = 0x2,
    ADDRESS_CAPS_CLAMP = 0x4,
    ADDRESS_CAPS_BORDER = 0x8,
    ADDRESS_CAPS_INDEPENDENT_UV = 0x10,
    // What the GL devices of the graphics layer all offer.
    ADDRESS_CAPS_ALL = 0x1E,
};

// The texture address modes (1 wrap, 2 mirror, 3 clamp, 4 border) of a
// block's WRAP on a device with `caps`: reset takes the border (or clamp),
// repeat wraps, mirror mirrors and edge clamps, each as far as the device
// can; without independent addressing U takes V's mode. Cylindrical
// projection wraps U, spherical projection wraps both, and a texture that
// keeps its size (flag 0x40) clamps both.
void wrapAddressModes(const LWO2Wrap& wrap, int32_t projection, uint32_t textureFlags, uint32_t caps,
                      int32_t& addressU, int32_t& addressV);

// Binds the plain records of one object file into the program's objects:
// the tags become surfaces of the meta (found by "<file>@<tag>", created
// when missing), the clips textures of the meta, the first SURF of each
// surface fills it with its texture layers, and every layer with polygons
// a `PolyMesh` of the object file. Surfaces already filled by an earlier
// file keep their settings. Each use of an envelope gets a holder of its
// own, and the holders of one envelope share its keys: nothing is freed
// twice, and envelopes that nothing names are never made.
class LWO2Binder
{
public:
    LWO2Binder(Meta& meta, File& source);

    // The object file of `object`, named `fileName`; its meshes own the
    // points of the records' layers, which are moved out.
    std::unique_ptr<LWObjectFile> bind(LWO2Object& object, const std::string& fileName);

    // The device addressing the WRAP of a block is mapped with.
    uint32_t addressCaps = ADDRESS_CAPS_ALL;

private:
    void bindTags();
    void bindClips();
    Texture* makeClipTexture(const LWO2Clip& clip);
    Texture* makeStill(const std::string& fileName);
    Texture* makeSequence(const LWO2ImageSequence& sequence, const LWO2Clip& clip);
    Texture* makeVideo(const std::string& fileName);
    void applyClipSettings(const LWO2Clip& clip, Texture& texture);
    void bindSurface(const LWO2Surface& record, Surface& surface);
    // Makes the cube a surface with reflection option 3 reflects, on the
    // engine's current device, when it has none yet.
    void makeReflectionCube(Surface& surface);
    void bindBlock(const LWO2Block& block, Surface& surface);
    void buildMeshes();

    // The envelope of a number, made on its first use; null when the file
    // defines none of that number.
    std::shared_ptr<Envelope> sharedEnvelope(uint32_t number);
    // A use of the envelope of a number: its own holder of the shared keys.
    std::unique_ptr<DynamicValue> envelope(uint32_t number);
    void setAnimated(AnimatedFloat& target, const LWO2Value& source);
    Texture* clipTexture(uint32_t number) const;
    Texture* addTexture(std::unique_ptr<Texture> texture);
    // The layers that have a UV map (or a colour map) of the name, each
    // with the first such map, in layer order; found once per name.
    using LayerMap = std::pair<const LWO2Layer*, const LWO2VertexMap*>;
    const std::vector<LayerMap>& layersWithMap(const std::string& mapName, bool color);
    // Counts the per-layer list that `layers` fill against the budget of
    // one object file; false, with a log line, when it would exceed it.
    bool takeMapSlots(const std::vector<LayerMap>& layers);
    // The meta's texture of the name, with the meta's rule for the flags.
    Texture* findTexture(const std::string& name, uint32_t flags);
    // The map objects of a record's map, made once per record.
    CountedRef<PolyMesh::UVMap> uvMap(const LWO2Layer& layer, const LWO2VertexMap& map);
    CountedRef<PolyMesh::VertexColorMap> colorMap(const LWO2Layer& layer, const LWO2VertexMap& map);

    Meta& m_meta;
    Engine* m_engine;
    File& m_source;
    LWO2Object* m_object = nullptr;
    std::string m_fileName;
    std::unique_ptr<LWObjectFile> m_file;
    std::map<uint32_t, Texture*> m_clips;
    std::map<uint32_t, std::shared_ptr<Envelope>> m_envelopes;
    // Indices of the meta's surfaces and textures by name for this load.
    std::unordered_map<std::string, Surface*> m_surfaces;
    std::unordered_map<std::string, Texture*> m_textures;
    std::map<std::pair<std::string, bool>, std::vector<LayerMap>> m_mapLayers;
    uint32_t m_sequenceFrames = 0;
    size_t m_mapSlots = 0;
    std::map<const LWO2VertexMap*, CountedRef<PolyMesh::UVMap>> m_uvMaps;
    std::map<const LWO2VertexMap*, CountedRef<PolyMesh::VertexColorMap>> m_colorMaps;
};
