/*
 * Turns the token stream of scene plug-ins into particle emitters, forces and HyperVoxel
 * renderers. For a class it knows, readPlugin lets the matching reader consume what it
 * understands, then moves to just past "EndPlugin". Effects are read by position, so one missed or
 * extra read shifts the fields after it; HyperVoxel data is read by name in nested brace blocks,
 * with moreEntries consuming the closing braces. The methods share one LwsReader and its position,
 * and its truncated flag is how running out of text is noticed.
 */
#include "lightwave/LwsPluginReader.h"

#include "foundation/Log.h"
#include "foundation/Report.h"
#include "lightwave/LwsReader.h"
#include "render/TextureLayer.h"
#include "render/textures/ImageTexture.h"
#include "scene/Meta.h"
#include "scene/Object.h"
#include "scene/Scene.h"
#include "scene/effects/FXCollision.h"
#include "scene/effects/FXEmitter.h"
#include "scene/effects/FXGravity.h"
#include "scene/effects/FXWind.h"
#include "scene/effects/HVSprite.h"
#include "scene/effects/HVVolume.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace
{
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The cast to unsigned char is required: std::tolower is undefined for negative values other
    // than EOF, which bytes above 127 become where char is signed.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A float cut towards zero; a value beyond the integer range (or not a
// number) gives 0 rather than an undefined conversion.
int32_t truncated(float v)
{
    // The test is negated so that a NaN, which fails every comparison, also takes this path.
    // 2147483520 is the largest float below 2^31; it gives 0 itself, as does everything beyond it
    // on either side.
    if (!(std::fabs(v) < 2147483520.0f))
        return 0;
    return static_cast<int32_t>(v);
}

// Turns the emitter's life times from frames into seconds: 45 frames become 1.5.
constexpr float FRAMES_PER_SECOND = 30.0f;
}

// The reader and the scene are held by reference and the file by plain pointer, so they must
// outlive this object.
LwsPluginReader::LwsPluginReader(LwsReader& reader, Scene& scene, File* file)
    : m_reader(reader), m_scene(scene), m_file(file)
{
}

// A count of zero or less reads nothing, and an oversized count taken from the file ends with the
// text. An empty token stops the loop only when the reader is also at the end.
void LwsPluginReader::skip(int32_t count)
{
    // Stops at the end of the text, which the token reader notes.
    for (int32_t i = 0; i < count; ++i)
        if (m_reader.readToken().empty() && m_reader.atEnd())
            return;
}

// Loop condition for the brace blocks. It consumes the closing "}" itself, so after it returns
// false the caller already stands behind the block and must not close it again.
bool LwsPluginReader::moreEntries()
{
    if (m_reader.expectClose())
        return false;
    if (m_reader.atEnd())
    {
        m_reader.readToken();  // notes that the text ended inside the block
        return false;
    }
    return true;
}

// Looks one token back first: readEmitter has already consumed "EndPlugin", and searching on from
// there would swallow the following plug-in too. When no marker is left, the final readToken sets
// the truncated flag.
void LwsPluginReader::skipPastEnd()
{
    // Some readers end by passing over the "EndPlugin" itself.
    const size_t i = m_reader.index();
    if (i > 0 && i <= m_reader.tokens().count() && m_reader.tokens().token(i - 1) == "EndPlugin")
        return;
    while (!m_reader.atEnd())
        if (m_reader.readToken() == "EndPlugin")
            return;
    m_reader.readToken();
}

bool LwsPluginReader::readPlugin(std::string_view pluginClass, Node* currentObject)
{
    ParticleSystem& particles = m_scene.particles;
    // The effect readers only append to these two lists, so the sizes before reading are enough to
    // cut a partly read plug-in off again.
    const size_t emitters = particles.emitters.size(), forces = particles.forces.size();
    if (!readPluginData(pluginClass, currentObject))
        return false;
    skipPastEnd();
    // A plug-in the text ends in keeps nothing.
    if (m_reader.truncated())
    {
        // The minimum keeps resize from ever growing the list, which would add null pointers.
        particles.emitters.resize(std::min(emitters, particles.emitters.size()));
        particles.forces.resize(std::min(forces, particles.forces.size()));
    }
    return true;
}

