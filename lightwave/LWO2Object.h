#pragma once

#include "foundation/Vector.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The content of one LWO2 object file as plain records: layers with their
// points, polygons and vertex maps, the tag table, the surfaces with their
// texture blocks, the clips and the envelopes. Nothing here refers to the
// render engine or the scene: envelopes and clips are referred to by their
// numbers, vertex maps by their names, surfaces by their tag indices. IDs
// (block types, channels, map types) are `lwoId` values, which equal the
// render engine's four-character codes. Where a record stands for a
// surface or a texture layer its fields start with the defaults of a new
// `Surface` or `TextureLayer`, so every field can be copied as it is.

// An envelope or clip number that no sub-chunk gave. Real numbers are VX
// indices, below 2^24.
constexpr uint32_t LWO2_NONE = 0xFFFFFFFF;

// A float with the number of the envelope that animates it, LWO2_NONE when
// none was named. The number is looked up in `LWO2Object::envelopes`; a
// number that no ENVL defined animates nothing.
struct LWO2Value
{
    float value = 0.0f;
    uint32_t envelope = LWO2_NONE;
};

// Three floats, each with its own envelope number.
struct LWO2Vector
{
    float value[3] = {0.0f, 0.0f, 0.0f};
    uint32_t envelope[3] = {LWO2_NONE, LWO2_NONE, LWO2_NONE};
};

// One FACE polygon of a layer.
struct LWO2Polygon
{
    // First corner in `LWO2Layer::indices`; the corners follow it.
    uint32_t firstIndex = 0;
    // Number of corners: the low 10 bits of the file's count.
    uint16_t vertexCount = 0;
    // The high 6 bits of the file's count, shifted down.
    uint16_t flags = 0;
    // Tag index of the polygon's surface (PTAG SURF); 0 until one is given.
    int32_t surface = 0;
    // Tag index of the polygon's part name (PTAG PART); −1 when none.
    int32_t part = -1;
    // Position among the layer's FACE polygons as loaded, before polygons
    // naming missing points were left out: the polygon index of PTAG and
    // VMAD chunks and the key of per-polygon vertex-map values.
    int32_t polygonIndex = 0;
};

// A vertex map of a layer (VMAP, with the per-polygon values of VMAD).
// Values are sparse: only the points and polygon corners the file lists.
// Each entry stores `width` floats; the file's entries hold `dimension`.
struct LWO2VertexMap
{
    // The kinds the loader keeps take at most four floats per entry.
    static constexpr uint32_t MAX_WIDTH = 4;

    // TXUV, "max " (UV map and colour map of one name), "RGB ", "RGBA" or MORF.
    uint32_t type = 0;
    // Floats per entry in the file.
    uint32_t dimension = 0;
    // Floats stored per entry: the first min(dimension, 4); missing ones
    // are 0.
    uint32_t width = 0;
    std::string name;

    // Per point (VMAP), in file order: layer point indices and their
    // values. A point listed twice takes the later value.
    std::vector<uint32_t> points;
    std::vector<float> values;
    // Per polygon corner (VMAD), in file order: the polygon (its
    // `polygonIndex`), the layer point index and the value.
    std::vector<uint32_t> polygonPolygons;
    std::vector<uint32_t> polygonPoints;
    std::vector<float> polygonValues;

    size_t pointCount() const { return points.size(); }
    const float* value(size_t entry) const { return values.data() + entry * width; }
    size_t polygonEntryCount() const { return polygonPoints.size(); }
    const float* polygonValue(size_t entry) const { return polygonValues.data() + entry * width; }

    bool isUVMap() const;
    bool isColorMap() const;
};

// One layer (LAYR) with everything that came after it up to the next LAYR.
struct LWO2Layer
{
    int32_t number = 0;
    uint16_t flags = 0;
    Vector3 pivot = {0.0f, 0.0f, 0.0f};
    std::string name;
    // Number of the parent layer; −1 when the LAYR chunk names none.
    int32_t parent = -1;

    // Points of all PNTS chunks, appended in file order.
    std::vector<Vector3> points;
    // FACE polygons whose corners all name existing points, in file order.
    std::vector<LWO2Polygon> polygons;
    // Point indices of every polygon's corners.
    std::vector<uint32_t> indices;

    // Polygons of all POLS chunks by kind. FACE polygons are counted as
    // loaded, before any was left out; lines are FACE polygons of 2
    // corners, point polygons those of 1; patches are PTCH and SUBD.
    int32_t faceCount = 0;
    int32_t lineCount = 0;
    int32_t pointPolygonCount = 0;
    int32_t metaballCount = 0;
    int32_t patchCount = 0;
    int32_t partigonCount = 0;

