#include "lightwave/LwsWriter.h"

#include "animation/Envelope.h"
#include "foundation/CLocale.h"
#include "foundation/Log.h"
#include "foundation/Report.h"
#include "lightwave/LwOutputFile.h"
#include "lightwave/LwsReader.h"
#include "lightwave/LwsSceneReader.h"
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
#include <optional>
#include <unordered_set>

namespace
{
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;

// The default node rotation order (heading, pitch, bank).
constexpr int32_t DEFAULT_ROTATION_ORDER[3] = {Node::AXIS_Y, Node::AXIS_X, Node::AXIS_Z};

std::string digits(double value, int precision)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    return std::string(text, result.ptr);
}

float readPlain(const std::string& text)
{
    return static_cast<float>(parseDouble(text.c_str()));
}

float readDegrees(const std::string& text)
{
    return LwsReader::radians(parseDouble(text.c_str()));
}

// The fewest significant digits from 8 on that read back as the float.
std::string plainText(float value)
{
    if (!std::isfinite(value))
        return "0";
    std::string text = digits(value, 8);
    return readPlain(text) == value ? text : digits(value, 9);
}

// The degrees that the reader turns into exactly these radians: the float
// degrees in the fewest digits, else more digits of the exact product.
bool degreesReadingAs(float radians, std::string& text)
{
    const double degrees = double(radians) * RADIANS_TO_DEGREES;
    text = plainText(static_cast<float>(degrees));
    for (int precision = 9; readDegrees(text) != radians; ++precision)
    {
        if (precision > 17)
            return false;
        text = digits(degrees, precision);
    }
    return true;
}

// An angle held in radians, written in degrees. Radians that no text reads
// as become those read from the plainest text, which one does; so what is
// written reads back to a value written the same way again.
std::string degreesText(float radians)
{
    if (!std::isfinite(radians))
        return "0";
    std::string text;
    if (degreesReadingAs(radians, text))
        return text;
    const std::string plain = plainText(static_cast<float>(double(radians) * RADIANS_TO_DEGREES));
    return degreesReadingAs(readDegrees(plain), text) ? text : plain;
}

std::string numberText(float value, bool degrees)
{
    return degrees ? degreesText(value) : plainText(value);
}

// The "ShadowFuzziness" of a softness: the value whose softness, as the
// reader makes it, is written as the same text. None where the reader
// would make no such softness (0, positive or not finite).
std::optional<std::string> fuzzinessText(float softness)
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (!(softness < 0.0f) || !std::isfinite(softness))
            return std::nullopt;
        const std::string text = plainText(static_cast<float>(-std::log2(-double(softness))));
        const float read = LwsSceneReader::shadowSoftness(readPlain(text));
        if (read < 0.0f && std::isfinite(read) &&
            plainText(static_cast<float>(-std::log2(-double(read)))) == text)
            return text;
        softness = read;
    }
    return std::nullopt;
}

std::string hex(uint32_t id)
{
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, id, 16);
    return std::string(text, result.ptr);
}

bool knownShape(int32_t shape)
{
    return shape >= Envelope::SHAPE_TCB && shape <= Envelope::SHAPE_BEZIER2D;
}

// The keys the reader keeps: those of the six shapes it knows.
size_t knownKeys(const Envelope& envelope)
{
    return size_t(std::count_if(envelope.keys.begin(), envelope.keys.end(),
                                [](const EnvelopeKey& key) { return knownShape(key.shape); }));
}