// The result tells only whether the class is known. An unknown server within a known class still
// gives true, so that readPlugin passes over its data up to "EndPlugin".
bool LwsPluginReader::readPluginData(std::string_view pluginClass, Node* currentObject)
{
    if (pluginClass == "CustomObjHandler")
    {
        m_reader.readInt();
        readCustomObject(m_reader.readToken(), currentObject);
    }
    else if (pluginClass == "VolumetricHandler")
        readHyperVoxels();
    else if (pluginClass == "MasterHandler")
    {
        m_reader.readInt();
        if (m_reader.readToken() == "MotionMixer")
            readMotionMixer();
    }
    else
        return false;
    return true;
}

// Checks against the whole token list, not a block limit the reader may be held to, and gives an
// empty view past the last token. peekAt(0) is the next token, peekAt(1) the one behind it.
std::string_view LwsPluginReader::peekAt(size_t ahead) const
{
    const size_t i = m_reader.index() + ahead;
    return i < m_reader.tokens().count() ? m_reader.tokens().token(i) : std::string_view();
}

bool LwsPluginReader::readCustomObject(std::string_view server, Node* owner)
{
    if (server == "FX_Emitter")
        readEmitter(owner);
    else if (server == "FX_Gravity")
        readGravity(owner);
    else if (server == "FX_Wind")
        readWind(owner);
    else if (server == "FX_Collision")
        readCollision(owner);
    else
        return false;
    return true;
}

// Reads a fixed sequence of values, then named entries up to "EndPlugin". The emitter belongs to
// the local unique_ptr until the final push_back, so an early return discards it.
void LwsPluginReader::readEmitter(Node* owner)
{
    LwsReader& r = m_reader;
    auto e = std::make_unique<FXEmitter>(owner);
    skip(1), r.readInt(), skip(1);
    e->size.x = r.readFloat();
    e->size.y = r.readFloat();
    e->size.z = r.readFloat();
    // "p0" takes up one token here; anything else is followed by one more, which must be passed
    // over to keep the fields below aligned.
    if (r.readToken() != "p0")
        skip(1);
    skip(3);
    e->capacity = r.readInt();
    skip(2);
    e->velocityX.value = r.readFloat();
    e->velocityY.value = r.readFloat();
    e->velocityZ.value = r.readFloat();
    e->inheritFactor = r.readFloat();
    skip(3);
    e->force.x = r.readFloat();
    e->force.y = r.readFloat();
    e->force.z = r.readFloat();
    r.readInt(), skip(1), r.readFloat();
    e->birthRate.value = r.readFloat();
    // The file gives a float where an integer is kept: 2.9 becomes 2.
    e->shape = truncated(r.readFloat());
    r.readFloat();
    e->rateMode = truncated(r.readFloat());
    // Frames in the file, seconds here.
    e->lifeTime.value = r.readFloat() / FRAMES_PER_SECOND;
    e->lifeTimeVariation.value = r.readFloat() / FRAMES_PER_SECOND;
    e->explosionSpeed.value = r.readFloat();
    r.readFloat();
    e->keyMode = r.readInt();
    skip(10);
    e->motionFactorBase.value = r.readFloat();
    e->vortexFactorBase.value = r.readFloat();
    e->motionFactorVariation.value = r.readFloat();
    e->vortexFactorVariation.value = r.readFloat();
    skip(3);
    e->thirdFactorBase.value = r.readFloat();
    e->thirdFactorVariation.value = r.readFloat();
    skip(2);
    e->maxStep = r.readFloat();
    skip(3);

    // atEnd alone cannot tell success from failure: "EndPlugin" may be the very last token, and
    // the emitter is then complete.
    bool ended = false;
    while (!r.atEnd())
    {
        const std::string_view name = r.readString();
        if (name == "EndPlugin")
        {
            ended = true;
            break;
        }
        // Every other name is taken together with exactly one token after it, so "EndPlugin" is
        // recognised only where a name is due.
        if (name != "VariantParameter")
        {
            skip(1);
            continue;
        }
        r.readInt(), r.readInt(), r.readToken();
        e->birthRate.value = r.readFloat();
        // The flag stands where "(envelope)" stands in the inline form.
        r.readInt();
        // Back onto the flag, because readKeyList passes over one token before it looks for "{".
        // Without a "{" there, the birth rate just read stays as it is.
        r.setIndex(r.index() - 1);
        r.readKeyList(e->birthRate, false);
        // The envelope reader ends after its "}": the two tokens after it.
        skip(2);
    }
    if (!ended)
    {
        r.readToken();  // notes the end of the text inside the plug-in
        return;
    }
    // "PluginEnabled" after "EndPlugin" switches the plug-in off, whatever
    // value follows it: the emitter is dropped.
    if (equalsNoCase(r.peek(), "PluginEnabled"))
        return;
    m_scene.particles.emitters.push_back(std::move(e));
}

