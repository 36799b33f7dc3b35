#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Compiles entries of an effect file into programs.
//
// Effect files are GLSL 3.30 bodies; one file holds the vertex and the
// pixel entries of an effect and everything they share:
// - `#include "name"` takes in another file through the caller's resolver
//   (before the GLSL preprocessor runs, so also inside an `#if`).
// - The compiler defines VERTEX_SHADER or PIXEL_SHADER for the stage it
//   compiles; code of one stage only (vertex inputs, `discard`,
//   derivatives) sits under those.
// - `VARYING vec2 uv;` declares what the vertex stage hands on: `out` in
//   the vertex stage, `in` in the pixel stage.
// - Vertex inputs take the layer's names (`inPosition`, `inNormal`,
//   `inTexCoord0` …, see VertexDeclaration.h).
// - A vertex entry is `vec4 name()` returning the Direct3D clip-space
//   position; the generated `main` writes the user clip distances from it
//   (clip space, as Direct3D clips while a shader is bound) and the position.
// - A pixel entry is `vec4 name()` returning the colour; `main` applies the
//   alpha test and the linear table fog of the render states, as Direct3D
//   applies them after a pixel shader, and writes it.
// - Switches are not declared in the file: their values come before it as
//   constants (`const int numTexCOLR = 2;`, arrays as
//   `const int metaTexCOLRBlendop[4] = int[4](0, 0, 0, 0);`), so the GLSL
//   compiler folds them. A switch the file does not use changes nothing.
// - Per-draw parameters are uniforms and samplers are sampler uniforms,
//   both reached by name (`ConstantTable`, `SamplerTable`).
// Errors read "file(line,column): message", naming the included file where
// the error lies.
namespace gfx
{
class Program;

// Reads an included file by name into `text`; false when it cannot.
using IncludeResolver = std::function<bool(const std::string& name, std::string* text)>;

class EffectCompiler
{
public:
    // Takes in the effect's source, resolving its includes. False, with
    // `errors` filled, when an include cannot be read or includes itself.
    bool load(const std::string& name, const std::string& source, const IncludeResolver& include,
              std::string* errors);
    bool loaded() const { return m_loaded; }
    const std::string& name() const { return m_name; }

    // The value of a switch for the following compilations (an array
    // switch has several values).
    void setSwitch(const std::string& name, const int32_t* values, uint32_t count);
    void setSwitch(const std::string& name, int32_t value) { setSwitch(name, &value, 1); }
    void clearSwitches() { m_switches.clear(); }

    // The GLSL body (for `Program::create`) of an entry compiled as the
    // vertex or the pixel stage; false when the file has no such entry.
    bool stageSource(const std::string& entry, bool vertexStage, std::string* body, std::string* errors) const;
    // Compiles a vertex and a pixel entry with the switches set and links
    // them. Null with `errors` filled on failure.
    Program* compile(const std::string& vertexEntry, const std::string& pixelEntry, std::string* errors) const;

private:
    bool expand(const std::string& source, int file, const IncludeResolver& include, int depth, std::string* out,
                std::string* errors);
    std::string translateLog(const std::string& log) const;

    bool m_loaded = false;
    std::string m_name;
    std::vector<std::string> m_files;  // by source number − 1; 1 is the effect itself
    std::vector<int> m_includeStack;
    std::string m_text;                // the expanded source with #line markers
    std::vector<std::pair<std::string, std::vector<int32_t>>> m_switches;
};
}
