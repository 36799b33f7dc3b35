#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class EffectParameters;

namespace gfx
{
class Device;
class Program;
}

// One compiled switch combination of an effect file: the linked program of
// its vertex and pixel entries, where each per-draw parameter goes in it,
// and what each of its samplers reads.
//
// Direct3D kept a vertex and a pixel shader, each with its constant table,
// on every device of the renderer. Here both stages are one GL program,
// and every head draws through the one GL context, so the one program
// (and its uniform values) serves all devices: binding it on a head is
// setting it on that head's device.
class ShaderVariant
{
public:
    // What the sampler of a texture unit reads, decided by its name.
    struct SamplerBinding
    {
        // The last five characters as a channel tag and a digit d: layer
        // d + 1 of that channel. 0 when the name is shorter.
        int32_t channel = 0;
        int32_t layer = 0;
        bool reflectionImage = false;  // "…ZIMG0"
        bool reflectionCube = false;   // "…CUBE0"
        // "…ZMAPj" and "…SPOTj": the shadow j; −1 for other names.
        int32_t shadowDepth = -1;
        int32_t spotPattern = -1;
    };

    // Takes over the program's reference; `parameters` gives the names to
    // look up.
    ShaderVariant(gfx::Program* program, const EffectParameters& parameters);
    ~ShaderVariant();
    ShaderVariant(const ShaderVariant&) = delete;
    ShaderVariant& operator=(const ShaderVariant&) = delete;

    // Draws with this variant on `device` from now on.
    void set(gfx::Device& device) const;
    // Hands every parameter the program uses its current value. Uniforms
    // that no parameter names keep what the effect file declares.
    void setParameters(const EffectParameters& parameters) const;

    gfx::Program* program() const { return m_program; }
    // By texture unit: the sampler that reads the texture of that unit.
    const std::vector<std::string>& samplerNames() const { return m_samplerNames; }
    const std::vector<SamplerBinding>& samplerBindings() const { return m_bindings; }

    static SamplerBinding bindingFor(const std::string& samplerName);

private:
    gfx::Program* m_program;
    // (index in the parameter list, index of the program's uniform).
    std::vector<std::pair<int32_t, int32_t>> m_uploads;
    std::vector<std::string> m_samplerNames;
    std::vector<SamplerBinding> m_bindings;
};