void LwsPluginReader::readGravity(Node* owner)
{
    LwsReader& r = m_reader;
    auto g = std::make_unique<FXGravity>(owner);
    skip(1), r.readInt(), skip(1);
    g->mode = r.readInt();
    g->radius.value = r.readFloat();
    g->strength.value = r.readFloat();
    g->falloff = r.readInt();
    g->unusedInt = r.readInt();
    if (r.readToken() != "g0")
        skip(1);
    g->direction.x = r.readFloat();
    g->direction.y = r.readFloat();
    g->direction.z = r.readFloat();
    // Has to leave the reader on "EndPlugin". That is why the switch-off word is looked for with
    // peekAt(1) below, while readEmitter, already past the marker, uses peek.
    skip(1);
    // Reading at the end of the text gives empty tokens and so zeros, not an error; without this
    // test a half-read force would be added.
    if (r.truncated())
        return;
    // Switched off, whatever value "PluginEnabled" has.
    if (equalsNoCase(peekAt(1), "PluginEnabled"))
        return;
    m_scene.particles.forces.push_back(std::move(g));
}

// Opens and closes like readGravity. A read added or removed in between must still leave the
// reader on "EndPlugin" after the last skip, or the switch-off test looks at the wrong token.
void LwsPluginReader::readWind(Node* owner)
{
    LwsReader& r = m_reader;
    auto w = std::make_unique<FXWind>(owner);
    skip(1), r.readInt(), skip(1);
    w->mode = r.readInt();
    w->radius.value = r.readFloat();
    w->strength.value = r.readFloat();
    w->falloff = r.readInt();
    w->unusedInts[0] = r.readInt();
    w->unusedInts[1] = r.readInt();
    skip(1);
    w->directionX.value = r.readFloat();
    w->directionY.value = r.readFloat();
    w->directionZ.value = r.readFloat();
    skip(2);
    // The unused floats in their parameter order: the file gives the
    // third to fifth, then the first two, then the sixth to eighth.
    float* f = w->unusedFloats;
    f[2] = r.readFloat();
    f[3] = r.readFloat();
    f[4] = r.readFloat();
    f[0] = r.readFloat();
    f[1] = r.readFloat();
    skip(1);
    f[5] = r.readFloat();
    f[6] = r.readFloat();
    f[7] = r.readFloat();
    skip(1);
    if (r.truncated())
        return;
    // Switched off, whatever value "PluginEnabled" has.
    if (equalsNoCase(peekAt(1), "PluginEnabled"))
        return;
    m_scene.particles.forces.push_back(std::move(w));
}

