/*
 * Draws a surface with programs compiled on demand, one for each set of switch values.
 * `setRenderStates` sets the device states and writes the surface into the engine's shared
 * `shaderStateFlags` and `effectParameters`. `apply` then uses the switch values as the key to a
 * cached variant, compiles it if the key is new, binds it and uploads the parameters.
 * `setTextures` comes last because it walks the sampler bindings of the variant that `apply`
 * chose. The derived pairs change only the vertex entry name or override some states after the
 * base call.
 */
#include "render/shaders/ShaderPair.h"

#include "foundation/Report.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/EffectCompiler.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "render/shaders/Sourcefile.h"
#include "render/shaders/SurfaceBlend.h"
#include "render/textures/Texture.h"

#include <algorithm>
#include <cstring>

namespace
{
// Matches the 4 elements that the switch layout gives each metaTex array. A larger value here
// alone would write past the slots of one array.
constexpr int32_t LAYER_SLOTS = 4;
// The highest specular exponent the effect files take.
constexpr float MAX_SHADER_POWER = 127.9961f;
// Opacity from which a layer counts as fully opaque.
constexpr double FULL_OPACITY = 0.999999;

// The arrays of one channel whose names begin with metaTex.
struct ChannelArrays
{
    // Compared with a layer's `channel` to pick the row. The pointers below lead into the engine's
    // shared switch and parameter lists, so a row owns nothing.
    int32_t channel;
    // 0 or 1 per slot. Like the other integer arrays here it is a switch and so part of the
    // variant key, while the float arrays are parameters and are not.
    int32_t* fullOpacity;
    int32_t* invert;
    int32_t* blendop;
    int32_t* gInput;
    float* opacity;
    int32_t opacityWidth;  // floats per slot: (o, o, o) for COLR
    float* gParam;         // four floats per slot
};

// Describes one layer in slot k, which must be below LAYER_SLOTS. For COLR slot 2 at opacity 0.5,
// `opacity[6..8]` become 0.5 and `fullOpacity[2]` becomes 0; a `gradientEnd` of 4 puts 0.25 into
// `gParam[11]`.
void writeSlot(const ChannelArrays& a, int32_t k, TextureLayer& layer, double t)
{
    const float o = float(layer.opacity.get(t));
    std::fill_n(a.opacity + a.opacityWidth * k, a.opacityWidth, o);
    // An animated opacity that crosses the threshold changes the key and so selects another
    // variant. Changes below the threshold only change a parameter.
    a.fullOpacity[k] = o >= FULL_OPACITY;
    a.blendop[k] = layer.opacityType;
    a.gInput[k] = layer.gradientInput;
    if (a.channel == TextureLayer::CHANNEL_COLR)
    {
        a.invert[k] = layer.negative;
        // Only gradients have an end; a layer that is none gets 0.
        a.gParam[4 * k + 3] = layer.gradientEnd != 0.0f ? 1.0f / layer.gradientEnd : 0.0f;
    }
}

// Slots from k on describe no layer: zero, so that what an earlier draw
// left there does not make a variant of its own.
void clearSlots(const ChannelArrays& a, int32_t k)
{
    // A k of 4 or more, from a channel with at least that many layers, leaves nothing to clear.
    for (; k < LAYER_SLOTS; ++k)
    {
        std::fill_n(a.opacity + a.opacityWidth * k, a.opacityWidth, 0.0f);
        std::fill_n(a.gParam + 4 * k, 4, 0.0f);
        a.fullOpacity[k] = a.invert[k] = a.blendop[k] = a.gInput[k] = 0;
    }
}

// The two layer options act separately: `antialias` decides only whether mip levels are used,
// `pixelBlending` whether texels are filtered within a level. The anisotropy limit matters only
// with the anisotropic minification that `pixelBlending` selects.
void setLayerSampler(gfx::Device& device, uint32_t unit, const TextureLayer& layer)
{
    device.setSamplerState(unit, gfx::SAMP_ADDRESSU, uint32_t(layer.addressU));
    device.setSamplerState(unit, gfx::SAMP_ADDRESSV, uint32_t(layer.addressV));
    device.setSamplerState(unit, gfx::SAMP_MAXANISOTROPY, 8);
    device.setSamplerState(unit, gfx::SAMP_MIPFILTER, layer.antialias ? gfx::TEXF_LINEAR : gfx::TEXF_NONE);
    device.setSamplerState(unit, gfx::SAMP_MAGFILTER, layer.pixelBlending ? gfx::TEXF_LINEAR : gfx::TEXF_POINT);
    device.setSamplerState(unit, gfx::SAMP_MINFILTER, layer.pixelBlending ? gfx::TEXF_ANISOTROPIC : gfx::TEXF_POINT);
}

// Wrapped, filtered: the reflection image and cube.
void setReflectionSampler(gfx::Device& device, uint32_t unit)
{
    device.setSamplerState(unit, gfx::SAMP_ADDRESSU, gfx::TADDRESS_WRAP);
    device.setSamplerState(unit, gfx::SAMP_ADDRESSV, gfx::TADDRESS_WRAP);
    device.setSamplerState(unit, gfx::SAMP_MIPFILTER, gfx::TEXF_LINEAR);
    device.setSamplerState(unit, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
    device.setSamplerState(unit, gfx::SAMP_MINFILTER, gfx::TEXF_ANISOTROPIC);
}

gfx::BaseTexture* deviceTexture(Texture* texture, double t)
{
    return texture ? texture->getTexture(t) : nullptr;
}

// The shadow depth or the spot pattern of the surface's spot light, black
// outside; a light without it is an internal error, and binds nothing.
gfx::BaseTexture* lightMap(gfx::Device& device, uint32_t unit, SpotLightSource* light, bool depth, double t)
{
    // Stays null when the light or its map is missing. The checks after each assert repeat the
    // test for the light, so a null light is not dereferenced there.
    gfx::BaseTexture* texture = nullptr;
    if (depth)
    {
        reportAssert(light && light->shadowDepth());
        texture = light ? light->shadowDepth() : nullptr;
    }
    else
    {
        reportAssert(light && light->spotPattern());
        texture = light ? deviceTexture(light->spotPattern(), t) : nullptr;
    }
    device.setSamplerState(unit, gfx::SAMP_ADDRESSU, gfx::TADDRESS_BORDER);
    device.setSamplerState(unit, gfx::SAMP_ADDRESSV, gfx::TADDRESS_BORDER);
    device.setSamplerState(unit, gfx::SAMP_BORDERCOLOR, 0);
    device.setSamplerState(unit, gfx::SAMP_MIPFILTER, depth ? gfx::TEXF_NONE : gfx::TEXF_LINEAR);
    device.setSamplerState(unit, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
    device.setSamplerState(unit, gfx::SAMP_MINFILTER, gfx::TEXF_ANISOTROPIC);
    return texture;
}
}

ShaderPair::ShaderPair(Engine* engine) : engine(engine)
{
}

// Defined here because the header only forward declares `EffectCompiler`, and deleting the
// `compiler` pointer needs the complete type.
ShaderPair::~ShaderPair()
{
    releaseVariants();
}

std::string ShaderPair::vertexShaderName() const
{
    return "vshader";
}

std::string ShaderPair::pixelShaderName() const
{
    return "pshader";
}

// A file that cannot be read leaves the previous name, compiler and variants in place. The name is
// set before `createCompiler`, which hands it to the compiler and uses it in error reports.
bool ShaderPair::load(const std::string& fileName, Sourcefile& source)
{
    std::string text;
    if (!source.readFile(fileName, &text))
        return false;
    name = fileName;
    if (!createCompiler(text, source))
        return false;
    // The compiler only reads the includes here: a file that cannot compile
    // is found now, not at the first draw.
    if (!engine || !engine->d3ddevice)
        return true;
    return compileAllZero();
}

bool ShaderPair::createCompiler(const std::string& source, Sourcefile& include)
{
    // The key holds switch values only, not the source, so variants of the old text would
    // otherwise be found again for the new one.
    releaseVariants();
    compiler = std::make_unique<gfx::EffectCompiler>();
    std::string errors;
    if (!compiler->load(name, source, include.includeResolver(), &errors))
    {
        reportParseError(errors);
        // Without a compiler `compile` returns null, so `apply` returns false until a later source
        // is taken in.
        compiler.reset();
        return false;
    }
    return true;
}

void ShaderPair::releaseVariants()
{
    // Both pointers reset below lead into this map and would dangle after the clear.
    // `m_compileCount` keeps running.
    variants.clear();
    m_last = nullptr;
    currentVariant = nullptr;
}

void ShaderPair::reportParseError(const std::string& text) const
{
    // A text that starts at its position ("(12): …") is told the file.
    const std::string message = "\n" + (text.compare(0, 1, "(") == 0 ? name + text : text);
    reportError(REPORT_PARSE, message.c_str(), "Parse Error");
}

// Borrows the engine's shared switches: saves them, sets them to 0, selects the variant and puts
// them back, so the scene's values survive a load. The result stays in the cache under the
// all-zero key, and a later draw with that key does not compile again.
bool ShaderPair::compileAllZero()
{
    ShaderStateFlags& flags = *engine->shaderStateFlags;
    int32_t* values = flags.values();
    const std::vector<int32_t> kept(values, values + flags.valueCount());
    std::fill(values, values + flags.valueCount(), 0);
    const bool ok = selectVariant();
    std::copy(kept.begin(), kept.end(), values);
    // The selection was only a trial. `setTextures` must not take it for a variant chosen by
    // `apply`.
    currentVariant = nullptr;
    return ok;
}

// Compares the new key with the last entry before searching the map. Holding a pointer to that
// entry is sound because inserting into a `std::map` does not move existing nodes.
bool ShaderPair::selectVariant()
{
    const ShaderStateFlags& flags = *engine->shaderStateFlags;
    m_key.assign(flags.values(), flags.values() + flags.valueCount());
    if (!m_last || m_last->first != m_key)
    {
        // The entry is inserted with a null variant first. If `compile` fails it stays null, and
        // the next request finds it already there, so the failure is not compiled or reported
        // again.
        auto [entry, inserted] = variants.try_emplace(m_key);
        if (inserted)
            entry->second = compile();
        m_last = &*entry;
    }
    currentVariant = m_last->second.get();
    return currentVariant != nullptr;
}

std::unique_ptr<ShaderVariant> ShaderPair::compile()
{
    // Counted before the early return, so an attempt without a compiler or device counts too.
    ++m_compileCount;
    // Programs live in the devices' GL context: none without a device.
    if (!compiler || !engine->d3ddevice)
        return nullptr;
    // The entry names requested below are derived from these same switches, so the program and its
    // entry point agree.
    for (const EffectParameter<int32_t>& s : engine->shaderStateFlags->parameters)
        compiler->setSwitch(s.name, s.value, uint32_t(s.count));
    std::string errors;
    gfx::Program* program = compiler->compile(vertexShaderName(), pixelShaderName(), &errors);
    if (!program)
    {
        reportParseError(errors);
        return nullptr;
    }
    return std::make_unique<ShaderVariant>(program, *engine->effectParameters);
}

// The variant comes first, since without one there is nothing to upload to. The transforms are
// refreshed before `setParameters` so that the upload carries this object's matrices.
bool ShaderPair::apply()
{
    gfx::Device* device = engine->d3ddevice;
    if (!selectVariant())
    {
        if (device)
            device->setProgram(nullptr);
        return false;
    }
    engine->setObjectTransforms();
    if (device)
        currentVariant->set(*device);
    currentVariant->setParameters(*engine->effectParameters);
    return true;
}

void ShaderPair::setRenderStates(Surface* surface, double t)
{
    if (!surface)
        return;
    // Evaluated once and used twice: for the device's blend states and for the colour factor and
    // alpha in `writeSurfaceValues`, which must agree.
    const SurfaceBlend blend = SurfaceBlend::of(*surface, t);
    if (gfx::Device* device = engine->d3ddevice)
    {
        // Must precede the depth pass test, which switches off blending that this call may have
        // enabled.
        blend.writeStates(*device);
        if (engine->depthOnlyPass)
            device->setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
        device->setRenderState(gfx::RS_CULLMODE, engine->cullMode);
        // Gives each stage its own coordinate set and no texture transform, so settings from an
        // earlier fixed-function draw do not carry over.
        for (int32_t i = 0; i < engine->textureStageCount; ++i)
        {
            device->setTextureStageState(uint32_t(i), gfx::TSS_TEXCOORDINDEX, uint32_t(i));
            device->setTextureStageState(uint32_t(i), gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
        }
        device->setRenderState(gfx::RS_SPECULARENABLE, 0);
    }
    // Runs without a device as well, because the switches and parameters live in the engine.
    writeSurfaceValues(*surface, t, blend);
}

void ShaderPair::writeSurfaceValues(Surface& surface, double t, const SurfaceBlend& blend)
{
    ShaderStateFlags& f = *engine->shaderStateFlags;
    EffectParameters& p = *engine->effectParameters;
    // A SPEC layer turns specular on even when the surface's own value is at or below the
    // threshold. The exponent further down looks at the value alone and is then 0.
    const double specularity = surface.specularity.get(t);
    *f.specularEnabled = specularity > NO_SPECULARITY || surface.findLayer(TextureLayer::CHANNEL_SPEC, 1);

    const Color4f c = surface.getColor(t);
    // The blend factor scales only the three colour components; alpha comes ready from the blend.
    const float colour[4] = {blend.factor * c.r, blend.factor * c.g, blend.factor * c.b, blend.alpha};
    std::copy_n(colour, 4, p.srfColor);
    p.srfLighting[0] = float(surface.luminosity.get(t));
    p.srfLighting[1] = float(surface.diffuse.get(t));
    p.srfLighting[2] = float(specularity);
    const double glossiness = surface.glossiness.get(t);
    p.srfLighting[3] = specularity > NO_SPECULARITY ? specularPower(glossiness, MAX_SHADER_POWER) : 0.0f;
    std::fill_n(p.srfReflectivity, 3, float(surface.reflectivity.get(t)));
    *p.srfAddTransparency = float(surface.additiveTransparency.get(t));

    // `channelCounts` runs COLR, DIFF, LUMI, REFL, BUMP, TRNL, SPEC, TRAN.
    const int32_t* counts = surface.channelCounts;
    *f.numTexCOLR = counts[0];
    *f.numTexLUMI = counts[2];
    *f.numTexDIFF = counts[1];
    *f.numTexREFL = counts[3];
    *f.numTexSPEC = counts[6];
    *f.numTexTRAN = counts[7];
    *f.numTexTRNL = counts[5];
    *f.numTexBUMP = counts[4];
    *f.sphericalEnvmapAvailable = surface.reflectionImage != nullptr;
    *f.cubemapAvailable = surface.reflectionCubeTexture != nullptr;
    *p.time = float(t);

    // One row for each channel that has metaTex arrays. TRNL has none, so only its layer count is
    // passed on.
    const ChannelArrays channels[] = {
        {TextureLayer::CHANNEL_COLR, f.metaTexCOLRFullOpacity, f.metaTexCOLRInvert, f.metaTexCOLRBlendop,
         f.metaTexCOLRgInput, p.metaTexCOLROpacity, 3, p.metaTexCOLRgParam},
        {TextureLayer::CHANNEL_LUMI, f.metaTexLUMIFullOpacity, f.metaTexLUMIInvert, f.metaTexLUMIBlendop,
         f.metaTexLUMIgInput, p.metaTexLUMIOpacity, 1, p.metaTexLUMIgParam},
        {TextureLayer::CHANNEL_DIFF, f.metaTexDIFFFullOpacity, f.metaTexDIFFInvert, f.metaTexDIFFBlendop,
         f.metaTexDIFFgInput, p.metaTexDIFFOpacity, 1, p.metaTexDIFFgParam},
        {TextureLayer::CHANNEL_REFL, f.metaTexREFLFullOpacity, f.metaTexREFLInvert, f.metaTexREFLBlendop,
         f.metaTexREFLgInput, p.metaTexREFLOpacity, 1, p.metaTexREFLgParam},
        {TextureLayer::CHANNEL_SPEC, f.metaTexSPECFullOpacity, f.metaTexSPECInvert, f.metaTexSPECBlendop,
         f.metaTexSPECgInput, p.metaTexSPECOpacity, 1, p.metaTexSPECgParam},
        {TextureLayer::CHANNEL_TRAN, f.metaTexTRANFullOpacity, f.metaTexTRANInvert, f.metaTexTRANBlendop,
         f.metaTexTRANgInput, p.metaTexTRANOpacity, 1, p.metaTexTRANgParam},
        {TextureLayer::CHANNEL_BUMP, f.metaTexBUMPFullOpacity, f.metaTexBUMPInvert, f.metaTexBUMPBlendop,
         f.metaTexBUMPgInput, p.metaTexBUMPOpacity, 1, p.metaTexBUMPgParam},
    };
    // The next free slot per row of `channels`. Layers take slots in the order of
    // `surface.layers`, counted separately for each channel.
    int32_t next[std::size(channels)] = {};
    for (const std::unique_ptr<TextureLayer>& layer : surface.layers)
        for (size_t i = 0; i < std::size(channels); ++i)
            if (layer->channel == channels[i].channel)
            {
                // Four slots: a fifth layer of a channel is not described.
                if (next[i] < LAYER_SLOTS)
                    writeSlot(channels[i], next[i], *layer, t);
                // Counts past the last slot on purpose: with five COLR layers, slots 0 to 3 are
                // written, the count ends at 5 and `clearSlots` does nothing.
                ++next[i];
            }
    for (size_t i = 0; i < std::size(channels); ++i)
        clearSlots(channels[i], next[i]);
}

void ShaderPair::setTextures(Surface* surface, double t)
{
    if (!currentVariant)
    {
        reportError(REPORT_LOAD, "no shader set");
        return;
    }
    gfx::Device* device = engine->d3ddevice;
    if (!device || !surface)
        return;
    // Bounds the light samplers: with a value of 1, index 0 gets the spot light's map and index 1
    // gets no texture. A negative index matches neither kind.
    const int32_t shadows = *engine->shaderStateFlags->numShadows;
    const std::vector<ShaderVariant::SamplerBinding>& bindings = currentVariant->samplerBindings();
    for (uint32_t unit = 0; unit < bindings.size(); ++unit)
    {
        const ShaderVariant::SamplerBinding& b = bindings[unit];
        gfx::BaseTexture* texture = nullptr;
        // A layer the surface does not have falls through the other cases, and the unit normally
        // ends up with a null texture.
        if (TextureLayer* layer = b.channel ? surface->findLayer(b.channel, b.layer) : nullptr)
        {
            texture = deviceTexture(layer->texture, t);
            setLayerSampler(*device, unit, *layer);
        }
        else if (b.reflectionImage)
        {
            texture = deviceTexture(surface->reflectionImage, t);
            setReflectionSampler(*device, unit);
        }
        else if (b.reflectionCube)
        {
            texture = surface->reflectionCubeTexture;
            setReflectionSampler(*device, unit);
        }
        else if (b.shadowDepth >= 0 && b.shadowDepth < shadows)
            texture = lightMap(*device, unit, surface->spotLight, true, t);
        else if (b.spotPattern >= 0 && b.spotPattern < shadows)
            texture = lightMap(*device, unit, surface->spotLight, false, t);
        // Also called with null, so a unit does not keep the texture of an earlier draw.
        device->setTexture(unit, texture);
    }
}

// Adds one interpolator per texture layer and one for the reflection image, four more for any bump
// layer, and two per shadow, or three with specular. One COLR layer, one DIFF layer and one shadow
// with specular and fog give 1 + 1 + 3 = 5, hence "vshaderSF5"; a BUMP layer raises that to 10,
// which is cut to 8. The name may depend only on switches, since the variant key records nothing
// else.
std::string StandardShaderPair::vertexShaderName() const
{
    const ShaderStateFlags& f = *engine->shaderStateFlags;
    const bool specular = *f.specularEnabled != 0;
    const int32_t interpolators = *f.numTexCOLR + *f.numTexLUMI + *f.numTexDIFF + *f.numTexREFL + *f.numTexSPEC +
                                  *f.numTexTRAN + *f.numTexTRNL + *f.numTexBUMP +
                                  (*f.sphericalEnvmapAvailable ? 1 : 0) + (*f.numTexBUMP > 0 ? 4 : 0) +
                                  *f.numShadows * (specular ? 3 : 2);
    return std::string("vshader") + (specular ? "S" : "") + (*f.isFogEnabled ? "F" : "") +
           std::to_string(std::min(interpolators, 8));
}

// The base call comes first because it writes the blend and cull states that are replaced here.
// Blending is switched on again even if the depth-only test has just turned it off. ONE and ONE
// add the output unscaled to what the target holds.
void BakeShaderPair::setRenderStates(Surface* surface, double t)
{
    ShaderPair::setRenderStates(surface, t);
    gfx::Device* device = engine->d3ddevice;
    if (!surface || !device)
        return;
    device->setRenderState(gfx::RS_ALPHATESTENABLE, 0);
    device->setRenderState(gfx::RS_ZWRITEENABLE, 0);
    device->setRenderState(gfx::RS_ZENABLE, 0);
    device->setRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    device->setRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ONE);
    device->setRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
    device->setRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
}

// Two shadows with fog give "vshaderF2".
std::string BakeShaderPair::vertexShaderName() const
{
    const ShaderStateFlags& f = *engine->shaderStateFlags;
    return std::string("vshader") + (*f.isFogEnabled ? "F" : "") + std::to_string(std::min(*f.numShadows, 8));
}

// Keeps the base states but takes the target's old colour out of the blend, so it must follow the
// base call.
void MirrorShaderPair::setRenderStates(Surface* surface, double t)
{
    ShaderPair::setRenderStates(surface, t);
    if (gfx::Device* device = engine->d3ddevice; surface && device)
        device->setRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ZERO);
}
