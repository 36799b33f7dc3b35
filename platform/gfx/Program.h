#pragma once

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Object.h"

#include <string>
#include <vector>

// A linked GL program, the device's binding point for every drawing path
// (the fixed-function emulation and the effect files alike). Uniforms and
// samplers are reflected at link time; values set here are kept and
// uploaded when the device draws with the program, so callers may set them
// at any time. Samplers get the texture unit of their declaration order, or
// the unit a caller assigns with `setSamplerUnit`.
namespace gfx
{
class Program : public Object
{
public:
    struct Uniform
    {
        std::string name;     // without "[0]" for arrays
        uint32_t glType;      // GLenum of the type
        int count;            // array length, 1 for a single value
        int location;
        bool sampler;
    };

    const std::vector<Uniform>& uniforms() const { return m_uniforms; }
    // Index of a uniform in `uniforms()` by name, or -1 when the program does
    // not use it (a name no shader uses is not an error).
    int find(const std::string& name) const;

    // Values by index; a call with an index of -1 does nothing. Floats fill
    // vectors and matrices (matrices as 16 floats, uploaded unchanged so a
    // row-vector matrix multiplies as `m * v` in GLSL).
    void setFloats(int index, const float* values, int floatCount);
    void setInts(int index, const int* values, int intCount);
    void setSamplerUnit(int index, int unit);
    int samplerUnit(int index) const;

    uint32_t glName() const { return m_name; }
    // Uploads the values changed since the last draw (the program must be in use).
    void uploadChanged();

    // Compiles and links. The sources are GLSL bodies: the layer puts its
    // prelude before each (version line, attribute names, and in the vertex
    // shader `glimPosition(vec4)`, which maps a Direct3D clip position to
    // GL's; the fragment shader gets `glimAlphaTest(float)`, which applies
    // the alpha-test render states and should run before the colour is
    // written). The fragment output is `outColor`. A program that writes
    // `gl_ClipDistance` from a uniform `vec4 glimClipPlanes[6]` gets the
    // device's clip planes there (in clip space, as Direct3D applies them
    // while a program is bound) and the enabled planes switched on. Null
    // with `log` filled on failure.
    static Program* create(const std::string& vertexSource, const std::string& fragmentSource, std::string* log);

    // The prelude put before vertex and fragment shader bodies.
    static const char* vertexPrelude();
    static const char* fragmentPrelude();

private:
    Program() = default;
    ~Program() override;
    // The location member of a uniform that the layer itself sets for
    // every draw (the preludes' and the effect compiler's), or null.
    int* layerUniform(const std::string& name);

    struct Value
    {
        std::vector<float> floats;
        std::vector<int> ints;
        bool changed = false;
    };

    uint32_t m_name = 0;
    std::vector<Uniform> m_uniforms;
    std::vector<Value> m_values;
    int m_halfPixel = -1;  // locations of the prelude's uniforms, set by the device
    int m_alphaFunc = -1;
    int m_alphaRef = -1;
    int m_fogMode = -1;  // the table fog of effect programs (EffectCompiler)
    int m_fogColor = -1;
    int m_fogRange = -1;
    int m_clipPlanes = -1;  // index of "glimClipPlanes" when the program writes user clip distances
    friend class Device;
};
}