void LwsPluginReader::readCollision(Node* owner)
{
    LwsReader& r = m_reader;
    auto c = std::make_unique<FXCollision>(owner);
    skip(1), r.readInt(), skip(1);
    c->collisionType = r.readInt();
    c->radius.value = r.readFloat();
    c->bounce.value = r.readFloat();
    c->shape = r.readInt();
    // Only 1 sets the flag; any other number clears it.
    c->collisionFlag = r.readInt() == 1;
    c->unusedFloats[0] = r.readFloat();
    c->unusedFloats[1] = r.readFloat();
    if (r.readToken() != "collision")
        skip(1);
    c->jitter = r.readFloat();
    c->unusedFloat = r.readFloat();
    skip(6);
    if (r.truncated())
        return;
    m_scene.particles.forces.push_back(std::move(c));
}

void LwsPluginReader::readMotionMixer()
{
    // Its actors, motions, tracks and preferences are nested blocks, none
    // of which is kept: the whole block is passed over.
    if (m_reader.peek() != "{")
        return;
    // skipBlock counts nested braces from behind the opening one, so the "{" has to be consumed
    // first; otherwise it would count as a nested block and the search would run on past the
    // matching "}".
    m_reader.readToken();
    m_reader.skipBlock();
}

// The match is exact, including case. Of several objects with one name the first is taken, and
// empty slots in the list are passed over.
Object* LwsPluginReader::findObject(std::string_view name) const
{
    for (const auto& object : m_scene.objects)
        if (object && object->name == name)
            return object.get();
    return nullptr;
}

void LwsPluginReader::readHyperVoxels()
{
    LwsReader& r = m_reader;
    skip(2);
    // Other data is left after one more token; skipPastEnd, called by readPlugin, moves over the
    // rest.
    if (r.readString() != "HyperVoxelData")
    {
        skip(1);
        return;
    }
    // Lives outside the loop because it is shared by all "HVObject" blocks: one block may select
    // the renderer with "HVFlags" and a later one bring its channels or textures.
    HVObject* current = nullptr;
    while (moreEntries())
    {
        const std::string_view name = r.readString();
        if (name == "HVFlags")
            skip(4);
        else if (name == "HVBlendingGroups")
            skip(r.readInt());
        else if (name == "HVObject")
            readHyperVoxelObject(current);
        else
            r.skipBlock();
    }
    skip(1);
}

// "HVFlags" alone sets current, so it has to precede the channels and textures it applies to.
// While current is null those blocks fall through to skipBlock, which passes over them and keeps
// the braces in step.
void LwsPluginReader::readHyperVoxelObject(HVObject*& current)
{
    LwsReader& r = m_reader;
    while (moreEntries())
    {
        const std::string_view name = r.readString();
        if (name == "HVFlags")
        {
            const std::string objectName(r.readToken());
            skip(3);
            const int32_t type = r.readInt();
            skip(3);
            // Cleared before the lookup, so that the channels of an object that is not found, or
            // has an unknown type, do not end up in the previous object's renderer.
            current = nullptr;
            Object* object = findObject(objectName);
            if (!object)
                logStream << "HyperVoxels for " << objectName << " skipped: the scene has no such object" << std::endl;
            else if (type == 1 || type == 2)
            {
                // The object deletes the renderer it held.
                if (type == 1)
                    object->setHyperVoxels(std::make_unique<HVVolume>(m_scene.engine));
                else
                    object->setHyperVoxels(std::make_unique<HVSprite>(m_scene.engine));
                // The object owns the renderer by now; current is a plain pointer to it for the
                // blocks that follow.
                current = object->getHyperVoxels();
            }
            else
            {
                // An unknown type also takes away a renderer the object already had.
                object->setHyperVoxels(nullptr);
                reportError(REPORT_LOAD, "unknown hypervoxel type");
            }
            skip(1);
        }
        else if (name == "HVChannels" && current)
            readChannels(*current);
        else if (name == "HVTextures" && current)
            readTextures(*current);
        else
            r.skipBlock();
    }
}