// The envelope of an animated value; null for a plain value, for another
// kind of dynamic value and for an envelope of fewer than two keys that the
// reader keeps (which it takes as a plain value).
const Envelope* envelopeOf(const AnimatedFloat& value)
{
    const Envelope* envelope = value.envelope ? value.envelope->asEnvelope() : nullptr;
    return envelope && knownKeys(*envelope) >= 2 ? envelope : nullptr;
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
    for (const EnvelopeKey& key : envelope->keys)
        if (knownShape(key.shape))
            return knownKeys(*envelope) == 1 ? key.value : value.value;
    return value.value;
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

// Where a name read to the end of its line stands in the file.
enum NamePlace
{
    // After its keyword: item names.
    AFTER_KEYWORD,
    // After "LoadObjectLayer" and the layer: object file names.
    OBJECT_FILE,
    // On a line of its own in a clip block: clip file names.
    IN_CLIP,
};

// The name the reader reads from `text` written in its place and followed
// by a line end; nullopt when tokens would be left over on later lines.
std::optional<std::string> readBack(const std::string& text, NamePlace place)
{
    std::string name;
    size_t next = 0;
    const LwsTokens tokens((place == IN_CLIP ? "" : "K ") + text + "\n");
    switch (place)
    {
    case AFTER_KEYWORD:
    {
        LwsReader reader(tokens);
        reader.readToken();
        if (!reader.atEnd() && reader.line() == tokens.line(0))
            name = reader.readLine();
        next = reader.index();
        break;
    }
    case OBJECT_FILE:
        name = LwsSceneReader::objectFileName(tokens, 1, tokens.line(0), next);
        next = std::max<size_t>(next, 1);
        break;
    case IN_CLIP:
    {
        LwsReader reader(tokens);
        name = reader.readLineInBlock();
        next = reader.index();
        break;
    }
    }
    if (next < tokens.count())
        return std::nullopt;
    return name;
}

bool isSeparator(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// True when a quote in the text would open a quoted token (one at its start
// or after a separator): such a token runs to the next quote of the file.
bool opensQuote(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '"' && (i == 0 || isSeparator(text[i - 1])))
            return true;
    return false;
}

// How a name read to the end of its line is written: as it stands when it
// reads back so, else in quotes (a quoted token holds any byte but a
// quote). A name that neither gives back (a quote beside a line break, a
// drive without its separator) is written as the reader gives back the
// name with its separators made blanks and the quotes that would open a
// quoted token left out, so that what is written reads back as itself.
std::string nameText(std::string name, NamePlace place)
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        if (!opensQuote(name) && readBack(name, place) == name)
            return name;
        const std::string quoted = '"' + name + '"';
        if (name.find('"') == std::string::npos && readBack(quoted, place) == name)
            return quoted;
        std::string plain;
        for (char c : name)
        {
            if (c == '"' && (plain.empty() || plain.back() == ' '))
                continue;
            plain += isSeparator(c) ? ' ' : c;
        }
        name = readBack(plain, place).value_or(std::string());
    }
    return {};
}

std::string colourText(const Color4f& colour)
{
    return plainText(colour.r) + ' ' + plainText(colour.g) + ' ' + plainText(colour.b);
}

std::string clipText(const Texture& texture, const std::string& name)
{
    const bool video = dynamic_cast<const VideoTexture*>(&texture) != nullptr;
    return std::string("{ Clip\n  { ") + (video ? "Animation" : "Still") + "\n    " + name + "\n  }\n}";
}
}

std::string LwsWriter::formatFloat(float value, bool degrees)
{
    return numberText(value, degrees);
}

void LwsWriter::line(const std::string& text)
{
    m_out += text;
    m_out += '\n';
}

void LwsWriter::lines(std::initializer_list<const char*> texts)
{
    for (const char* text : texts)
        line(text);
}

void LwsWriter::number(float value, bool degrees)
{
    m_out += formatFloat(value, degrees);
}

