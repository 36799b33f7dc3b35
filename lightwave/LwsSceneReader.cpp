/*
 * Fills a Scene from the text of a LightWave scene file. The text is split into tokens, a first
 * pass counts objects, lights and cameras so that they can be created up front, and a second pass
 * looks each token up in a keyword table and runs its handler. Handlers take their arguments from
 * the shared m_reader and write to the item introduced last, which m_kind and the index members
 * keep track of. Parent and target links are only collected on the way, because an id may name an
 * item that comes later in the text. A closing step removes surplus items, makes the links, limits
 * their depth and selects the first camera; it runs only if the text did not end inside a
 * keyword's data.
 */
#include "lightwave/LwsSceneReader.h"

#include "foundation/File.h"
#include "foundation/LoadingProgress.h"
#include "foundation/Log.h"
#include "foundation/Report.h"
#include "lightwave/LwsPluginReader.h"
#include "render/Engine.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "render/textures/Texture.h"
#include "scene/AntiPortal.h"
#include "scene/Bone.h"
#include "scene/ContentLoader.h"
#include "scene/Meta.h"
#include "scene/Scene.h"
#include "sound/SoundDevice.h"
#include "sound/SoundSource.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>
#include <utility>

namespace
{
// Two ids that lie in the range of light ids (0x20000000 to 0x2FFFFFFF) but that readExcludeLight
// ignores instead of turning them into a light index.
constexpr uint32_t NO_LIGHT_IDS[] = {0x21000000, 0x22000000};

// Changes A to Z only, whatever the locale; bytes outside that range come back as they are.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first because std::equal is given no end for b and would otherwise read
// past a shorter one.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// The size test also keeps the subtraction from wrapping around when the text is shorter than the
// ending.
bool endsWithNoCase(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && equalsNoCase(text.substr(text.size() - end.size()), end);
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// A drive letter without a separator after its colon ("C:objects\box.lwo")
// gets one.
std::string withDriveSeparator(std::string name)
{
    // "C:objects\box.lwo" becomes "C:\objects\box.lwo", and a bare "C:" becomes "C:\". A name
    // without a colon in second place is returned unchanged.
    if (name.size() >= 2 && name[1] == ':' && (name.size() < 3 || name[2] != '\\'))
        name = name.substr(0, 2) + '\\' + name.substr(2);
    return name;
}

// Works from left to right and turns each pair into one backslash, so a run of four gives two and
// a run of three also gives two (one pair and one single).
std::string collapseDoubledBackslashes(const std::string& name)
{
    std::string collapsed;
    for (size_t i = 0; i < name.size(); ++i)
    {
        collapsed += name[i];
        if (name[i] == '\\' && i + 1 < name.size() && name[i + 1] == '\\')
            ++i;
    }
    return collapsed;
}

// A mesh of its own for an object whose bones deform it: the layer's points
// and polygons, its name and layer number (vertex maps and the scene writer
// find layers by number), unbuilt.
std::unique_ptr<PolyMesh> copyForBones(const PolyMesh& mesh)
{
    auto copy = std::make_unique<PolyMesh>(mesh.engine, mesh.owner, mesh.polygons, mesh.pointArray);
    // Each polygon points to the mesh it belongs to, and here that has to be the copy, not the
    // mesh the polygons were taken from.
    for (MeshPolygon& polygon : copy->polygons)
        polygon.mesh = copy.get();
    // Apart from what the constructor receives, only the fields listed here are carried over. A
    // further PolyMesh field that objects with bones depend on has to be added to this list.
    copy->name = mesh.name;
    copy->layerNumber = mesh.layerNumber;
    copy->hasTransparency = mesh.hasTransparency;
    copy->boneFalloff = mesh.boneFalloff;
    return copy;
}

// Values read for an item that is not there.
struct Discarded
{
    // The channels point into this object's own values, so a copied Discarded would still write to
    // the values of the one it was copied from.
    std::array<AnimatedFloat, 9> values;
    LwsReader::Channels channels;
    Discarded()
    {
        for (size_t i = 0; i < values.size(); ++i)
            channels[i] = &values[i];
    }
};
}

// Nothing is read yet. The scene is held by reference and has to outlive the reader; progress may
// be null, in which case none is reported.
LwsSceneReader::LwsSceneReader(Scene& scene, File* source, LoadingProgress* progress, float progressStart,
                               float progressSpan)
    : m_scene(scene), m_source(source), m_progress(progress), m_progressStart(progressStart),
      m_progressSpan(progressSpan)
{
}

LwsSceneReader::~LwsSceneReader() = default;

// Loads the whole file into memory and closes it before parsing, because the handlers pass the
// same File on for objects, clips and sounds. The scene's file name is set even if opening fails.
bool LwsSceneReader::readFile(const std::string& fileName)
{
    m_scene.fileName = fileName;
    if (!m_source || !m_source->open(fileName.c_str()))
    {
        logStream << "File not found!" << std::endl;
        return false;
    }
    // An empty file skips the read and still goes on to readText. A read that returns fewer bytes
    // than the file's size fails without parsing anything.
    std::string text(m_source->size, '\0');
    const uint32_t got = text.empty() ? 0 : m_source->read(text.data(), m_source->size);
    m_source->close();
    if (got != text.size())
        return false;
    return readText(text, fileName);
}

// Runs the passes in their required order: header, counting, creation, keywords, finish. The
// counts, indices and collected links are not reset here, so one reader object serves one text.
// After a false result the scene may already hold items and values.
bool LwsSceneReader::readText(std::string_view text, const std::string& fileName)
{
    m_scene.fileName = fileName;
    m_fileName = fileName;
    m_reader = LwsReader(text);
    if (!checkHeader() || !countItems())
        return false;
    createItems();
    readKeywords();
    // m_keywordLine still holds the line of the keyword whose handler ran out of tokens. Returning
    // here leaves out finish(), so the collected links are not made.
    if (m_reader.truncated())
    {
        const std::string message = m_fileName + ", line " + std::to_string(m_keywordLine) +
                                    ": the file ends before the data of this line's keyword does.";
        reportError(REPORT_LOAD, message.c_str());
        return false;
    }
    finish();
    return true;
}

bool LwsSceneReader::checkHeader()
{
    const LwsTokens& tokens = m_reader.tokens();
    // The version is parsed by a separate reader over that one token, which leaves the index of
    // m_reader where it is.
    LwsReader version(std::string(tokens.token(1)));
    if (tokens.token(0).substr(0, 4) != "LWSC" || version.readInt() != 3)
    {
        reportError(REPORT_LOAD, ("Invalid scene file (wrong version or file type)!\n\"" + m_fileName + "\"").c_str());
        return false;
    }
    return true;
}

// Looks at every token, not just those in keyword position, and ignores case, while the keyword
// table matches case exactly. The object and light counts can therefore be too high but not too
// low. Cameras are counted by their motion and introduced by "AddCamera", so that count can differ
// either way.
bool LwsSceneReader::countItems()
{
    const LwsTokens& tokens = m_reader.tokens();
    for (size_t i = 0; i < tokens.count(); ++i)
    {
        const std::string_view t = tokens.token(i);
        if (equalsNoCase(t, "LoadObjectLayer") || equalsNoCase(t, "AddNullObject"))
            ++m_objectCount;
        else if (equalsNoCase(t, "AddLight"))
            ++m_lightCount;
        else if (equalsNoCase(t, "CameraMotion"))
            ++m_cameraCount;
    }
    if (m_cameraCount == 0)
    {
        reportError(REPORT_LOAD, ("There must be at least one camera in the scene.\n\"" + m_fileName + "\"").c_str());
        return false;
    }
    // No token spells "AddLight" in any case, so readAddLight cannot run later and the light index
    // stays unset. Light keywords are then read and discarded, and the default light keeps the
    // values createItems gives it.
    if (m_lightCount == 0)
    {
        m_lightCount = 1;
        m_defaultLight = true;
    }
    return true;
}

// Creates the items before any keyword is read, so that an introducing keyword normally just
// advances an index. countItems has made sure of at least one camera, which the default light
// needs as its parent.
void LwsSceneReader::createItems()
{
    for (size_t i = 0; i < m_objectCount; ++i)
        m_scene.addObject();
    for (size_t i = 0; i < m_lightCount; ++i)
        m_scene.addLight();
    for (size_t i = 0; i < m_cameraCount; ++i)
        m_scene.addCamera(false);
    if (m_defaultLight)
    {
        // A scene without lights is lit by a point light that moves with
        // the first camera.
        Light& light = *m_scene.lights[0];
        for (AnimatedFloat& c : light.colour)
            c.value = 1.0f;
        light.intensity.value = 1.0f;
        light.lightType = Light::LIGHT_POINT;
        light.parent = m_scene.cameras[0].get();
    }
}

// Starts after the two header tokens. A word not in the table is skipped by itself, so the
// arguments of an unknown keyword are looked up one after another as well. Each handler must
// consume exactly its own arguments, or the loop goes on in the wrong place.
void LwsSceneReader::readKeywords()
{
    const auto& table = keywords();
    m_reader.setIndex(2);
    while (!m_reader.atEnd())
    {
        // Taken before readToken, which moves the index on, perhaps to the next line. readName and
        // readComment compare against this line to tell whether an argument belongs to the
        // keyword.
        const uint32_t line = m_reader.line();
        const auto handler = table.find(m_reader.readToken());
        if (handler == table.end())
            continue;
        m_keywordLine = line;
        (this->*handler->second)();
        if (m_reader.truncated())
            return;
    }
}

// The order matters. Surplus items go first, so that no link can be made to an item about to be
// destroyed. The depth limit needs the finished links, and the check of excluded lights needs the
// final number of lights.
void LwsSceneReader::finish()
{
    dropItemsNotIntroduced();
    resolveLinks();
    capChains();
    dropExcludedLightsOutOfRange();
    m_scene.selectCamera(0);
}

// Serves the keywords that several kinds of item share, such as "ParentItem" or "PivotPosition".
// The result is null before the first item and for a bone that could not be created, so callers
// have to test it.
Node* LwsSceneReader::currentItem()
{
    switch (m_kind)
    {
    case KIND_OBJECT: return currentObject();
    case KIND_LIGHT: return currentLight();
    case KIND_CAMERA: return currentCamera();
    case KIND_BONE: return m_bone;
    default: return nullptr;
    }
}

// Does not look at m_kind: after a light, camera or bone has been introduced this still gives the
// last object. A negative index means that no object has been introduced yet.
Object* LwsSceneReader::currentObject()
{
    return m_objectIndex >= 0 ? m_scene.objects[size_t(m_objectIndex)].get() : nullptr;
}

Light* LwsSceneReader::currentLight()
{
    return m_lightIndex >= 0 ? m_scene.lights[size_t(m_lightIndex)].get() : nullptr;
}

Camera* LwsSceneReader::currentCamera()
{
    return m_cameraIndex >= 0 ? m_scene.cameras[size_t(m_cameraIndex)].get() : nullptr;
}

Object* LwsSceneReader::nextObject()
{
    ++m_objectIndex;
    if (size_t(m_objectIndex) >= m_scene.objects.size())
        m_scene.addObject();
    // Reported as an object begins. With four objects, a start of 0.2 and a span of 0.6, the third
    // (index 2) gives a share of 0.5 and reports 0.5. The count is not zero here, since the
    // keyword that led here was itself counted.
    if (m_progress)
    {
        const float share = std::min(float(m_objectIndex) / float(m_objectCount), 1.0f);
        m_progress->update(m_progressStart + share * m_progressSpan);
    }
    m_kind = KIND_OBJECT;
    // Bone numbers start again with each object, and bone keywords before the object's first
    // "AddBone" must not reach a bone of the previous object.
    m_boneIndex = -1;
    m_bone = nullptr;
    return currentObject();
}

// Returns the mesh that carries this object's bones, making it on first use. The object gets a
// copy of its first mesh, so bones and falloff do not end up on a mesh that other objects may use.
// The result is remembered even when it is null, so every later call for the object gives the same
// answer.
PolyMesh* LwsSceneReader::boneHolder(Object& object)
{
    const auto known = m_boneHolders.find(&object);
    if (known != m_boneHolders.end())
        return known->second;
    PolyMesh* holder = nullptr;
    // There is no holder for an object without a mesh, for a mesh that is not a PolyMesh, or for
    // one without an owner to keep the copy.
    Mesh* mesh = object.firstMesh();
    PolyMesh* shared = mesh ? mesh->asPolyMesh() : nullptr;
    if (shared && shared->owner)
    {
        // The owner of the source mesh takes ownership of the copy, while the object's level
        // refers to it by plain pointer. The pointer has to be taken before the move empties the
        // unique_ptr.
        std::unique_ptr<PolyMesh> copy = copyForBones(*shared);
        holder = copy.get();
        shared->owner->layerCopies.push_back(std::move(copy));
        for (LODLevel& level : object.lods)
            if (level.mesh == shared)
            {
                level.mesh = holder;
                break;
            }
    }
    m_boneHolders[&object] = holder;
    return holder;
}

// Scene-wide settings.

void LwsSceneReader::readFirstFrame()
{
    m_scene.firstFrame = m_reader.readInt();
}

void LwsSceneReader::readLastFrame()
{
    m_scene.lastFrame = m_reader.readInt();
}

void LwsSceneReader::readPreviewFirstFrame()
{
    m_scene.previewFirstFrame = m_reader.readInt();
}

void LwsSceneReader::readPreviewLastFrame()
{
    m_scene.previewLastFrame = m_reader.readInt();
}

void LwsSceneReader::readFramesPerSecond()
{
    m_scene.framesPerSecond = m_reader.readFloat();
}

void LwsSceneReader::readAmbientColor()
{
    // Declarators are evaluated from left to right, so the components are read in file order.
    // Reading them directly as arguments of the call below would leave their order to the
    // compiler. The present alpha is kept.
    const float r = m_reader.readFloat(), g = m_reader.readFloat(), b = m_reader.readFloat();
    m_scene.setAmbientColour(r, g, b, m_scene.ambientColour.a);
}

void LwsSceneReader::readAmbientIntensity()
{
    m_reader.readAnimatable(m_scene.ambientIntensity, false);
}

void LwsSceneReader::readGlobalLightIntensity()
{
    m_reader.readAnimatable(m_scene.globalLightIntensity, false);
}

void LwsSceneReader::readGlobalFlareIntensity()
{
    m_reader.readAnimatable(m_scene.globalFlareIntensity, false);
}

// Objects.

std::string LwsSceneReader::readObjectFileName(uint32_t line)
{
    // objectFileName works on the token list and cannot record a truncation. At the end of the
    // text readToken is called instead, so that the missing name is noted and reported.
    if (m_reader.atEnd())
        return std::string(m_reader.readToken());
    size_t next = m_reader.index();
    std::string name = objectFileName(m_reader.tokens(), m_reader.index(), line, next);
    m_reader.setIndex(next);
    return name;
}

// Joins tokens up to the first one ending in ".lwo", or to the end of the line, so names with
// blanks survive. For "big red box.lwo extra" it joins three tokens, and next stands on "extra".
// If no token is left on the given line, the result is empty and next equals first, so nothing is
// consumed.
std::string LwsSceneReader::objectFileName(const LwsTokens& tokens, size_t first, uint32_t line, size_t& next)
{
    next = first;
    if (first >= tokens.count() || tokens.line(first) != line)
        return {};
    size_t last = first;
    while (!endsWithNoCase(tokens.token(last), ".lwo") && last + 1 < tokens.count() &&
           tokens.line(last + 1) == tokens.line(first))
        ++last;
    next = last + 1;
    return withDriveSeparator(tokens.join(first, last));
}

// Matches with exact case and anywhere in the name, so a path in front of the file name does not
// matter.
bool LwsSceneReader::makesOccluder(const std::string& objectFileName)
{
    return contains(objectFileName, "AntiPortal.lwo") || contains(objectFileName, "CullingPlane.lwo");
}

// The arguments are the layer number and then the file name on the same line; the line is noted
// before the number is read so that a name on a later line is not taken. An object whose mesh
// cannot be loaded still stays in the list, because links address objects by their position.
void LwsSceneReader::readLoadObjectLayer()
{
    const uint32_t line = m_reader.line();
    const int32_t layer = m_reader.readInt();
    const std::string name = readObjectFileName(line);
    Object* object = nextObject();
    if (makesOccluder(name))
    {
        // The occluder takes over the slot of the object created earlier, which reset() destroys.
        // The slot owns the occluder and the occluder list only refers to it. The local pointer
        // must be changed too, as it would otherwise point to the destroyed object.
        AntiPortal* occluder = new AntiPortal(&m_scene, m_objectIndex);
        m_scene.objects[size_t(m_objectIndex)].reset(occluder);
        m_scene.occluders.push_back(occluder);
        occluder->hidden = true;
        object = occluder;
    }
    if (contains(name, "QZ_CameraTarget.lwo"))
        m_scene.cameraTarget = object;
    object->name = name;
    ContentLoader* loader = contentLoader();
    // Layers count from 1 in the file; a layer below 1 names none.
    Mesh* mesh = loader ? loader->loadObjectLayerByNumber(m_scene, m_source, name, layer >= 1 ? layer - 1 : -1)
                        : nullptr;
    if (!mesh)
        return;
    // This level at distance 0 is the one boneHolder later redirects to the copy if the object has
    // bones. The camera target is recognised by the mesh's name as well as by the file name above.
    object->addLOD(mesh, 0.0f);
    if (contains(mesh->name, "QZ_CameraTarget"))
        m_scene.cameraTarget = object;
}

void LwsSceneReader::readAddNullObject()
{
    const std::string name = readName();
    Object* object = nextObject();
    object->name = name;
    if (contains(name, "QZ_CameraTarget"))
        m_scene.cameraTarget = object;
}

// Gives an empty name and consumes nothing if the next token is on another line, so a keyword
// without a name does not swallow the keyword after it. At the end of the text readLine is still
// called, which lets the reader record the truncation.
std::string LwsSceneReader::readName()
{
    if (!m_reader.atEnd() && m_reader.line() != m_keywordLine)
        return {};
    return m_reader.readLine();
}

// Consumes no argument. If a value follows, the keyword loop meets it as an unknown word and skips
// it.
void LwsSceneReader::readUnseenByCamera()
{
    if (Object* object = currentObject())
        object->hidden = true;
}

void LwsSceneReader::readMotion(Node* node)
{
    // The motion block has to be consumed even without a node. The temporary Discarded lives until
    // the end of the full expression, so its channel pointers stay valid throughout the call.
    if (node)
        m_reader.readMotionChannels(*node);
    else
        m_reader.readMotionChannels(Discarded().channels);
}

void LwsSceneReader::readObjectMotion()
{
    readMotion(currentObject());
}

// As in the other handlers with arguments, the value is read before the item is tested. Otherwise
// a missing item would leave the argument behind for the keyword loop.
void LwsSceneReader::readHController()
{
    const int32_t v = m_reader.readInt();
    if (Node* node = currentItem())
        node->hController = v;
}

void LwsSceneReader::readPController()
{
    const int32_t v = m_reader.readInt();
    if (Node* node = currentItem())
        node->pController = v;
}

void LwsSceneReader::readBController()
{
    const int32_t v = m_reader.readInt();
    if (Node* node = currentItem())
        node->bController = v;
}

void LwsSceneReader::readPathAlignLookAhead()
{
    const float v = m_reader.readFloat();
    if (Node* node = currentItem())
        node->pathAlignLookAhead = v;
}

void LwsSceneReader::readRotationOrder()
{
    int32_t order[3];
    for (int32_t& axis : order)
        axis = m_reader.readInt();
    if (Node* node = currentItem())
        std::copy(std::begin(order), std::end(order), node->rotationOrder);
}

// Surfaces are looked up as object name, "@" and surface name: "C:\objects\box.lwo" with "Glass"
// gives "C:\objects\box.lwo@Glass". This relies on the object's name having been set when it was
// introduced. Without a meta the surface is null, but the colour is still stored.
void LwsSceneReader::readObjectMaterial()
{
    const std::string surfaceName(m_reader.readToken());
    float colour[3];
    for (float& c : colour)
        c = m_reader.readFloat();
    Object* object = currentObject();
    if (!object)
        return;
    object->materialSurface = m_scene.meta ? m_scene.meta->findSurface(object->name + "@" + surfaceName) : nullptr;
    std::copy(std::begin(colour), std::end(colour), object->materialColour);
}

void LwsSceneReader::readUnaffectedByFog()
{
    const int32_t v = m_reader.readInt();
    if (Object* object = currentObject())
        object->noFog = v != 0;
}

void LwsSceneReader::readShadowOptions()
{
    const int32_t v = m_reader.readInt();
    if (Object* object = currentObject())
        object->shadowOptions = uint32_t(v);
}

void LwsSceneReader::readPivotPosition()
{
    const float x = m_reader.readFloat(), y = m_reader.readFloat(), z = m_reader.readFloat();
    if (Node* node = currentItem())
        node->pivotPosition = {x, y, z};
}

// The file gives heading, pitch, bank in degrees, and the node stores pitch, heading, bank in
// radians. "90 0 0" is stored as 0, about 1.5708, 0.
void LwsSceneReader::readPivotRotation()
{
    const float h = m_reader.readDegrees(), p = m_reader.readDegrees(), b = m_reader.readDegrees();
    if (Node* node = currentItem())
    {
        node->pivotRotation[0] = p;
        node->pivotRotation[1] = h;
        node->pivotRotation[2] = b;
    }
}

// Only records the link; resolveLinks makes it once all items are known. The bone holder of the
// current object is kept with it because a bone id has no meaning outside one object. It is looked
// up with find, not boneHolder, so that a link alone does not cause a mesh copy.
void LwsSceneReader::readLink(bool target)
{
    const uint32_t id = m_reader.readHex();
    Node* node = currentItem();
    if (!node)
        return;
    Object* object = currentObject();
    const auto holder = object ? m_boneHolders.find(object) : m_boneHolders.end();
    m_links.push_back({node, id, holder != m_boneHolders.end() ? holder->second : nullptr, target});
}

void LwsSceneReader::readParentItem()
{
    readLink(false);
}

void LwsSceneReader::readTargetItem()
{
    readLink(true);
}

// Like readUnseenByCamera, this takes no argument; the keyword alone sets the flag.
void LwsSceneReader::readBumpDisplacement()
{
    if (Object* object = currentObject())
        object->displacement = true;
}

// Bones.

void LwsSceneReader::readBoneFalloffType()
{
    // This may come before the first "AddBone" and then creates the holder itself, which keeps the
    // falloff off the mesh the copy is made from.
    const int32_t v = m_reader.readInt();
    Object* object = currentObject();
    if (PolyMesh* holder = object ? boneHolder(*object) : nullptr)
        holder->boneFalloff = v;
}

// m_kind changes even if no bone can be made. The keywords that follow then find no current item
// and are dropped instead of changing the object. Bones are appended in file order, which is the
// order itemById uses to find them.
void LwsSceneReader::readAddBone()
{
    ++m_boneIndex;
    m_kind = KIND_BONE;
    m_bone = nullptr;
    Object* object = currentObject();
    PolyMesh* holder = object ? boneHolder(*object) : nullptr;
    if (!holder)
        return;
    auto bone = std::make_unique<Bone>(&m_scene, m_objectIndex, m_boneIndex);
    bone->engine = m_scene.engine;
    // The object is the parent until a "ParentItem" link replaces it in resolveLinks.
    bone->parent = object;
    m_bone = bone.get();
    holder->bones.push_back(std::move(bone));
}

void LwsSceneReader::readBoneName()
{
    const std::string name = readName();
    if (m_bone)
        m_bone->name = name;
}

void LwsSceneReader::readBoneMotion()
{
    readMotion(m_bone);
}

void LwsSceneReader::readBoneRestPosition()
{
    const float x = m_reader.readFloat(), y = m_reader.readFloat(), z = m_reader.readFloat();
    if (m_bone)
    {
        m_bone->restPosition = {x, y, z};
        // Setting the rest position or the rest direction clears restValid; the rest length leaves
        // it alone.
        m_bone->restValid = false;
    }
}

void LwsSceneReader::readBoneRestDirection()
{
    // Reordered in the same way as the pivot rotation: heading, pitch, bank in the file, pitch,
    // heading, bank in the bone.
    const float h = m_reader.readDegrees(), p = m_reader.readDegrees(), b = m_reader.readDegrees();
    if (m_bone)
    {
        m_bone->restRotation[0] = p;
        m_bone->restRotation[1] = h;
        m_bone->restRotation[2] = b;
        m_bone->restValid = false;
    }
}

void LwsSceneReader::readBoneRestLength()
{
    const float v = m_reader.readFloat();
    if (m_bone)
        m_bone->restLength = v;
}

void LwsSceneReader::readBoneStrength()
{
    const float v = m_reader.readFloat();
    if (m_bone)
        m_bone->strength = v;
}

// Only the value 1 switches this on, as with readBoneLimitedRange. Flags such as "UnaffectedByFog"
// accept any value other than 0.
void LwsSceneReader::readScaleBoneStrength()
{
    const int32_t v = m_reader.readInt();
    if (m_bone)
        m_bone->scaleStrength = v == 1;
}

void LwsSceneReader::readBoneLimitedRange()
{
    const int32_t v = m_reader.readInt();
    if (m_bone)
        m_bone->limitedRange = v == 1;
}

void LwsSceneReader::readBoneMinRange()
{
    const float v = m_reader.readFloat();
    if (m_bone)
        m_bone->minRange = v;
}

void LwsSceneReader::readBoneMaxRange()
{
    const float v = m_reader.readFloat();
    if (m_bone)
        m_bone->maxRange = v;
}

// Lights.

void LwsSceneReader::readAffectDiffuse()
{
    // The file says whether the light takes part and the field says that it does not, so the sense
    // is reversed: 0 sets noDiffuse, any other number clears it. readAffectSpecular and
    // readAffectOpenGL do the same.
    const int32_t v = m_reader.readInt();
    if (Light* light = currentLight())
        light->noDiffuse = v == 0;
}

void LwsSceneReader::readAffectSpecular()
{
    const int32_t v = m_reader.readInt();
    if (Light* light = currentLight())
        light->noSpecular = v == 0;
}

void LwsSceneReader::readLightType()
{
    const int32_t v = m_reader.readInt();
    if (Light* light = currentLight())
        light->lightType = v;
}

// The value is not kept. It is read so that it does not pass through the keyword lookup.
void LwsSceneReader::readLightQuality()
{
    m_reader.readInt();
}

void LwsSceneReader::readLightConeAngle()
{
    // An animatable value may be a single number or a whole envelope block, so without a light it
    // is parsed into a throwaway to move the index past all of it. The same pattern serves the
    // other animatable light and camera values. Here the values are converted to radians.
    AnimatedFloat discarded;
    Light* light = currentLight();
    m_reader.readAnimatable(light ? light->coneAngle : discarded, true);
}

void LwsSceneReader::readLightEdgeAngle()
{
    AnimatedFloat discarded;
    Light* light = currentLight();
    m_reader.readAnimatable(light ? light->edgeAngle : discarded, true);
}

// Normally moves on to a light that createItems has made, and adds one only if none is left. From
// here on the shared item keywords go to this light.
void LwsSceneReader::readAddLight()
{
    ++m_lightIndex;
    if (size_t(m_lightIndex) >= m_scene.lights.size())
        m_scene.addLight();
    m_kind = KIND_LIGHT;
}

void LwsSceneReader::readLightName()
{
    const std::string name = readName();
    if (Light* light = currentLight())
        light->name = name;
}

void LwsSceneReader::readExcludeLight()
{
    const uint32_t id = m_reader.readHex();
    Object* object = currentObject();
    if (!object || std::find(std::begin(NO_LIGHT_IDS), std::end(NO_LIGHT_IDS), id) != std::end(NO_LIGHT_IDS))
        return;
    // Ids that name no light are dropped when the lights are known.
    if (id >= 0x20000000 && id < 0x30000000)
        object->excludedLights.push_back(int32_t(id - 0x20000000));
}

void LwsSceneReader::readLightMotion()
{
    readMotion(currentLight());
}

void LwsSceneReader::readLightColor()
{
    AnimatedFloat discarded[3];
    Light* light = currentLight();
    AnimatedFloat* colour[3];
    for (size_t i = 0; i < 3; ++i)
        colour[i] = light ? &light->colour[i] : &discarded[i];
    // Two forms are written: one "(envelope)" followed by the blocks of
    // red, green and blue, or each component on its own, a number or
    // "(envelope)" and its block. A block right after red's tells the first.
    const bool enveloped = equalsNoCase(m_reader.peek(), "(envelope)");
    m_reader.readAnimatable(*colour[0], false);
    if (enveloped && m_reader.peek() == "{")
    {
        m_reader.readInlineEnvelope(*colour[1], false);
        m_reader.readInlineEnvelope(*colour[2], false);
        return;
    }
    for (size_t i = 1; i < 3; ++i)
        m_reader.readAnimatable(*colour[i], false);
}

void LwsSceneReader::readLightFalloffType()
{
    const int32_t v = m_reader.readInt();
    if (Light* light = currentLight())
        light->falloffType = v;
}

void LwsSceneReader::readLightRange()
{
    AnimatedFloat discarded;
    Light* light = currentLight();
    m_reader.readAnimatable(light ? light->range : discarded, false);
}

void LwsSceneReader::readLightIntensity()
{
    AnimatedFloat discarded;
    Light* light = currentLight();
    m_reader.readAnimatable(light ? light->intensity : discarded, false);
}

void LwsSceneReader::readAffectOpenGL()
{
    const int32_t v = m_reader.readInt();
    if (Light* light = currentLight())
        light->noOpenGL = v == 0;
}

void LwsSceneReader::readLightProjImage()
{
    // The clip is read even without a light so that its block is consumed. A null result is stored
    // too and clears an earlier projection image.
    Texture* texture = m_reader.readClip(m_scene, m_source);
    if (Light* light = currentLight())
        light->texProj = texture;
}

void LwsSceneReader::readShadowType()
{
    const int32_t v = m_reader.readInt();
    if (Light* light = currentLight())
        light->shadowType = v;
}

void LwsSceneReader::readShadowMapSize()
{
    const int32_t v = m_reader.readInt();
    if (Light* light = currentLight())
        light->shadowMapSize = v;
}

void LwsSceneReader::readShadowFuzziness()
{
    const float v = m_reader.readFloat();
    if (Light* light = currentLight())
        light->shadowSoftness = shadowSoftness(v);
}

// Gives -(2 to the power of -fuzziness): 0 becomes -1, 1 becomes -0.5 and 3 becomes -0.125. The
// result is negative, and larger fuzziness brings it closer to 0.
float LwsSceneReader::shadowSoftness(float fuzziness)
{
    return -std::pow(2.0f, -fuzziness);
}

void LwsSceneReader::readLensFlare()
{
    const int32_t v = m_reader.readInt();
    if (Light* light = currentLight())
        light->lensFlareFlag = v != 0;
}

void LwsSceneReader::readFlareIntensity()
{
    AnimatedFloat discarded;
    Light* light = currentLight();
    m_reader.readAnimatable(light ? light->FlareIntensity : discarded, false);
}

void LwsSceneReader::readLensFlareOptions()
{
    const int32_t v = m_reader.readInt();
    if (Light* light = currentLight())
        light->LensFlareOptions = v;
}

void LwsSceneReader::readFlareNominalDistance()
{
    const float v = m_reader.readFloat();
    if (Light* light = currentLight())
        light->FlareNominalDistance = v;
}

void LwsSceneReader::readLensFlareFade()
{
    const int32_t v = m_reader.readInt();
    if (Light* light = currentLight())
        light->LensFlareFade = v;
}

void LwsSceneReader::readFlareRotationAngle()
{
    AnimatedFloat discarded;
    Light* light = currentLight();
    m_reader.readAnimatable(light ? light->FlareRotationAngle : discarded, false);
}

// Cameras.

void LwsSceneReader::readAddCamera()
{
    // createItems made one camera for each "CameraMotion", so a camera without a motion can go
    // past the end of the list. With three "AddCamera" and two "CameraMotion" the third camera is
    // added here.
    ++m_cameraIndex;
    if (size_t(m_cameraIndex) >= m_scene.cameras.size())
        m_scene.addCamera(false);
    m_kind = KIND_CAMERA;
}

void LwsSceneReader::readCameraName()
{
    const std::string name = readName();
    if (Camera* camera = currentCamera())
        camera->name = name;
}

void LwsSceneReader::readCameraMotion()
{
    readMotion(currentCamera());
}

// Only lights and cameras take this value. If the current item is an object or a bone, it is read
// and dropped.
void LwsSceneReader::readViewAxis()
{
    const int32_t v = m_reader.readInt();
    if (m_kind == KIND_LIGHT && currentLight())
        currentLight()->viewAxis = v;
    else if (m_kind == KIND_CAMERA && currentCamera())
        currentCamera()->viewAxis = v;
}

void LwsSceneReader::readZoomFactor()
{
    AnimatedFloat discarded;
    Camera* camera = currentCamera();
    m_reader.readAnimatable(camera ? camera->zoom : discarded, false);
}

void LwsSceneReader::readEyeSeparation()
{
    const float v = m_reader.readFloat();
    if (Camera* camera = currentCamera())
        camera->eyeSeparation = v;
}

// Backdrop, fog and grid.

void LwsSceneReader::readBGImage()
{
    // Unlike the projection image of a light, a clip that gives no texture leaves the present
    // background in place.
    Texture* texture = m_reader.readClip(m_scene, m_source);
    if (!texture)
        return;
    m_scene.setBackground(texture);
    // An assignment, so it replaces all flags the texture had before.
    texture->flags = 0x80;
}

void LwsSceneReader::readBackdropColor()
{
    const float r = m_reader.readFloat(), g = m_reader.readFloat(), b = m_reader.readFloat();
    m_scene.backdropColour = {r, g, b, 0.0f};
}

void LwsSceneReader::readFogType()
{
    // LightWave's fog types in the renderer's codes: linear 3,
    // exponential 1, squared exponential 2.
    switch (m_reader.readInt())
    {
    // A code not listed here, including 0, gives fog type 0.
    case 1: m_scene.fogType = 3; break;
    case 2: m_scene.fogType = 1; break;
    case 3: m_scene.fogType = 2; break;
    default: m_scene.fogType = 0; break;
    }
}

void LwsSceneReader::readFogMinDistance()
{
    m_scene.fogStart = m_reader.readFloat();
}

void LwsSceneReader::readFogMaxDistance()
{
    m_scene.fogEnd = m_reader.readFloat();
}

void LwsSceneReader::readFogColor()
{
    m_scene.fogColour.r = m_reader.readFloat();
    m_scene.fogColour.g = m_reader.readFloat();
    m_scene.fogColour.b = m_reader.readFloat();
}

// Copies the backdrop colour as it stands at this point, so "BackdropColor" has to come earlier in
// the text to have an effect, and a later "FogColor" overrides the copy. The value 0 changes
// nothing.
void LwsSceneReader::readBackdropFog()
{
    if (m_reader.readInt() == 0)
        return;
    m_scene.fogColour.r = m_scene.backdropColour.r;
    m_scene.fogColour.g = m_scene.backdropColour.g;
    m_scene.fogColour.b = m_scene.backdropColour.b;
}

void LwsSceneReader::readGridNumber()
{
    m_scene.gridNumber = m_reader.readInt();
}

void LwsSceneReader::readGridSize()
{
    m_scene.gridSize = m_reader.readFloat();
}

// Plug-ins and comments.

void LwsSceneReader::readPlugin()
{
    // Two plug-in classes are handled here and the others are offered to LwsPluginReader. If that
    // returns false, the block is skipped up to its "EndPlugin".
    const std::string_view pluginClass = m_reader.readToken();
    if (pluginClass == "ItemMotionHandler")
        readItemMotionHandler();
    else if (pluginClass == "ObjReplacementHandler")
        readObjReplacementHandler();
    else if (!LwsPluginReader(m_reader, m_scene, m_source).readPlugin(pluginClass, currentObject()))
        skipPlugin();
}

// The loop condition does all the work and consumes "EndPlugin" itself. The test for truncation is
// essential: at the end readToken keeps returning an empty token, and the loop would not stop. A
// block without "EndPlugin" therefore makes the whole load fail.
void LwsSceneReader::skipPlugin()
{
    while (m_reader.readToken() != "EndPlugin" && !m_reader.truncated())
    {
    }
}

// Nothing read here is kept. The records of a "Parenter" are stepped through by position, 16
// tokens each (1 + 1 + 1 + 3 + 9 + 1), so a record whose third token happens to be "EndPlugin"
// does not end the block early.
void LwsSceneReader::readItemMotionHandler()
{
    m_reader.readInt();
    if (m_reader.readToken() == "Parenter")
    {
        m_reader.readInt();
        const int32_t count = m_reader.readInt();
        m_reader.readInt();
        // The count comes from the file. A zero or negative one reads no record, and one that is
        // too large stops at the end of the text.
        for (int32_t i = 0; i < count && !m_reader.atEnd(); ++i)
        {
            m_reader.readFloat();
            m_reader.readInt();
            m_reader.readToken();
            for (int k = 0; k < 3; ++k)
                m_reader.readInt();
            for (int k = 0; k < 9; ++k)
                m_reader.readFloat();
            m_reader.readInt();
        }
    }
    skipPlugin();
}

// Adds replacement meshes as further detail levels of the current object. After four leading
// values, of which only the count is used, each entry is a distance followed by a file name that
// takes up the rest of the line.
void LwsSceneReader::readObjReplacementHandler()
{
    m_reader.readInt();
    m_reader.readToken();
    m_reader.readInt();
    const int32_t count = m_reader.readInt();
    ContentLoader* loader = contentLoader();
    for (int32_t i = 0; i < count && !m_reader.atEnd(); ++i)
    {
        const float distance = m_reader.readFloat();
        // Names in this block may have doubled backslashes: "C:\\objects\\low.lwo" becomes
        // "C:\objects\low.lwo". The line is read before any test, so skipped entries are consumed
        // as well.
        const std::string name = collapseDoubledBackslashes(m_reader.readLine());
        Object* object = currentObject();
        if (!object || !loader || name.empty())
            continue;
        // The layer is always the first, index 0. An entry that cannot be loaded is left out and
        // the remaining ones are still tried.
        if (Mesh* mesh = loader->loadObjectLayerByNumber(m_scene, m_source, name, 0))
            object->addLOD(mesh, distance);
    }
    skipPlugin();
}

// A line such as "// sound wind.wav" gives the current object a sound. Any other comment consumes
// nothing, and its words go back to the keyword loop. The test for the end comes first, so a "//"
// as the very last token does not count as a truncation.
void LwsSceneReader::readComment()
{
    if (m_reader.atEnd() || m_reader.peek() != "sound" || m_reader.line() != m_keywordLine)
        return;
    m_reader.readToken();
    const std::string name = readName();
    if (Object* object = currentObject())
        loadSound(object, name);
}

// A missing engine, device or source file and a failed load all end in the same log line; the
// scene goes on loading without the sound. The channel takes over the loaded source.
void LwsSceneReader::loadSound(Object* object, const std::string& fileName)
{
    SoundDevice* device = m_scene.engine ? m_scene.engine->soundDevice : nullptr;
    SoundChannel* channel = nullptr;
    if (device && m_source)
        if (std::unique_ptr<SoundSource> source = device->loadSource(*m_source, fileName.c_str()))
            channel = device->createChannel(std::move(source), SoundDevice::KIND_STREAM | SoundDevice::KIND_3D);
    if (!channel)
    {
        logStream << fileName << " sound was not loaded" << std::endl;
        return;
    }
    // It plays from the start, silent until the object places it.
    object->sound = channel;
    channel->play(true);
    channel->setVolume(0.0f);
}

// Links.

Node* LwsSceneReader::itemById(uint32_t id, PolyMesh* holder) const
{
    // The top four bits of an id give the kind and the lower 28 the position, so 0x10000002 is the
    // third object. An index past the end of its list gives null.
    if (id >= FIRST_UNUSED_ID)
        return nullptr;
    const uint32_t index = id & 0x0FFFFFFF;
    auto pick = [index](const auto& list) -> Node*
    { return index < list.size() ? static_cast<Node*>(list[index].get()) : nullptr; };
    switch (id >> 28)
    {
    case 1: return pick(m_scene.objects);
    case 2: return pick(m_scene.lights);
    case 3: return pick(m_scene.cameras);
    case 4:
    {
        // A bone's number sits in bits 16 to 27, and the lowest 16 bits are not used: 0x40030001
        // is bone 3 of the holder. Without a holder a bone id names nothing.
        const uint32_t bone = index >> 16;
        return holder && bone < holder->bones.size() ? dynamic_cast<Bone*>(holder->bones[bone].get()) : nullptr;
    }
    default: return nullptr;
    }
}

// Searches everything that from depends on through parents and targets. It is true when both are
// the same node, which rules out linking an item to itself. The set of seen nodes keeps shared
// ancestors from being walked twice and ends the search even if the links form a cycle.
bool LwsSceneReader::reaches(Node* from, Node* to)
{
    std::vector<Node*> pending{from};
    std::unordered_set<Node*> seen;
    while (!pending.empty())
    {
        Node* node = pending.back();
        pending.pop_back();
        if (node == to)
            return true;
        if (!node || !seen.insert(node).second)
            continue;
        pending.push_back(node->parent);
        pending.push_back(node->target);
    }
    return false;
}

// Links are made in file order, each checked against those already in place. If a box has a lamp
// as parent and the lamp then names the box as its target, the second link is the one left out.
void LwsSceneReader::resolveLinks()
{
    for (const Link& link : m_links)
    {
        Node* item = itemById(link.id, link.holder);
        // An id that names nothing, or a link that would make the node
        // depend on itself, is not made.
        if (!item || reaches(item, link.node))
            continue;
        if (link.target)
        {
            link.node->target = item;
            continue;
        }
        link.node->parent = item;
        // A bone also keeps its parent as a Bone pointer. It has to agree with parent, so it
        // becomes null when the new parent is not a bone.
        if (link.node->type == Node::TYPE_BONE)
        {
            Bone* bone = static_cast<Bone*>(link.node);
            bone->parentBone = item->type == Node::TYPE_BONE ? static_cast<Bone*>(item) : nullptr;
        }
    }
}

// Bones are not in the scene's own lists, so they are gathered from the holders. Objects for which
// no holder could be made have a null entry there.
void LwsSceneReader::capChains()
{
    std::vector<Node*> nodes;
    for (const auto& c : m_scene.cameras)
        nodes.push_back(c.get());
    for (const auto& l : m_scene.lights)
        nodes.push_back(l.get());
    for (const auto& o : m_scene.objects)
        nodes.push_back(o.get());
    for (const auto& [object, holder] : m_boneHolders)
        if (holder)
            for (const auto& bone : holder->bones)
                if (Bone* b = dynamic_cast<Bone*>(bone.get()))
                    nodes.push_back(b);

    // Depth of each node along its parents and targets, worked out from the
    // roots down without recursion; a link that would make a node deeper
    // than the cap is dropped.
    enum State
    {
        // An open node has been visited and waits on the stack for its parent and target. A node
        // with no entry has not been visited.
        STATE_OPEN = 1,
        STATE_DONE = 2,
    };
    std::unordered_map<Node*, State> state;
    std::unordered_map<Node*, int32_t> depth;
    // A null link counts as done, so a missing parent or target needs no work. The count test
    // comes before the lookup because operator[] would insert an entry.
    auto done = [&](Node* n) { return !n || (state.count(n) && state[n] == STATE_DONE); };
    auto open = [&](Node* n) { return n && state.count(n) && state[n] == STATE_OPEN; };
    // Null has depth -1, which gives a node without links depth 0. For other nodes the value is
    // only meaningful once they are done.
    auto depthOf = [&](Node* n) { return n ? depth[n] : -1; };
    for (Node* start : nodes)
    {
        std::vector<Node*> pending{start};
        while (!pending.empty())
        {
            Node* node = pending.back();
            // A node can be on the stack more than once, for example as both parent and target of
            // the same node. The later entries are simply removed.
            if (done(node))
            {
                pending.pop_back();
                continue;
            }
            // On the first visit a node is marked and its unfinished parent and target are put on
            // top of it. When it comes to the top again both are done, and the code below can work
            // out its depth.
            if (!open(node))
            {
                state[node] = STATE_OPEN;
                // The links were checked for cycles; one that closes a cycle
                // all the same goes.
                if (open(node->parent))
                    node->parent = nullptr;
                if (open(node->target))
                    node->target = nullptr;
                if (!done(node->parent))
                    pending.push_back(node->parent);
                if (!done(node->target))
                    pending.push_back(node->target);
                continue;
            }
            bool dropped = false;
            // The depth of the node through this link would be the parent's plus 1, and a depth
            // equal to MAX_CHAIN is still allowed. Parent and target are tested separately, so one
            // can be dropped and the other kept.
            if (depthOf(node->parent) + 1 > MAX_CHAIN)
            {
                node->parent = nullptr;
                if (node->type == Node::TYPE_BONE)
                    static_cast<Bone*>(node)->parentBone = nullptr;
                dropped = true;
            }
            if (depthOf(node->target) + 1 > MAX_CHAIN)
            {
                node->target = nullptr;
                dropped = true;
            }
            if (dropped)
            {
                const std::string message = m_fileName + ": the chain of parents and targets of \"" + node->name +
                                            "\" is longer than " + std::to_string(MAX_CHAIN) +
                                            " items; its link was dropped.";
                reportError(REPORT_LOAD, message.c_str());
            }
            // Uses the links that are left. A node that lost its only link becomes a root of depth
            // 0, and the nodes below it count from there. The load itself still succeeds.
            depth[node] = std::max(depthOf(node->parent), depthOf(node->target)) + 1;
            state[node] = STATE_DONE;
            pending.pop_back();
        }
    }
}

void LwsSceneReader::dropItemsNotIntroduced()
{
    // The counting pass also counts the words in names, file names and other
    // arguments ("LightName AddLight"), and in any case. The objects no
    // introducing keyword reached are dropped, so that a name adds none; so
    // are such lights and cameras when others were introduced (a scene
    // keeps a camera counted by its motion alone, and its default light).
    m_scene.objects.resize(size_t(m_objectIndex + 1));
    // The index is that of the last introduced light, so with five counted and index 2 the first
    // three stay. Items introduced by a keyword survive, which keeps the pointers held in m_links
    // valid.
    if (m_lightIndex >= 0)
        m_scene.lights.resize(size_t(m_lightIndex) + 1);
    if (m_cameraIndex >= 0)
        m_scene.cameras.resize(size_t(m_cameraIndex) + 1);
}

// readExcludeLight stores any index the id yields, because the number of lights is not final at
// that point. With two lights, a list of 0 and 5 is reduced to 0.
void LwsSceneReader::dropExcludedLightsOutOfRange()
{
    const int32_t lights = int32_t(m_scene.lights.size());
    for (const auto& object : m_scene.objects)
    {
        std::vector<int32_t>& excluded = object->excludedLights;
        excluded.erase(std::remove_if(excluded.begin(), excluded.end(),
                                      [lights](int32_t i) { return i < 0 || i >= lights; }),
                       excluded.end());
    }
}

// The table is built on the first call and shared by all readers. Its keys are views of string
// literals, which last as long as the program. A new keyword needs an entry here, in the exact
// case used in the file, and a handler that consumes all of its arguments.
const std::unordered_map<std::string_view, LwsSceneReader::Handler>& LwsSceneReader::keywords()
{
    static const std::unordered_map<std::string_view, Handler> table = {
        {"FirstFrame", &LwsSceneReader::readFirstFrame},
        {"LastFrame", &LwsSceneReader::readLastFrame},
        {"PreviewFirstFrame", &LwsSceneReader::readPreviewFirstFrame},
        {"PreviewLastFrame", &LwsSceneReader::readPreviewLastFrame},
        {"FramesPerSecond", &LwsSceneReader::readFramesPerSecond},
        {"AmbientColor", &LwsSceneReader::readAmbientColor},
        {"AmbientIntensity", &LwsSceneReader::readAmbientIntensity},
        {"GlobalLightIntensity", &LwsSceneReader::readGlobalLightIntensity},
        {"GlobalFlareIntensity", &LwsSceneReader::readGlobalFlareIntensity},
        {"LoadObjectLayer", &LwsSceneReader::readLoadObjectLayer},
        {"AddNullObject", &LwsSceneReader::readAddNullObject},
        {"UnseenByCamera", &LwsSceneReader::readUnseenByCamera},
        {"ObjectMotion", &LwsSceneReader::readObjectMotion},
        {"HController", &LwsSceneReader::readHController},
        {"PController", &LwsSceneReader::readPController},
        {"BController", &LwsSceneReader::readBController},
        {"PathAlignLookAhead", &LwsSceneReader::readPathAlignLookAhead},
        {"qzs_RotationOrder", &LwsSceneReader::readRotationOrder},
        {"qzs_ObjectMaterial", &LwsSceneReader::readObjectMaterial},
        {"UnaffectedByFog", &LwsSceneReader::readUnaffectedByFog},
        {"ShadowOptions", &LwsSceneReader::readShadowOptions},
        {"PivotPosition", &LwsSceneReader::readPivotPosition},
        {"PivotRotation", &LwsSceneReader::readPivotRotation},
        {"ParentItem", &LwsSceneReader::readParentItem},
        {"BumpDisplacement", &LwsSceneReader::readBumpDisplacement},
        {"BoneFalloffType", &LwsSceneReader::readBoneFalloffType},
        {"AddBone", &LwsSceneReader::readAddBone},
        {"BoneName", &LwsSceneReader::readBoneName},
        {"BoneMotion", &LwsSceneReader::readBoneMotion},
        {"BoneRestPosition", &LwsSceneReader::readBoneRestPosition},
        {"BoneRestDirection", &LwsSceneReader::readBoneRestDirection},
        {"BoneRestLength", &LwsSceneReader::readBoneRestLength},
        {"BoneStrength", &LwsSceneReader::readBoneStrength},
        {"ScaleBoneStrength", &LwsSceneReader::readScaleBoneStrength},
        {"BoneLimitedRange", &LwsSceneReader::readBoneLimitedRange},
        {"BoneMinRange", &LwsSceneReader::readBoneMinRange},
        {"BoneMaxRange", &LwsSceneReader::readBoneMaxRange},
        {"AffectDiffuse", &LwsSceneReader::readAffectDiffuse},
        {"AffectSpecular", &LwsSceneReader::readAffectSpecular},
        {"LightType", &LwsSceneReader::readLightType},
        {"LightQuality", &LwsSceneReader::readLightQuality},
        {"LightConeAngle", &LwsSceneReader::readLightConeAngle},
        {"LightEdgeAngle", &LwsSceneReader::readLightEdgeAngle},
        {"AddLight", &LwsSceneReader::readAddLight},
        {"LightName", &LwsSceneReader::readLightName},
        {"ExcludeLight", &LwsSceneReader::readExcludeLight},
        {"LightMotion", &LwsSceneReader::readLightMotion},
        {"LightColor", &LwsSceneReader::readLightColor},
        {"LightFalloffType", &LwsSceneReader::readLightFalloffType},
        {"LightRange", &LwsSceneReader::readLightRange},
        {"LightIntensity", &LwsSceneReader::readLightIntensity},
        {"AffectOpenGL", &LwsSceneReader::readAffectOpenGL},
        {"LightProjImage", &LwsSceneReader::readLightProjImage},
        {"ShadowType", &LwsSceneReader::readShadowType},
        {"ShadowMapSize", &LwsSceneReader::readShadowMapSize},
        {"ShadowFuzziness", &LwsSceneReader::readShadowFuzziness},
        {"LensFlare", &LwsSceneReader::readLensFlare},
        {"FlareIntensity", &LwsSceneReader::readFlareIntensity},
        {"LensFlareOptions", &LwsSceneReader::readLensFlareOptions},
        {"FlareNominalDistance", &LwsSceneReader::readFlareNominalDistance},
        {"LensFlareFade", &LwsSceneReader::readLensFlareFade},
        {"FlareRotationAngle", &LwsSceneReader::readFlareRotationAngle},
        {"AddCamera", &LwsSceneReader::readAddCamera},
        {"CameraName", &LwsSceneReader::readCameraName},
        {"CameraMotion", &LwsSceneReader::readCameraMotion},
        {"TargetItem", &LwsSceneReader::readTargetItem},
        {"qzs_ViewAxis", &LwsSceneReader::readViewAxis},
        {"ZoomFactor", &LwsSceneReader::readZoomFactor},
        {"EyeSeparation", &LwsSceneReader::readEyeSeparation},
        {"BGImage", &LwsSceneReader::readBGImage},
        {"BackdropColor", &LwsSceneReader::readBackdropColor},
        {"FogType", &LwsSceneReader::readFogType},
        {"FogMinDistance", &LwsSceneReader::readFogMinDistance},
        {"FogMaxDistance", &LwsSceneReader::readFogMaxDistance},
        {"FogColor", &LwsSceneReader::readFogColor},
        {"BackdropFog", &LwsSceneReader::readBackdropFog},
        {"GridNumber", &LwsSceneReader::readGridNumber},
        {"GridSize", &LwsSceneReader::readGridSize},
        {"Plugin", &LwsSceneReader::readPlugin},
        {"//", &LwsSceneReader::readComment},
    };
    return table;
}
