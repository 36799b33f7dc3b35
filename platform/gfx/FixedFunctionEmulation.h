#pragma once

#include "platform/gfx/Device.h"
#include "platform/gfx/FixedFunctionShader.h"

#include <string>
#include <unordered_map>

// The Direct3D 9 fixed-function pipeline as generated GLSL programs, the
// default drawing path of every device: world, view, projection and
// texture transforms; up to eight point, spot and directional lights with
// range, attenuation and cone, lit per vertex; material and colour
// sources; linear table fog; the texture-stage cascade; texture-coordinate
// generation; alpha test; user clip planes in world space; pretransformed
// (XYZRHW) vertices. Each distinct state that changes the code builds one
// program, kept for the device's life; every draw then only sets uniforms.
namespace gfx
{
class FixedFunctionEmulation : public FixedFunctionPipeline
{
public:
    ~FixedFunctionEmulation() override;
    Program* prepare(Device& device, const VertexDeclaration& declaration) override;

    // Programs built so far (one per distinct key).
    uint32_t programsBuilt() const { return m_programsBuilt; }

private:
    // A built program and the indices of its uniforms.
    struct Variant
    {
        Program* program = nullptr;
        int world = -1, worldView = -1, worldViewProj = -1, normalMatrix = -1;
        int viewport = -1, depthRange = -1, pointSize = -1, clipPlanes = -1, texMatrix = -1;
        int matDiffuse = -1, matAmbient = -1, matSpecular = -1, matEmissive = -1, matPower = -1;
        int globalAmbient = -1;
        int lightPos = -1, lightDir = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1;
        int lightAtten = -1, lightSpot = -1;
        int textureFactor = -1, stageConstant = -1, fogColor = -1, fog = -1;
        int textures[TEXTURE_STAGE_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1};
    };

    Variant* variantFor(const FixedFunctionKey& key);
    void setUniforms(Variant& v, const FixedFunctionKey& key, const DeviceState& s, const int lightSlots[]);

    std::unordered_map<std::string, Variant> m_variants;  // nodes stay put, so pointers to them hold
    std::string m_lastKey;  // the key of the previous draw and its variant, which most draws repeat
    Variant* m_lastVariant = nullptr;
    uint32_t m_programsBuilt = 0;
};
}
