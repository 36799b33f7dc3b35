#pragma once

#include "animation/DynamicValue.h"
#include "foundation/Matrix.h"
#include "render/meshes/PolyMesh.h"

#include <cstdint>
#include <string>
#include <vector>

class Texture;

// A LightWave four-character tag as a 32-bit integer with the first
// character in the low byte, on any host.
constexpr int32_t fourCharCode(const char (&tag)[5])
{
    return int32_t(uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16 |
                   uint32_t(uint8_t(tag[3])) << 24);
}

// One key of a gradient layer.
struct GradientKey
{
    float input = 0.0f;
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 0.0f;
    // Interpolation code of the key (IKEY).
    int32_t interpolation = 0;
};

// One texture block of a surface: what it shows (an image, a procedural
// pattern or a gradient), on which channel, and how its texture
// coordinates are projected.
class TextureLayer
{
public:
    enum BlockType : int32_t
    {
        BLOCK_IMAP = fourCharCode("IMAP"),
        BLOCK_PROC = fourCharCode("PROC"),
        BLOCK_GRAD = fourCharCode("GRAD"),
        BLOCK_SHDR = fourCharCode("SHDR"),
    };
    enum Channel : int32_t
    {
        CHANNEL_COLR = fourCharCode("COLR"),
        CHANNEL_DIFF = fourCharCode("DIFF"),
        CHANNEL_LUMI = fourCharCode("LUMI"),
        CHANNEL_SPEC = fourCharCode("SPEC"),
        CHANNEL_GLOS = fourCharCode("GLOS"),
        CHANNEL_REFL = fourCharCode("REFL"),
        CHANNEL_TRAN = fourCharCode("TRAN"),
        CHANNEL_RIND = fourCharCode("RIND"),
        CHANNEL_TRNL = fourCharCode("TRNL"),
        CHANNEL_BUMP = fourCharCode("BUMP"),
    };
    enum Projection : int32_t
    {
        PROJECTION_PLANAR = 0,
        PROJECTION_CYLINDRICAL = 1,
        PROJECTION_SPHERICAL = 2,
        PROJECTION_CUBIC = 3,
        PROJECTION_FRONT = 4,
        PROJECTION_UV = 5,
        PROJECTION_SOLID = 0x3364,
        PROJECTION_MATRIX = 0x6D78,
    };
    enum Axis : int32_t
    {
        AXIS_X = 0,
        AXIS_Y = 1,
        AXIS_Z = 2,
    };

    TextureLayer();
    TextureLayer(const TextureLayer&) = delete;
    TextureLayer& operator=(const TextureLayer&) = delete;

    // True when any of the centre, rotation and size values has an
    // envelope: the layer matrix then changes with time.
    bool isTransformAnimated() const;
    // The layer matrix at time t: translate(−centre) × rotation ×
    // scale(1 / size) × translate(0.5, 0.5, 0.5). Envelopes are evaluated
    // and their values stored. A size of 0 leaves its axis unscaled.
    Matrix computeTransform(double t);
    // The cached layer matrix, built on first use: for cylindrical and
    // spherical projection translate(−centre) × rotation, for every other
    // projection `computeTransform` at time 0. A matrix given by the object
    // file has `matrixValid` set and is used as it is.
    const Matrix& getMatrix();

    // Index of a gradient input parameter by its exact name; −1 when the
    // name is not one of them.
    static int32_t findGradientInput(const std::string& name);

    int32_t blockType = -1;
    int32_t channel = -1;
    int32_t opacityType = 0;
    AnimatedFloat opacity = 1.0f;
    bool enabled = true;
    // The pattern of a procedural block, by name.
    std::string proceduralName;
    bool negative = false;
    // Not owned: the meta owns textures.
    Texture* texture = nullptr;
    AnimatedFloat gradientColor[4];
    std::vector<GradientKey> gradientKeys;
    float gradientStart = 0.0f;
    float gradientEnd = 0.0f;
    int32_t gradientInput = -1;
    AnimatedFloat center[3];
    // Heading, pitch and bank, radians.
    AnimatedFloat rotation[3];
    AnimatedFloat size[3] = {1.0f, 1.0f, 1.0f};
    // Repeats around the axis (cylindrical and spherical) and along the
    // latitude (spherical).
    float wrapWidth = 1.0f;
    float wrapHeight = 1.0f;
    int32_t axis = AXIS_X;
    int32_t projection = -1;
    // Texture address modes: 1 wrap, 2 mirror, 3 clamp, 4 border.
    int32_t addressU = 1;
    int32_t addressV = 1;
    // The object file's wrap modes the address modes were made from (0
    // reset, 1 repeat, 2 mirror, 3 edge; other values as given); −1 where
    // the file gave none.
    int32_t wrapModeWidth = -1;
    int32_t wrapModeHeight = -1;
    float antialiasStrength = 1.0f;
    bool antialias = false;
    bool pixelBlending = true;
    AnimatedFloat amplitude;
    bool matrixValid = false;
    Matrix matrix;
    // By object layer number; an entry is empty where that layer has no map
    // of the block's name.
    std::vector<CountedRef<PolyMesh::UVMap>> uvMaps;

private:
    // translate(−centre) × rotation from the stored values.
    Matrix rotationAndCenter() const;
};
