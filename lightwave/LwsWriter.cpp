#include "lightwave/LwsWriter.h"

#include "animation/Envelope.h"
#include "foundation/CLocale.h"
#include "foundation/Log.h"
#include "foundation/Report.h"
#include "lightwave/LwOutputFile.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "render/textures/Texture.h"
#include "render/textures/VideoTexture.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Object.h"
#include "scene/Scene.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;

// The default node rotation order (heading, pitch, bank).
constexpr int32_t DEFAULT_ROTATION_ORDER[3] = {Node::AXIS_Y, Node::AXIS_X, Node::AXIS_Z};

// Angles are held in radians and written in degrees, as floats: a whole
// number of degrees is written as that number.
enum Conversion
{
    PLAIN,
    DEGREES,
};

// The fewest significant digits from 8 on that read back as the float.
std::string formatReal(float value, Conversion conversion)
{
    if (conversion == DEGREES)
        value = static_cast<float>(double(value) * RADIANS_TO_DEGREES);
    if (!std::isfinite(value))
        return "0";
    char text[64];
    std::string best;
    for (int precision = 8; precision <= 9; ++precision)
    {
        const auto result =
            std::to_chars(text, text + sizeof text - 1, double(value), std::chars_format::general, precision);
        *result.ptr = '\0';
        best.assign(text, result.ptr);
        if (static_cast<float>(parseDouble(text)) == value)
            break;
    }
    return best;
}

std::string hex(uint32_t id)
{
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, id, 16);
    return std::string(text, result.ptr);
}

// The envelope of an animated value; null for a plain value, for another
// kind of dynamic value and for an envelope of fewer than two keys (which
// the reader takes as a plain value).
const Envelope* envelopeOf(const AnimatedFloat& value)
{
    const Envelope* envelope = value.envelope ? value.envelope->asEnvelope() : nullptr;
    return envelope && envelope->keys.size() >= 2 ? envelope : nullptr;
}

// The plain value of an animated value: a dynamic value of another kind
// is taken at time 0, an envelope of one key is its key's value.
float plainValue(const AnimatedFloat& value)
{
    if (!value.envelope)
        return value.value;
    const Envelope* envelope = value.envelope->asEnvelope();
    if (!envelope)
        return static_cast<float>(value.envelope->evaluate(0.0));
    return envelope->keys.size() == 1 ? envelope->keys.front().value : value.value;
}

// The nine channels of a node in motion-block order.
const AnimatedFloat* channelOf(const Node& node, int k)
{
    switch (k)
    {
    case 0:
    case 1:
    case 2:
        return &node.position[k];
    case 3:
        return &node.heading;
    case 4:
        return &node.pitch;
    case 5:
        return &node.bank;
    default:
        return &node.scale[k - 6];
    }
}

// A clip's file name as the scene file holds it: as it stands where the
// reader's line of tokens gives it back unchanged, else in quotes (a quoted
// string may hold line breaks, braces and any spacing; it cannot hold a
// quote, so such a name stays as it is).
std::string clipName(const std::string& name)
{
    const bool plain =
        name.empty() || (name.front() != '"' && name.front() != ' ' && name.back() != ' ' &&
                         std::none_of(name.begin(), name.end(), [](char c) {
                             return c == '{' || c == '}' || (static_cast<unsigned char>(c) <= 32 && c != ' ');
                         }));
    if (plain || name.find('"') != std::string::npos)
        return name;
    return '"' + name + '"';
}

std::string clipText(const Texture& texture)
{
    const bool video = dynamic_cast<const VideoTexture*>(&texture) != nullptr;
    return std::string("{ Clip\n  { ") + (video ? "Animation" : "Still") + "\n    " + clipName(texture.name) +
           "\n  }\n}";
}
}

std::string LwsWriter::formatFloat(float value, bool degrees)
{
    return formatReal(value, degrees ? DEGREES : PLAIN);
}

void LwsWriter::line(const std::string& text)
{
    m_out += text;
    m_out += '\n';
}

void LwsWriter::number(float value, bool degrees)
{
    m_out += formatFloat(value, degrees);
}