// The plain value comes first and the envelope may replace it. After "0.5 1", a block with a count
// of 1 and a key of value 0.8 sets the value to 0.8 and makes no envelope; with two linear keys
// the value stays 0.5 and the envelope is stored beside it.
void LwsPluginReader::readAnimatedChannel(AnimatedFloat& value)
{
    value.value = m_reader.readFloat();
    // The envelope reader ends after its own "}": nothing to step over.
    if (m_reader.readToken() == "1")
        m_reader.readEnvelope(value, false);
}

// Also serves the centre, size and rotation of a texture, so rgb must point to three values in a
// row. readEnvelope moves only when it stands on "{", so a component without a block keeps its
// plain value.
void LwsPluginReader::readColourChannel(AnimatedFloat* rgb)
{
    // Three values and one flag; the envelopes, when there are any, follow
    // one after another, each read up to and past its own "}".
    for (int i = 0; i < 3; ++i)
        rgb[i].value = m_reader.readFloat();
    if (m_reader.readToken() == "1")
        for (int i = 0; i < 3; ++i)
            m_reader.readEnvelope(rgb[i], false);
}

// On false, readChannels calls skipBlock, which suits only entries opened by "{". A name followed
// by plain values must be consumed here even if nothing is kept; otherwise skipBlock would take
// the "}" of the whole channel block and the remaining channels would be lost.
bool LwsPluginReader::readChannel(std::string_view name, HVObject& hv)
{
    LwsReader& r = m_reader;
    struct Animated
    {
        std::string_view name;
        AnimatedFloat HVObject::*value;
    };
    // Pointers to members let one loop serve all channels of the same layout; another such channel
    // needs only a row here.
    static const Animated ANIMATED[] = {
        {"Dissolve", &HVObject::Dissolve},
        {"ParticleSize", &HVObject::ParticleSize},
        {"SizeVariation", &HVObject::SizeVariation},
        {"VDensity", &HVObject::VDensity},
        {"VOpacity", &HVObject::VOpacity},
        {"VLuminosity", &HVObject::VLuminosity},
        {"NearClip", &HVObject::NearClip},
        {"StretchAmount", &HVObject::StretchAmount},
        {"TextureAmplitude", &HVObject::TextureAmplitude},
    };
    for (const Animated& a : ANIMATED)
        if (name == a.name)
        {
            readAnimatedChannel(hv.*a.value);
            return true;
        }
    struct Integer
    {
        std::string_view name;
        int32_t HVObject::*value;
    };
    static const Integer INTEGERS[] = {
        {"BlendingMode", &HVObject::BlendingMode},
        {"BlendingGroup", &HVObject::BlendingGroup},
        {"StretchDirection", &HVObject::StretchDirection},
        {"Slices", &HVObject::Slices},
    };
    for (const Integer& i : INTEGERS)
        if (name == i.name)
        {
            hv.*i.value = r.readInt();
            return true;
        }
    struct Flag
    {
        std::string_view name;
        bool HVObject::*value;
    };
    static const Flag FLAGS[] = {
        {"AlignToPath", &HVObject::AlignToPath},
        {"MaintainVolume", &HVObject::MaintainVolume},
        {"UseAllLights", &HVObject::UseAllLights},
    };
    for (const Flag& f : FLAGS)
        if (name == f.name)
        {
            // Every token other than "0" counts as on.
            hv.*f.value = r.readToken() != "0";
            return true;
        }
    if (name == "VColor")
    {
        readColourChannel(hv.VColor);
        return true;
    }
    // Read and not kept.
    if (name == "Color" || name == "VAmbientColor")
    {
        // Throwaway targets: going through the normal channel reader also consumes the envelopes,
        // whose length varies, which a fixed skip could not do.
        AnimatedFloat ignored[3];
        readColourChannel(ignored);
        return true;
    }
    if (name == "VAmbientIntensity" || name == "DiffuseSharp" || name == "VThickness" || name == "VSmoothness" ||
        name == "VShadowStrength")
    {
        AnimatedFloat ignored;
        readAnimatedChannel(ignored);
        return true;
    }
    if (name == "Luminosity")
    {
        skip(2);
        return true;
    }
    if (name == "VRenderQuality" || name == "VShadowQuality" || name == "VolumetricShadows" ||
        name == "VIllumination" || name == "TextureEffect" || name == "EffectSpeed" || name == "TextureShadows" ||
        name == "VLight1" || name == "VLight2")
    {
        skip(1);
        return true;
    }
    return false;
}