    // Vertex maps in file order (a VMAD without a map of its name adds an
    // empty one).
    std::vector<LWO2VertexMap> vertexMaps;

    // The first map of the kind with exactly that name; null when none.
    const LWO2VertexMap* findUVMap(const std::string& mapName) const;
    const LWO2VertexMap* findColorMap(const std::string& mapName) const;
    const uint32_t* polygonIndices(const LWO2Polygon& polygon) const { return indices.data() + polygon.firstIndex; }
};

// One key of a gradient block (FKEY), with its interpolation (IKEY).
struct LWO2GradientKey
{
    float input = 0.0f;
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 0.0f;
    // 0 linear, 1 TCB, 2 stepped; 1 until an IKEY sets it.
    int32_t interpolation = 1;
};

// The address modes of a WRAP sub-chunk as the file gives them: 0 reset,
// 1 repeat, 2 mirror, 3 edge.
struct LWO2Wrap
{
    uint16_t width = 1;
    uint16_t height = 1;
};

struct LWO2Envelope;

// One texture block (BLOK) of a surface. The fields of a `TextureLayer`
// carry its names and its defaults.
struct LWO2Block
{
    // The header ID: IMAP, PROC or GRAD; −1 for a block without one of
    // them (a shader block, say), which shows nothing.
    int32_t blockType = -1;
    // The header's ordinal string; blocks are sorted by it, byte-wise.
    std::string ordinal;
    int32_t channel = -1;
    bool enabled = true;
    bool negative = false;
    int32_t opacityType = 0;
    LWO2Value opacity = {1.0f, LWO2_NONE};
    // Clip number of the image (IMAG); LWO2_NONE when none.
    uint32_t image = LWO2_NONE;
    // The procedural's name (FUNC) of a PROC block.
    std::string proceduralName;

    std::vector<LWO2GradientKey> gradientKeys;
    float gradientStart = 0.0f;
    float gradientEnd = 0.0f;
    // The gradient's input parameter by name (PNAM); empty when none.
    std::string gradientInputName;

    // Envelopes of a vector are named per component; a single number e in
    // the file names e, e + 1 and e + 2.
    LWO2Vector center;
    LWO2Vector rotation;
    LWO2Vector size = {{1.0f, 1.0f, 1.0f}, {LWO2_NONE, LWO2_NONE, LWO2_NONE}};
    // An explicit layer matrix ("m4x3"): four rows of three floats.
    bool matrixValid = false;
    float matrix[4][3] = {};

    int32_t axis = 0;
    int32_t projection = -1;
    // WRAP as given; the address modes depend on the device.
    std::optional<LWO2Wrap> wrap;
    float wrapWidth = 1.0f;
    float wrapHeight = 1.0f;
    // Name of the UV map of the block (VMAP), looked up in every layer;
    // absent when the block names none (an empty name is a name).
    std::optional<std::string> uvMapName;
    bool antialias = false;
    float antialiasStrength = 1.0f;
    bool pixelBlending = true;
    LWO2Value amplitude;

    // The envelope of gradient channel 0 to 3 (red, green, blue, alpha):
    // one key per gradient key at time = input with value = that
    // component, shaped by the key's interpolation (0 linear, 2 stepped,
    // otherwise TCB 0/0/0), pre- and post-behaviour 1.
    LWO2Envelope gradientEnvelope(int channel) const;
};

// One surface (SURF). The fields of a `Surface` carry its names and its
// defaults.
struct LWO2Surface
{
    std::string name;
    std::string source;
    // A COLR envelope number e animates red, green and blue with e, e + 1
    // and e + 2; e = 0 animates nothing.
    LWO2Vector color = {{200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f}, {LWO2_NONE, LWO2_NONE, LWO2_NONE}};
    LWO2Value luminosity;
    LWO2Value diffuse = {1.0f, LWO2_NONE};
    LWO2Value specularity;
    LWO2Value glossiness = {0.4f, LWO2_NONE};
    LWO2Value reflectivity;
    LWO2Value transparency;
    LWO2Value additiveTransparency;
    LWO2Value refractiveIndex;
    LWO2Value colorHighlights;
    LWO2Value bump = {1.0f, LWO2_NONE};
    // SIDE as given: both sides when its two low bits are set.
    uint16_t sidedness = 1;
    // SMAN in radians: smoothing above two degrees.
    float smoothingAngle = 0.0f;
    uint16_t reflectionOptions = 1;
    // Clip number of the reflection image (RIMG); LWO2_NONE when none.
    uint32_t reflectionImage = LWO2_NONE;
    // VCOL: intensity, map type and map name (looked up in every layer).
    LWO2Value vertexColorIntensity;
    uint32_t vertexColorMapType = 0;
    std::string vertexColorMapName;
    // Tag index of the back surface ("back"), −1 when none. Its name is
    // `LWO2Object::tags` at that index.
    int32_t backSurfaceIndex = -1;
    // Texture blocks sorted stably by ordinal.
    std::vector<LWO2Block> blocks;
};