void LwsWriter::writeEnvelope(const Envelope& envelope, bool degrees)
{
    const Conversion conversion = degrees ? DEGREES : PLAIN;
    line("{ Envelope");
    line("  " + std::to_string(envelope.keys.size()));
    for (const EnvelopeKey& key : envelope.keys)
    {
        // The parameters where the reader takes them: TCB in p1 to p3,
        // Hermite and Bezier tangents in p4 and p5, 2-D Bezier handles in
        // p1 to p4 (times as they are, values in the value's unit).
        float p[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        Conversion pc[6] = {PLAIN, PLAIN, PLAIN, PLAIN, PLAIN, PLAIN};
        switch (key.shape)
        {
        case Envelope::SHAPE_TCB:
            p[0] = key.tension;
            p[1] = key.continuity;
            p[2] = key.bias;
            break;
        case Envelope::SHAPE_HERMITE:
        case Envelope::SHAPE_BEZIER:
            p[3] = key.param[0];
            p[4] = key.param[1];
            pc[3] = pc[4] = conversion;
            break;
        case Envelope::SHAPE_BEZIER2D:
            for (int i = 0; i < 4; ++i)
                p[i] = key.param[i];
            pc[1] = pc[3] = conversion;
            break;
        default:
            break;
        }
        std::string text = "  Key " + formatReal(key.value, conversion) + ' ' + formatReal(key.time, PLAIN) + ' ' +
                           std::to_string(key.shape);
        for (int i = 0; i < 6; ++i)
            text += ' ' + formatReal(p[i], pc[i]);
        line(text);
    }
    line("  Behaviors " + std::to_string(envelope.preBehaviour) + ' ' + std::to_string(envelope.postBehaviour));
    line("}");
}

void LwsWriter::writeConstantEnvelope(float value, bool degrees)
{
    line("{ Envelope");
    line("  1");
    line("  Key " + formatFloat(value, degrees) + " 0 0 0 0 0 0 0 0");
    line("  Behaviors 1 1");
    line("}");
}

void LwsWriter::writeAnimatedValue(const AnimatedFloat& value, bool degrees)
{
    if (const Envelope* envelope = envelopeOf(value))
    {
        line("(envelope)");
        writeEnvelope(*envelope, degrees);
        return;
    }
    number(plainValue(value), degrees);
    m_out += '\n';
}

void LwsWriter::writeMotion(const Node& node)
{
    // A camera's scale is not part of its motion unless it was given one.
    int count = 9;
    if (node.type == Node::TYPE_CAMERA)
    {
        count = 6;
        for (int k = 6; k < 9; ++k)
            if (envelopeOf(*channelOf(node, k)) || plainValue(*channelOf(node, k)) != 1.0f)
                count = 9;
    }
    line("NumChannels " + std::to_string(count));
    for (int k = 0; k < count; ++k)
    {
        line("Channel " + std::to_string(k));
        const AnimatedFloat& channel = *channelOf(node, k);
        if (const Envelope* envelope = envelopeOf(channel))
            writeEnvelope(*envelope);
        else
            writeConstantEnvelope(plainValue(channel));
    }
}

uint32_t LwsWriter::idOf(const Node* node) const
{
    const auto found = node ? m_ids.find(node) : m_ids.end();
    return found == m_ids.end() ? 0 : found->second;
}

void LwsWriter::writeLinks(const Node& node)
{
    if (const uint32_t parent = idOf(node.parent))
        line("ParentItem " + hex(parent));
    if (const uint32_t target = idOf(node.target))
        line("TargetItem " + hex(target));
}

void LwsWriter::writeNodeKeywords(const Node& node)
{
    line("PivotPosition " + formatFloat(node.pivotPosition.x) + ' ' + formatFloat(node.pivotPosition.y) + ' ' +
         formatFloat(node.pivotPosition.z));
    // Held as pitch, heading, bank; written as heading, pitch, bank.
    line("PivotRotation " + formatReal(node.pivotRotation[1], DEGREES) + ' ' +
         formatReal(node.pivotRotation[0], DEGREES) + ' ' +
         formatReal(node.pivotRotation[2], DEGREES));
    line("HController " + std::to_string(node.hController));
    line("PController " + std::to_string(node.pController));
    line("BController " + std::to_string(node.bController));
    line("PathAlignLookAhead " + formatFloat(node.pathAlignLookAhead));
    writeLinks(node);
}

void LwsWriter::writeObjects(const Scene& scene)
{
    for (const auto& entry : scene.objects)
    {
        if (!entry)
            continue;
        const Object& object = *entry;
        const Mesh* mesh = object.firstMesh();
        const std::string fileName = mesh ? makeObjectFileName(*mesh) : std::string();
        if (!fileName.empty())
            line("LoadObjectLayer " + std::to_string(mesh->layerNumber + 1) + ' ' + fileName);
        else
            line("AddNullObject " + (object.name.empty() ? std::string("null") : object.name));
        line("ShowObject 6 3");
        line("ObjectMotion");
        writeMotion(object);
        writeNodeKeywords(object);
        if (object.hidden)
            line("UnseenByCamera");
        line("UnaffectedByFog " + std::to_string(object.noFog ? 1 : 0));
        line("ShadowOptions " + std::to_string(int32_t(object.shadowOptions)));
        if (object.displacement)
            line("BumpDisplacement");
        for (int32_t light : object.excludedLights)
            if (light >= 0 && size_t(light) < scene.lights.size())
                if (const uint32_t id = idOf(scene.lights[size_t(light)].get()))
                    line("ExcludeLight " + hex(id));
        line("");
    }
}

void LwsWriter::writeLights(const Scene& scene)
{
    for (const auto& entry : scene.lights)
    {
        if (!entry)
            continue;
        const Light& light = *entry;
        line("AddLight");
        line("LightName " + light.name);
        line("ShowLight 1 5");
        line("LightMotion");
        writeMotion(light);
        writeNodeKeywords(light);
        // One "(envelope)" and the three blocks when any component has an
        // envelope, a plain component as a one-key block.
        if (envelopeOf(light.colour[0]) || envelopeOf(light.colour[1]) || envelopeOf(light.colour[2]))
        {
            line("LightColor (envelope)");
            for (const AnimatedFloat& c : light.colour)
            {
                if (const Envelope* envelope = envelopeOf(c))
                    writeEnvelope(*envelope);
                else
                    writeConstantEnvelope(plainValue(c));
            }
        }
        else
            line("LightColor " + formatFloat(plainValue(light.colour[0])) + ' ' +
                 formatFloat(plainValue(light.colour[1])) + ' ' + formatFloat(plainValue(light.colour[2])));
        m_out += "LightIntensity ";
        writeAnimatedValue(light.intensity);
        line("LightType " + std::to_string(light.lightType));
        line("LightFalloffType " + std::to_string(light.falloffType));
        m_out += "LightRange ";
        writeAnimatedValue(light.range);
        m_out += "LightConeAngle ";
        writeAnimatedValue(light.coneAngle, true);
        m_out += "LightEdgeAngle ";
        writeAnimatedValue(light.edgeAngle, true);
        line("AffectDiffuse " + std::to_string(light.noDiffuse ? 0 : 1));
        line("AffectSpecular " + std::to_string(light.noSpecular ? 0 : 1));
        line("AffectOpenGL " + std::to_string(light.noOpenGL ? 0 : 1));
        line("LensFlare " + std::to_string(light.lensFlareFlag ? 1 : 0));
        m_out += "FlareIntensity ";
        writeAnimatedValue(light.FlareIntensity);
        line("LensFlareFade " + std::to_string(light.LensFlareFade));
        line("LensFlareOptions " + std::to_string(light.LensFlareOptions));
        line("FlareNominalDistance " + formatFloat(light.FlareNominalDistance));
        m_out += "FlareRotationAngle ";
        writeAnimatedValue(light.FlareRotationAngle);
        if (light.texProj && !light.texProj->name.empty())
        {
            line("LightProjImage");
            line(clipText(*light.texProj));
        }
        line("ShadowType " + std::to_string(light.shadowType));
        line("ShadowMapSize " + std::to_string(light.shadowMapSize));
        // The softness is −2^−fuzziness.
        if (light.shadowSoftness < 0.0f && std::isfinite(light.shadowSoftness))
            line("ShadowFuzziness " + formatFloat(float(-std::log2(-double(light.shadowSoftness)))));
        line("");
    }
}

void LwsWriter::writeCameras(const Scene& scene)
{
    for (const auto& entry : scene.cameras)
    {
        if (!entry)
            continue;
        const Camera& camera = *entry;
        line("AddCamera");
        line("CameraName " + (camera.name.empty() ? std::string("Camera") : camera.name));
        line("ShowCamera 1 2");
        line("CameraMotion");
        writeMotion(camera);
        writeNodeKeywords(camera);
        m_out += "ZoomFactor ";
        writeAnimatedValue(camera.zoom);
        line("EyeSeparation " + formatFloat(camera.eyeSeparation));
        line("");
    }
}

void LwsWriter::noteLeftOut(const char* kind)
{
    for (const std::string& k : m_leftOut)
        if (k == kind)
            return;
    m_leftOut.push_back(kind);
}

void LwsWriter::collectLeftOut(const Scene& scene)
{
    auto ownKeywords = [](const Node& node) {
        return !std::equal(std::begin(DEFAULT_ROTATION_ORDER), std::end(DEFAULT_ROTATION_ORDER),
                           std::begin(node.rotationOrder));
    };
    for (const auto& object : scene.objects)
    {
        if (!object)
            continue;
        Mesh* mesh = object->firstMesh();
        PolyMesh* poly = mesh ? mesh->asPolyMesh() : nullptr;
        if (poly && !poly->bones.empty())
            noteLeftOut("bones");
        if (object->hyperVoxels)
            noteLeftOut("HyperVoxels");
        if (object->lods.size() > 1)
            noteLeftOut("plug-ins");
        if (ownKeywords(*object) || object->materialSurface)
            noteLeftOut("own keywords");
        if (object->sound)
            noteLeftOut("sounds");
    }
    if (!scene.particles.emitters.empty() || !scene.particles.forces.empty())
        noteLeftOut("particle effects");
    if (scene.background)
        noteLeftOut("backdrop picture");
    for (const auto& light : scene.lights)
        if (light && (ownKeywords(*light) || light->viewAxis != Node::AXIS_Z))
            noteLeftOut("own keywords");
    for (const auto& camera : scene.cameras)
        if (camera && (ownKeywords(*camera) || camera->viewAxis != Node::AXIS_Z))
            noteLeftOut("own keywords");
}

void LwsWriter::writeScene(const Scene& scene)
{
    // Items are numbered as written: a null entry of a list takes no number.
    m_ids.clear();
    uint32_t n = 0;
    for (const auto& object : scene.objects)
        if (object)
            m_ids[object.get()] = 0x10000000u + n++;
    n = 0;
    for (const auto& light : scene.lights)
        if (light)
            m_ids[light.get()] = 0x20000000u + n++;
    n = 0;
    for (const auto& camera : scene.cameras)
        if (camera)
            m_ids[camera.get()] = 0x30000000u + n++;
    m_leftOut.clear();
    collectLeftOut(scene);

    auto frame = [](double f) {
        return std::isfinite(f) && std::fabs(f) < 2147483647.0 ? std::to_string(std::llround(f)) : std::string("0");
    };
    line("LWSC");
    line("3");
    line("");
    line("FirstFrame " + frame(scene.firstFrame));
    line("LastFrame " + frame(scene.lastFrame));
    line("FrameStep 1");
    line("PreviewFirstFrame " + frame(scene.previewFirstFrame));
    line("PreviewLastFrame " + frame(scene.previewLastFrame));
    line("PreviewFrameStep 1");
    line("CurrentFrame 0");
    line("FramesPerSecond " + formatFloat(float(scene.framesPerSecond)));
    line("");

    writeObjects(scene);

    line("AmbientColor " + formatFloat(scene.ambientColour.r) + ' ' + formatFloat(scene.ambientColour.g) + ' ' +
         formatFloat(scene.ambientColour.b));
    m_out += "AmbientIntensity ";
    writeAnimatedValue(scene.ambientIntensity);
    m_out += "GlobalLightIntensity ";
    writeAnimatedValue(scene.globalLightIntensity);
    m_out += "GlobalFlareIntensity ";
    writeAnimatedValue(scene.globalFlareIntensity);
    line("");

    writeLights(scene);
    writeCameras(scene);

    line("SolidBackdrop 1");
    line("BackdropColor " + formatFloat(scene.backdropColour.r) + ' ' + formatFloat(scene.backdropColour.g) + ' ' +
         formatFloat(scene.backdropColour.b));
    // The renderer's fog modes in the file's numbers: linear 1,
    // exponential 2, squared exponential 3.
    int fogType = 0;
    switch (scene.fogType)
    {
    case 3: fogType = 1; break;
    case 1: fogType = 2; break;
    case 2: fogType = 3; break;
    default: break;
    }
    line("FogType " + std::to_string(fogType));
    line("FogMinDistance " + formatFloat(scene.fogStart));
    line("FogMaxDistance " + formatFloat(scene.fogEnd));
    line("FogColor " + formatFloat(scene.fogColour.r) + ' ' + formatFloat(scene.fogColour.g) + ' ' +
         formatFloat(scene.fogColour.b));
    line("");
    line("GridNumber " + std::to_string(scene.gridNumber));
    line("GridSize " + formatFloat(scene.gridSize));
    line("");
    line("CurrentObject 0");
    line("CurrentLight 0");
    line("CurrentCamera 0");
}

std::string makeObjectFileName(const Mesh& mesh)
{
    return mesh.owner ? mesh.owner->name : std::string();
}

bool saveLWS(const Scene& scene, const std::string& path)
{
    std::string text;
    LwsWriter writer(text);
    writer.writeScene(scene);
    if (!writeOutputFile(path, text.data(), text.size()))
    {
        reportError(REPORT_LOAD, ("The scene file " + path + " could not be written.").c_str());
        return false;
    }
    if (!writer.leftOut().empty())
    {
        std::string kinds;
        for (const std::string& kind : writer.leftOut())
            kinds += (kinds.empty() ? "" : ", ") + kind;
        logStream << path << ": not written (the scene file cannot hold them): " << kinds << '\n';
        logStream.flush();
    }
    return true;
}