void LwsPluginReader::readChannels(HVObject& hv)
{
    LwsReader& r = m_reader;
    while (moreEntries())
    {
        const std::string_view name = r.readString();
        if (!readChannel(name, hv))
            r.skipBlock();
    }
}

void LwsPluginReader::readTextures(HVObject& hv)
{
    LwsReader& r = m_reader;
    while (moreEntries())
    {
        if (r.readString() != "TextureBlock")
        {
            r.skipBlock();
            continue;
        }
        skip(1);
        // Each "TextureBlock" gets its own layer, appended in file order behind those the renderer
        // already holds.
        auto layer = std::make_unique<TextureLayer>();
        readTextureBlock(*layer);
        hv.textureLayers.push_back(std::move(layer));
    }
}

void LwsPluginReader::readTextureBlock(TextureLayer& layer)
{
    LwsReader& r = m_reader;
    while (moreEntries())
    {
        const std::string_view name = r.readString();
        if (name == "Texture")
        {
            while (moreEntries())
            {
                const std::string_view kind = r.readString();
                if (kind == "Procedural")
                    readTextureSource(layer, TextureLayer::BLOCK_PROC);
                else if (kind == "ImageMap")
                    readTextureSource(layer, TextureLayer::BLOCK_IMAP);
                else if (kind == "Gradient")
                    readTextureSource(layer, TextureLayer::BLOCK_GRAD);
                else
                    r.skipBlock();
            }
        }
        else if (name == "TextureMap")
            readTextureMap(layer);
        else if (name == "Projection")
            layer.projection = r.readInt();
        else if (name == "Axis")
            layer.axis = r.readInt();
        else if (name == "Image")
            readImage(layer);
        else if (name == "WrapOptions")
        {
            const int32_t width = r.readInt();
            const int32_t height = r.readInt();
            // Uses layer.projection as it stands now, so a "Projection" entry has to come before
            // "WrapOptions" to influence the address modes.
            applyWrapOptions(layer, width, height, addressCaps);
        }
        else if (name == "WidthWrap" || name == "HeightWrap")
        {
            (name == "WidthWrap" ? layer.wrapWidth : layer.wrapHeight) = r.readFloat();
            skip(1);
        }
        else if (name == "AntiAliasing")
        {
            layer.antialias = r.readToken() != "0";
            if (layer.antialias)
                layer.antialiasStrength = r.readFloat();
        }
        else if (name == "PixelBlending")
            layer.pixelBlending = r.readToken() != "0";
        else if (name == "TextureValue")
            skip(1);
        else
            r.skipBlock();
    }
}

// The block type is set before any entry is read, so a source without entries still fixes it. If
// one "Texture" block holds several sources, they all write to the same layer: the last type
// stays, and fields it does not mention keep their earlier values.
void LwsPluginReader::readTextureSource(TextureLayer& layer, int32_t blockType)
{
    LwsReader& r = m_reader;
    layer.blockType = blockType;
    skip(1);
    while (moreEntries())
    {
        const std::string_view name = r.readString();
        if (name == "Channel")
            layer.channel = r.readInt();
        else if (name == "Opacity")
        {
            layer.opacityType = r.readInt();
            layer.opacity.value = r.readFloat();
            if (r.readToken() == "1")
                r.readEnvelope(layer.opacity, false);
            // The token after the value (or after the envelope's "}").
            skip(1);
        }
        else if (name == "Enable")
            layer.enabled = r.readToken() != "0";
        else if (name == "Negative")
            layer.negative = r.readToken() != "0";
        else
            r.skipBlock();
    }
}

