#pragma once

#include "render/EngineResource.h"
#include "render/shaders/ShaderVariant.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Engine;
class Sourcefile;
class Surface;
struct SurfaceBlend;

namespace gfx
{
class EffectCompiler;
}

// Draws surfaces through one effect file. For every combination of effect
// switches (`ShaderStateFlags`) that a draw asks for, the pair compiles the
// file's vertex and pixel entries into a variant and keeps it for the rest
// of the run; a combination that fails to compile is reported once and
// stays failed.
//
// A draw batch drives a pair per draw, on the engine's current device:
//   pair->setRenderStates(surface, t);  // blend states, switches, parameters
//   if (pair->apply())                  // variant, transforms, parameters
//       pair->setTextures(surface, t);  // a texture for every sampler
//   ... draw ...
// Before that the scene has written what is not the surface's: world, view
// and projection (`EffectParameters::setWorld` …), lights, fog and viewer
// switches, "numShadows", "numBoneWeights" and the bones, and the surface's
// `spotLight`. When `apply` returns false no program is bound, and the
// batch draws with the fixed-function pipeline instead.
//
// The plain pair draws the depth pass ("nullshader.fx"); the standard, bake
// and mirror pairs below add their entry names and states; the
// fixed-function pair (FVFShaderPair.h) replaces all three operations.
class ShaderPair : public EngineResource
{
public:
    explicit ShaderPair(Engine* engine);
    ~ShaderPair() override;
    ShaderPair(const ShaderPair&) = delete;
    ShaderPair& operator=(const ShaderPair&) = delete;

    // Selects (compiling when new) the variant of the current switches,
    // brings the per-object transforms up to date, binds the variant on the
    // current device and uploads the parameters. False when the variant
    // cannot be had; no program is bound then.
    virtual bool apply();
    // Binds to every sampler of the current variant the texture its name
    // asks for: a layer of the surface ("…COLR0" the first COLR layer,
    // "…DIFF1" the second DIFF layer), the reflection image ("…ZIMG0") or
    // cube ("…CUBE0"), or the spot light's shadow depth ("…ZMAPj") and spot
    // pattern ("…SPOTj") for j below "numShadows".
    virtual void setTextures(Surface* surface, double t);
    // Blend states, cull mode, texture stages and specular state of the
    // surface, then its switches and parameters.
    virtual void setRenderStates(Surface* surface, double t);
    // The entry names for the current switches.
    virtual std::string vertexShaderName() const;
    virtual std::string pixelShaderName() const;

    // Reads the effect file through `source` and takes it in. False without
    // a report when it cannot be read; false with a "Parse Error" when it
    // does not compile with every switch at 0 (when there is a device to
    // compile on).
    bool load(const std::string& fileName, Sourcefile& source);
    // Drops every variant and takes in `source`, resolving its includes.
    // False with a "Parse Error" when an include cannot be read.
    bool createCompiler(const std::string& source, Sourcefile& include);
    void releaseVariants();
    // Reports effect-compiler text: "Parse Error", threshold 2.
    void reportParseError(const std::string& text) const;

    // Variant compilations attempted, and variants kept (failed ones too).
    int32_t compileCount() const { return m_compileCount; }
    size_t variantCount() const { return variants.size(); }

    Engine* engine;
    // The effect file's name; "<shader>" until loaded.
    std::string name = "<shader>";
    // The variant of the last successful `apply`; null after a failed one.
    ShaderVariant* currentVariant = nullptr;
    std::unique_ptr<gfx::EffectCompiler> compiler;

protected:
    // Writes the switches and parameters that come from the surface.
    void writeSurfaceValues(Surface& surface, double t, const SurfaceBlend& blend);

private:
    bool selectVariant();
    // Compiles the current switch set; null when it fails (reported).
    std::unique_ptr<ShaderVariant> compile();
    // Compiles the variant of all switches at 0, which every drawing of the
    // effect may need; false when it fails.
    bool compileAllZero();

    // By switch values in list order, arrays element by element; a failed
    // set maps to null.
    using VariantMap = std::map<std::vector<int32_t>, std::unique_ptr<ShaderVariant>>;
    VariantMap variants;
    std::vector<int32_t> m_key;               // the current switch values
    const VariantMap::value_type* m_last = nullptr;  // most draws repeat the previous one
    int32_t m_compileCount = 0;
};

// "standard.fx": "vshader", "S" with specular, "F" with fog, then the
// number of texture interpolators the draw needs, at most 8.
class StandardShaderPair : public ShaderPair
{
public:
    using ShaderPair::ShaderPair;
    std::string vertexShaderName() const override;
};

// "bake.fx": additive, without depth, both sides; "vshader", "F" with fog,
// then the number of shadows, at most 8.
class BakeShaderPair : public ShaderPair
{
public:
    using ShaderPair::ShaderPair;
    void setRenderStates(Surface* surface, double t) override;
    std::string vertexShaderName() const override;
};

// "mirrorshader.fx": draws a mirror's outline at the far depth, colour 0,
// replacing what lies behind it.
class MirrorShaderPair : public ShaderPair
{
public:
    using ShaderPair::ShaderPair;
    void setRenderStates(Surface* surface, double t) override;
};