// An image sequence (ISEQ).
struct LWO2ImageSequence
{
    uint8_t digits = 0;
    uint8_t flags = 0;
    uint16_t offset = 0;
    uint16_t start = 0;
    uint16_t end = 0;
    std::string prefix;
    std::string suffix;

    // end − start + 1 frames; none when the end lies before the start.
    uint32_t frameCount() const { return end < start ? 0 : uint32_t(end - start) + 1; }
    // The file name of frame number `frame`: prefix, the number with
    // `digits` digits (zeros in front) and suffix; a drive letter and colon
    // not followed by a separator get a "/".
    std::string frameName(uint32_t frame) const;
};

// One clip (CLIP): a still image, an image sequence, a video or a
// reference to another clip, with the settings of its texture.
struct LWO2Clip
{
    enum Kind : uint8_t
    {
        KIND_NONE,
        KIND_STILL,
        KIND_SEQUENCE,
        KIND_VIDEO,
        KIND_REFERENCE,
    };

    uint32_t number = 0;
    // The last of STIL, ISEQ, ANIM and XREF in the chunk decides.
    Kind kind = KIND_NONE;
    // The file of a still image or a video, with "/" inserted after a
    // drive letter's colon that lacks one; the name given to a reference.
    std::string name;
    // The file of a still image or a video as the chunk gives it.
    std::string givenName;
    // The server of a video.
    std::string server;
    LWO2ImageSequence sequence;
    // The clip a reference copies.
    uint32_t referencedClip = 0;

    // Settings for the texture; absent when the chunk does not give them.
    std::optional<uint32_t> flag;
    std::optional<float> frameRate;
    std::optional<LWO2Value> brightness, contrast, saturation, hue, gamma;
    std::optional<uint16_t> alphaMode;

    // The playback mode FLAG gives a texture whose mode is `current`:
    // 1, 2, 4 or 256 for bits 0, 1, 2 or 8, the highest set bit winning;
    // `current` when none of them is set.
    uint32_t playbackMode(uint32_t current) const;
};

// One key of an envelope, with the fields of the animation's envelope key
// in the same order. The shape governs the interval that ends at the key:
// 0 TCB, 1 Hermite, 2 Bezier, 3 linear, 4 stepped, 5 2-D Bezier.
struct LWO2EnvelopeKey
{
    float value = 0.0f;
    float time = 0.0f;
    int32_t shape = 0;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    float param[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// One envelope (ENVL).
struct LWO2Envelope
{
    uint32_t index = 0;
    uint16_t type = 0;
    std::string name;
    int32_t preBehaviour = 1;
    int32_t postBehaviour = 1;
    // In file order.
    std::vector<LWO2EnvelopeKey> keys;
};

struct LWO2Object
{
    // The name the file was read under.
    std::string fileName;
    // In file order, one per layer number: a later LAYR of a number
    // replaces the earlier layer.
    std::vector<LWO2Layer> layers;
    // Surface names by tag index: the TAGS chunks, then one entry per
    // "back" sub-chunk. A file with polygons but no tags has the one tag
    // "Default".
    std::vector<std::string> tags;
    // Surfaces in file order, one per tag name: a SURF whose name is no
    // tag read so far, or whose name was already defined, is left out.
    std::vector<LWO2Surface> surfaces;
    // In file order (a reference names a clip before it); a later clip of
    // a number replaces the earlier one.
    std::vector<LWO2Clip> clips;
    // By number; a later ENVL of a number replaces the earlier one.
    std::map<uint32_t, LWO2Envelope> envelopes;
    // The file was damaged (a chunk ran past its end, polygons named points
    // it lacks): this is what could be read of it.
    bool damaged = false;

    // Highest layer number + 1; 0 without layers.
    int32_t layerSlotCount() const;
    const LWO2Layer* findLayer(int32_t number) const;
};
