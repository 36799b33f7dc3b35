#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <string>

namespace gfx
{
struct DeviceState;
class VertexDeclaration;

// Everything of the fixed-function state that changes the code of the
// emulating program, packed into bytes so that it can key a cache. Values
// that only change uniforms (matrices, colours, light positions, fog
// distances) are not part of it. Unused fields stay zero, so states that
// draw alike share one key.
struct FixedFunctionKey
{
    static constexpr int MAX_LIGHTS = 8;

    enum ColorSource : uint8_t
    {
        FROM_MATERIAL = 0,
        FROM_COLOR0 = 1,  // the vertex's diffuse colour
        FROM_COLOR1 = 2,  // the vertex's specular colour
    };
    enum Fog : uint8_t
    {
        FOG_NONE = 0,
        FOG_EYE_DEPTH = 1,     // linear, on the distance along the view axis
        FOG_DEVICE_DEPTH = 2,  // linear, on the depth-buffer z (projections that are not perspective)
    };
    enum SamplerKind : uint8_t
    {
        SAMPLER_NONE = 0,
        SAMPLER_2D = 1,
        SAMPLER_CUBE = 2,
        SAMPLER_VOLUME = 3,
    };

    struct Stage
    {
        uint8_t colorOp, colorArg0, colorArg1, colorArg2;
        uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
        uint8_t resultTemp;   // 1 when the result goes to the temporary register
        uint8_t sampler;      // SamplerKind, SAMPLER_NONE when the stage reads no texture
        uint8_t coordSet;     // texture-coordinate set for TCI_PASSTHRU
        uint8_t coordGen;     // TSS_TCI_* >> 16
        uint8_t coordSize;    // components of that set in the vertex, 0 when absent
        uint8_t transform;    // TTFF_COUNT1..4, 0 without a texture transform
        uint8_t projected;    // divide by the last transformed component
        uint8_t pad;
    };

    uint8_t pretransformed;
    uint8_t hasNormal, hasColor0, hasColor1;
    uint8_t lighting, localViewer, normalizeNormals;
    uint8_t specularLighting;  // compute the lights' specular terms
    uint8_t specularAdd;       // add the specular colour after the stages
    uint8_t diffuseSource, ambientSource, specularSource, emissiveSource;
    uint8_t lightCount;
    uint8_t lightTypes[MAX_LIGHTS];  // LIGHT_POINT, LIGHT_SPOT, LIGHT_DIRECTIONAL
    uint8_t fog;
    uint8_t stageCount;  // stages before the first disabled one
    uint8_t pad[2];
    Stage stages[TEXTURE_STAGE_COUNT];

    // The key of a draw with `declaration` under `state`; `lightSlots`
    // receives the device's light index of each key light.
    static FixedFunctionKey fromState(const DeviceState& state, const VertexDeclaration& declaration,
                                      int lightSlots[MAX_LIGHTS]);
    std::string bytes() const;
};

// GLSL bodies (for `Program::create`) of the program that draws like the
// Direct3D 9 fixed-function pipeline in the state of `key`.
std::string fixedFunctionVertexSource(const FixedFunctionKey& key);
std::string fixedFunctionFragmentSource(const FixedFunctionKey& key);
}