// No unit is converted on this path: readColourChannel reads plain floats and asks for envelopes
// without degrees, so the rotation is stored in the unit of the file.
void LwsPluginReader::readTextureMap(TextureLayer& layer)
{
    LwsReader& r = m_reader;
    while (moreEntries())
    {
        const std::string_view name = r.readString();
        AnimatedFloat* target = name == "Center" ? layer.center
                                : name == "Size" ? layer.size
                                : name == "Rotation" ? layer.rotation
                                                     : nullptr;
        if (target)
            readColourChannel(target);
        else if (name == "RefObject" || name == "Coordinates")
            skip(1);
        else
            r.skipBlock();
    }
}

// Handles two nested blocks: the loop ends past the "}" of the clip, and expectClose then takes
// the one of the image. If "Still" occurs more than once, the last name counts.
void LwsPluginReader::readImage(TextureLayer& layer)
{
    LwsReader& r = m_reader;
    if (r.readString() != "Clip")
    {
        r.skipBlock();
        return;
    }
    std::string fileName;
    while (moreEntries())
    {
        if (r.readString() == "Still")
            fileName = std::string(r.readToken());
        else
            r.skipBlock();
    }
    // The "}" of the image block.
    r.expectClose();
    // Without a still image the layer keeps the texture pointer it had.
    if (fileName.empty())
        return;
    // A drive letter: "C:name" is "C:/name".
    if (fileName.size() > 1 && fileName[1] == ':')
        fileName = fileName.substr(0, 2) + "/" + fileName.substr(2);
    // "_nodxt" anywhere in the name leaves out TEXTURE_STAGED. The same flags serve the lookup and
    // a newly made texture, so both ask for the same kind.
    const uint32_t flags = fileName.find("_nodxt") != std::string::npos ? TEXTURE_MIPMAPPED
                                                                        : TEXTURE_STAGED | TEXTURE_MIPMAPPED;
    Meta* meta = m_scene.meta;
    Texture* texture = meta ? meta->findTexture(fileName, flags) : nullptr;
    if (!texture && meta)
    {
        auto made = std::make_unique<ImageTexture>(m_scene.engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED);
        // Named also without a file to bind, so later blocks share it.
        made->name = fileName;
        if (m_file)
            made->setFile(fileName.c_str(), *m_file, false);
        made->setFlags(flags);
        // Taken before the move, after which made is empty and the meta owns the texture.
        texture = made.get();
        meta->textures.push_back(std::move(made));
    }
    // A plain pointer, null when the scene has no meta, as there is then nothing to own a new
    // texture.
    layer.texture = texture;
}

// A mode the device lacks falls back step by step to 1, which needs no capability. Type 0 gives 4
// with border, 3 with only clamp and 1 with neither; type 1 and unknown types give 1.
int32_t LwsPluginReader::addressMode(int32_t wrapType, const AddressCaps& caps)
{
    switch (wrapType)
    {
    case 0:
        return caps.border ? 4 : caps.clamp ? 3 : 1;
    case 2:
        return caps.mirror ? 2 : 1;
    case 3:
        return caps.clamp ? 3 : 1;
    default:
        return 1;
    }
}

void LwsPluginReader::applyWrapOptions(TextureLayer& layer, int32_t widthType, int32_t heightType,
                                       const AddressCaps& caps)
{
    layer.addressV = addressMode(heightType, caps);
    // Without separate modes the height type decides both directions: width type 1 and height type
    // 3 then give 3 for u and v where clamp is offered.
    layer.addressU = caps.independentUV ? addressMode(widthType, caps) : layer.addressV;
    // Comes last because the projection overrides the file's wrap types: spherical forces both
    // directions to 1, cylindrical only u, leaving v as computed above.
    if (layer.projection == TextureLayer::PROJECTION_SPHERICAL)
        layer.addressU = layer.addressV = 1;
    else if (layer.projection == TextureLayer::PROJECTION_CYLINDRICAL)
        layer.addressU = 1;
}