void LwsWriter::writeEnvelope(const Envelope& envelope, bool degrees)
{
    // Keys of a shape the reader does not know would be dropped by it (and
    // reported), so they are left out here.
    line("{ Envelope");
    line("  " + std::to_string(knownKeys(envelope)));
    for (const EnvelopeKey& key : envelope.keys)
    {
        if (!knownShape(key.shape))
            continue;
        // The parameters where the reader takes them: TCB in p1 to p3,
        // Hermite and Bezier tangents in p4 and p5, 2-D Bezier handles in
        // p1 to p4 (times as they are, values in the value's unit).
        float p[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        bool converted[6] = {false, false, false, false, false, false};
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
            converted[3] = converted[4] = degrees;
            break;
        case Envelope::SHAPE_BEZIER2D:
            for (int i = 0; i < 4; ++i)
                p[i] = key.param[i];
            converted[1] = converted[3] = degrees;
            break;
        default:
            break;
        }
        std::string text = "  Key " + numberText(key.value, degrees) + ' ' + plainText(key.time) + ' ' +
                           std::to_string(key.shape);
        for (int i = 0; i < 6; ++i)
            text += ' ' + numberText(p[i], converted[i]);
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

bool LwsWriter::reaches(const Node* from, const Node* to) const
{
    std::vector<const Node*> pending{from};
    std::unordered_set<const Node*> seen;
    while (!pending.empty())
    {
        const Node* node = pending.back();
        pending.pop_back();
        if (node == to)
            return true;
        if (!node || !seen.insert(node).second)
            continue;
        const auto links = m_links.find(node);
        if (links != m_links.end())
        {
            pending.push_back(links->second.parent);
            pending.push_back(links->second.target);
        }
    }
    return false;
}

void LwsWriter::chooseLinks(const std::vector<const Node*>& written)
{
    // The reader makes the links in the order of the file and leaves out
    // one that would close a cycle; then it cuts every link that would make
    // a chain longer than its cap. The same links are chosen here, so that
    // every link written is one the reader makes.
    m_links.clear();
    for (const Node* node : written)
    {
        Links& links = m_links[node];
        if (idOf(node->parent) && !reaches(node->parent, node))
            links.parent = node->parent;
        if (idOf(node->target) && !reaches(node->target, node))
            links.target = node->target;
    }
    // Depths along the links, from the ends of the chains up.
    std::unordered_map<const Node*, int32_t> depth;
    auto depthOf = [&depth](const Node* node) { return node ? depth.at(node) : -1; };
    for (const Node* start : written)
    {
        std::vector<const Node*> pending{start};
        while (!pending.empty())
        {
            const Node* node = pending.back();
            if (depth.count(node))
            {
                pending.pop_back();
                continue;
            }
            Links& links = m_links[node];
            bool ready = true;
            for (const Node* next : {links.parent, links.target})
                if (next && !depth.count(next))
                {
                    pending.push_back(next);
                    ready = false;
                }
            if (!ready)
                continue;
            if (depthOf(links.parent) + 1 > LwsSceneReader::MAX_CHAIN)
                links.parent = nullptr;
            if (depthOf(links.target) + 1 > LwsSceneReader::MAX_CHAIN)
                links.target = nullptr;
            depth[node] = std::max(depthOf(links.parent), depthOf(links.target)) + 1;
            pending.pop_back();
        }
    }
}

void LwsWriter::writeLinks(const Node& node)
{
    const auto links = m_links.find(&node);
    if (links == m_links.end())
        return;
    if (const uint32_t parent = idOf(links->second.parent))
        line("ParentItem " + hex(parent));
    if (const uint32_t target = idOf(links->second.target))
        line("TargetItem " + hex(target));
}

void LwsWriter::writeNodeKeywords(const Node& node)
{
    line("PivotPosition " + formatFloat(node.pivotPosition.x) + ' ' + formatFloat(node.pivotPosition.y) + ' ' +
         formatFloat(node.pivotPosition.z));
    // Held as pitch, heading, bank; written as heading, pitch, bank.
    line("PivotRotation " + degreesText(node.pivotRotation[1]) + ' ' + degreesText(node.pivotRotation[0]) + ' ' +
         degreesText(node.pivotRotation[2]));
    line("HController " + std::to_string(node.hController));
    line("PController " + std::to_string(node.pController));
    line("BController " + std::to_string(node.bController));
    line("PathAlignLookAhead " + formatFloat(node.pathAlignLookAhead));
}

void LwsWriter::writeObjects(const Scene& scene)
{
    for (const auto& entry : scene.objects)
    {
        if (!entry)
            continue;
        const Object& object = *entry;
        const Mesh* mesh = object.firstMesh();
        const std::string fileName = mesh ? nameText(makeObjectFileName(*mesh), OBJECT_FILE) : std::string();
        // The reader makes an object of an occluder's file an occluder, and
        // hides it.
        bool hidden = object.hidden;
        if (!fileName.empty())
        {
            line("LoadObjectLayer " + std::to_string(mesh->layerNumber + 1) + ' ' + fileName);
            hidden = hidden || LwsSceneReader::makesOccluder(readBack(fileName, OBJECT_FILE).value_or(""));
        }
        else
        {
            const std::string name = nameText(object.name, AFTER_KEYWORD);
            line("AddNullObject " + (name.empty() ? std::string("null") : name));
        }
        line("ShowObject 6 3");
        line("ObjectMotion");
        writeMotion(object);
        line("LockedChannels 40");
        writeNodeKeywords(object);
        writeLinks(object);
        if (hidden)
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
        line("LightName " + nameText(light.name, AFTER_KEYWORD));
        line("ShowLight 1 5");
        line("LightMotion");
        writeMotion(light);
        writeNodeKeywords(light);
        writeLinks(light);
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
        line("LensFlare " + std::to_string(light.lensFlareFlag ? 1 : 0));
        m_out += "FlareIntensity ";
        writeAnimatedValue(light.FlareIntensity);
        line("FlareDissolve 0");
        line("LensFlareFade " + std::to_string(light.LensFlareFade));
        line("LensFlareOptions " + std::to_string(light.LensFlareOptions));
        line("FlareNominalDistance " + formatFloat(light.FlareNominalDistance));
        m_out += "FlareRotationAngle ";
        writeAnimatedValue(light.FlareRotationAngle);
        line("AffectSpecular " + std::to_string(light.noSpecular ? 0 : 1));
        line("AffectDiffuse " + std::to_string(light.noDiffuse ? 0 : 1));
        line("AffectOpenGL " + std::to_string(light.noOpenGL ? 0 : 1));
        line("AffectCaustics 0");
        line("LightFalloffType " + std::to_string(light.falloffType));
        m_out += "LightRange ";
        writeAnimatedValue(light.range);
        m_out += "LightConeAngle ";
        writeAnimatedValue(light.coneAngle, true);
        m_out += "LightEdgeAngle ";
        writeAnimatedValue(light.edgeAngle, true);
        if (light.texProj)
        {
            const std::string name = nameText(light.texProj->name, IN_CLIP);
            if (!name.empty())
            {
                line("LightProjImage");
                line(clipText(*light.texProj, name));
            }
        }
        line("ShadowType " + std::to_string(light.shadowType));
        line("ShadowMapSize " + std::to_string(light.shadowMapSize));
        // The softness is −2^−fuzziness.
        if (const auto fuzziness = fuzzinessText(light.shadowSoftness))
            line("ShadowFuzziness " + *fuzziness);
        line("ShadowColor 0 0 0");
        line("");
    }
}

void LwsWriter::writeCameras(const Scene& scene)
{
    // No empty line follows a camera: the render settings begin with one.
    for (const auto& entry : scene.cameras)
    {
        if (!entry)
            continue;
        const Camera& camera = *entry;
        const std::string name = nameText(camera.name, AFTER_KEYWORD);
        line("AddCamera");
        line("CameraName " + (name.empty() ? std::string("Camera") : name));
        line("ShowCamera 1 2");
        line("CameraMotion");
        writeMotion(camera);
        m_out += "ZoomFactor ";
        writeAnimatedValue(camera.zoom);
        writeNodeKeywords(camera);
        writeLinks(camera);
        line("EyeSeparation " + formatFloat(camera.eyeSeparation));
        lines({"ResolutionMultiplier 1.0", "FrameSize 640 480", "PixelAspect 1", "MaskPosition 0 0 640 480",
               "MotionBlur 0", "FieldRendering 0"});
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
        // An object's own layer is its one level at distance 0; any other
        // level comes from the replacement plug-in.
        if (object->lods.size() > 1 || (object->lods.size() == 1 && object->lods[0].switchDistance != 0.0f))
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
    std::vector<const Node*> written;
    auto numberItems = [&](const auto& list, uint32_t kind) {
        uint32_t n = 0;
        for (const auto& item : list)
            if (item)
            {
                m_ids[item.get()] = kind + n++;
                written.push_back(item.get());
            }
    };
    numberItems(scene.objects, 0x10000000u);
    numberItems(scene.lights, 0x20000000u);
    numberItems(scene.cameras, 0x30000000u);
    chooseLinks(written);
    m_leftOut.clear();
    collectLeftOut(scene);

    // Frames are read as 32-bit integers.
    auto frame = [](double f) {
        if (std::isnan(f))
            return std::string("0");
        return std::to_string(std::llround(std::clamp(f, -2147483648.0, 2147483647.0)));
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

    line("AmbientColor " + colourText(scene.ambientColour));
    m_out += "AmbientIntensity ";
    writeAnimatedValue(scene.ambientIntensity);
    m_out += "GlobalLightIntensity ";
    writeAnimatedValue(scene.globalLightIntensity);
    m_out += "GlobalFlareIntensity ";
    writeAnimatedValue(scene.globalFlareIntensity);
    line("");

    writeLights(scene);
    writeCameras(scene);

    lines({"", "ApertureHeight 0.015", "Antialiasing 0", "AdaptiveSampling 1", "AdaptiveThreshold 0.1", ""});

    line("SolidBackdrop 1");
    line("BackdropColor " + colourText(scene.backdropColour));
    lines({"ZenithColor 0 0.1569 0.3137", "SkyColor 0.4706 0.7059 0.9412", "GroundColor 0.1961 0.1569 0.1176",
           "NadirColor 0.3922 0.3137 0.2353"});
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
    line("FogColor " + colourText(scene.fogColour));
    lines({"DitherIntensity 1", "AnimatedDither 0", ""});

    lines({"RenderMode 2", "RayTraceEffects 0", "RayRecursionLimit 16", "RayTraceOptimization 1",
           "DataOverlayLabel  ", "OutputFilenameFormat 3", "SaveRGB 0", "SaveRGBImagesPrefix F:\\bild",
           "RGBImageSaver LW_BMP24(.bmp)", "SaveAlpha 0", ""});

    lines({"ViewConfiguration 0", "DefineView 0", "ViewType 9", "ViewAimpoint -5.951869 0.1554811 -0.7752526",
           "ViewZoomFactor 1.230417", ""});

    line("GridNumber " + std::to_string(scene.gridNumber));
    line("GridSize " + formatFloat(scene.gridSize));
    lines({"CameraViewBG 0", "ShowMotionPath 1", "ShowFogRadius 0", "ShowFogEffect 0", "ShowSafeAreas 0",
           "ShowFieldChart 0", ""});

    lines({"CurrentObject 0", "CurrentLight 0", "CurrentCamera 0", "GraphEditorData", "{ GraphEd_Favorites", "}",
           "{ GE_Expression_Lib", " 1", "}"});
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
