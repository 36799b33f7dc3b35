/*
 * Checks how LwsSceneReader turns scene text into objects, lights, cameras, bones, links and
 * textures, on given files and on short texts. loadText runs readText on a fresh engine and meta,
 * loadBody adds the header and a closing camera, and loadFile goes through loadLWScene with a
 * folder on disk. Tests that load objects first create an LwsFakeLoader, which serves them from
 * memory, and a ReportCapture where the reports matter. The returned LoadedScene must outlive the
 * checks, since its meta owns the scene they point into.
 */
#include "lightwave/LwsSceneReader.h"

#include "LwsFakeLoader.h"
#include "LwsTestSupport.h"
#include "NoFiles.h"
#include "ReportCapture.h"
#include "TestSupport.h"
#include "animation/Envelope.h"
#include "foundation/DiskFile.h"
#include "foundation/File.h"
#include "foundation/LoadingProgress.h"
#include "lightwave/LWSceneLoading.h"
#include "render/Engine.h"
#include "render/textures/Texture.h"
#include "render/textures/VideoTexture.h"
#include "scene/AntiPortal.h"
#include "scene/Bone.h"
#include "sound/NullSoundDevice.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The scene reader on the given scene files and on small scenes written by
// the tests, with objects served from memory.

namespace
{
// The leading newline ends a body that does not end its own last line, such as "FogType 1".
// CameraMotion has to be there: it is the word that makes the scene count as having a camera.
const std::string CAMERA = "\nAddCamera\nCameraMotion\nNumChannels 0\n";

struct LoadedScene
{
    // Declared first so that it is destroyed last: the meta keeps its address.
    Engine engine{nullptr};
    Meta meta{"meta", &engine};
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    bool ok = false;
};

std::unique_ptr<LoadedScene> loadText(const std::string& text)
{
    // Kept on the heap because the meta holds the address of the engine beside it; moving the
    // pointer out leaves both where they are.
    auto loaded = std::make_unique<LoadedScene>();
    // No file source and no progress are given. The reader ends with this function, while the
    // scene it filled lives on in loaded.
    LwsSceneReader reader(*loaded->scene, nullptr, nullptr, 0.0f, 1.0f);
    loaded->ok = reader.readText(text, "test.lws");
    return loaded;
}

// A version-3 scene of the body with one camera after it.
std::unique_ptr<LoadedScene> loadBody(const std::string& body)
{
    return loadText("LWSC\n3\n\n" + body + CAMERA);
}

std::unique_ptr<LoadedScene> loadFile(const std::string& name)
{
    auto loaded = std::make_unique<LoadedScene>();
    DiskFile folder((lightwaveData("") + ";").c_str());
    // This route opens the file by name, so it also covers a file that is not there, which
    // loadText cannot.
    loaded->ok = loadLWScene(name, *loaded->scene, &folder, nullptr, 0.0f, 1.0f);
    return loaded;
}

const Envelope* envelopeOf(const AnimatedFloat& value)
{
    // Null for a constant channel, whose number is then in value.
    return value.envelope ? value.envelope->asEnvelope() : nullptr;
}

// "LoadObjectLayer 1 name.lwo" lines for names.
std::string objects(const std::vector<std::string>& names)
{
    // Layer 1 in the text is asked of the loader as layer 0, as the ObjectFileNames test shows.
    std::string text;
    for (const std::string& name : names)
        text += "LoadObjectLayer 1 " + name + "\n";
    return text;
}

// A `File` that finds nothing and notes every name it is asked for, in
// itself and in every clone.
class NotingFiles : public NoFiles
{
public:
    // The copy shares the list behind asked, so names put to a clone can still be read from the
    // first object. The caller owns the result.
    File* clone() const override { return new NotingFiles(*this); }
    bool exists(const char* name) override { return note(name); }
    bool open(const char* name) override { return note(name); }
    bool create(const char* name) override { return note(name); }

    // Shared rather than held by value: with a plain vector, each clone would fill a list of its
    // own and the test would miss those names.
    std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();

private:
    bool note(const char* name)
    {
        // A null name is noted as an empty one, because building a std::string from a null pointer
        // is undefined.
        asked->push_back(name ? name : "");
        return false;
    }
};
}

TEST(LwsSceneReader, OldFormatScene)
{
    // In place before the load, so that simple_cube.lwo comes from memory and not from disk.
    LwsFakeLoader loader;
    ReportCapture reports(1);
    const auto loaded = loadFile("move_x_oldformat_6.lws");
    ASSERT_TRUE(loaded->ok);
    EXPECT_TRUE(reports.shown().empty());
    const Scene& scene = *loaded->scene;
    // The scene keeps the bare name it was asked for, without the folder.
    EXPECT_EQ(scene.fileName, "move_x_oldformat_6.lws");

    ASSERT_EQ(scene.objects.size(), 1u);
    const Object& object = *scene.objects[0];
    EXPECT_EQ(object.name, "simple_cube.lwo");
    ASSERT_NE(object.firstMesh(), nullptr);
    const PolyMesh* mesh = object.firstMesh()->asPolyMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->pointCount(), 8);
    EXPECT_EQ(mesh->polygonCount(), 6);
    for (const MeshPolygon& polygon : mesh->polygons)
        EXPECT_EQ(polygon.cornerCount(), 4u);

    // The same keys that LwsSceneFileTest reads with a bare reader; here they must also have
    // reached the right object.
    const Envelope* x = envelopeOf(object.position[0]);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->keys.size(), 3u);
    const float values[] = {0.0f, 2.0691125f, -2.3748658f}, times[] = {0.0f, 0.6666667f, 1.3333334f};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(x->keys[i].shape, Envelope::SHAPE_TCB);
        EXPECT_FLOAT_EQ(x->keys[i].value, values[i]);
        EXPECT_FLOAT_EQ(x->keys[i].time, times[i]);
    }
    EXPECT_FLOAT_EQ(object.position[1].value, -0.04f);
    EXPECT_NEAR(object.scale[0].value, 0.979758f, 1e-6f);
    EXPECT_NEAR(object.scale[1].value, 0.885873f, 1e-6f);
    EXPECT_NEAR(object.scale[2].value, 0.954916f, 1e-6f);

    ASSERT_EQ(scene.lights.size(), 1u);
    const Light& light = *scene.lights[0];
    EXPECT_EQ(light.name, "Light");
    EXPECT_EQ(light.lightType, 0);
    for (const AnimatedFloat& c : light.colour)
        EXPECT_FLOAT_EQ(c.value, 1.0f);
    EXPECT_FLOAT_EQ(light.intensity.value, 1.0f);
    EXPECT_FLOAT_EQ(light.position[0].value, -2.0f);
    EXPECT_FLOAT_EQ(light.position[1].value, 2.0f);
    EXPECT_FLOAT_EQ(light.position[2].value, -2.0f);
    EXPECT_NEAR(light.heading.value, 0.785398f, 1e-6f);
    EXPECT_NEAR(light.pitch.value, 0.610865f, 1e-6f);
    EXPECT_EQ(light.parent, nullptr);

    ASSERT_EQ(scene.cameras.size(), 1u);
    const Camera& camera = *scene.cameras[0];
    EXPECT_EQ(camera.name, "Camera");
    EXPECT_FLOAT_EQ(camera.zoom.value, 3.2f);
    EXPECT_FLOAT_EQ(camera.position[0].value, -0.1f);
    EXPECT_FLOAT_EQ(camera.position[1].value, 0.95f);
    EXPECT_FLOAT_EQ(camera.position[2].value, -6.384f);
    // The current camera is held both as a pointer and as an index, and the two must name the same
    // camera.
    EXPECT_EQ(scene.currentCamera, &camera);
    EXPECT_EQ(scene.currentCameraIndex, 0);

    EXPECT_EQ(scene.firstFrame, 1.0);
    EXPECT_EQ(scene.lastFrame, 60.0);
    EXPECT_EQ(scene.previewFirstFrame, 0.0);
    EXPECT_EQ(scene.previewLastFrame, 60.0);
    EXPECT_EQ(scene.framesPerSecond, 30.0);
    EXPECT_FLOAT_EQ(scene.ambientIntensity.value, 0.05f);
    EXPECT_EQ(scene.gridNumber, 80);
    EXPECT_EQ(scene.fogType, 0u);
}

TEST(LwsSceneReader, LinearKeys)
{
    LwsFakeLoader loader;
    const auto loaded = loadFile("move_xz_linear_v3.lws");
    ASSERT_TRUE(loaded->ok);
    ASSERT_EQ(loaded->scene->objects.size(), 1u);
    const Object& object = *loaded->scene->objects[0];
    // Channels 0 and 2 move while channel 1 stays constant and so has no envelope.
    for (int channel : {0, 2})
    {
        const Envelope* e = envelopeOf(object.position[channel]);
        ASSERT_NE(e, nullptr) << channel;
        ASSERT_EQ(e->keys.size(), 3u);
        EXPECT_EQ(e->keys[0].shape, Envelope::SHAPE_TCB);
        EXPECT_EQ(e->keys[1].shape, Envelope::SHAPE_LINEAR);
        EXPECT_EQ(e->keys[2].shape, Envelope::SHAPE_LINEAR);
    }
    EXPECT_EQ(envelopeOf(object.position[1]), nullptr);
}

TEST(LwsSceneReader, RefusesOtherVersionsAndFiles)
{
    struct Case
    {
        const char* header;
        bool accepted;
    };
    // The accepted signatures begin with LWSC in capitals, so LWSC2 passes while LWS and lwsc do
    // not. The version is compared as a number: 3.0 counts as 3, while 2 and 5 are refused.
    const Case cases[] = {
        {"LWSC\n3\n", true},  {"LWSC\n3.0\n", true}, {"LWSC2\n3\n", true}, {"LWSC\n2\n", false},
        {"LWSC\n5\n", false}, {"LWS\n3\n", false},   {"lwsc\n3\n", false}, {"", false},
    };
    for (const Case& c : cases)
    {
        ReportCapture reports(1);
        // With the empty header the text is not empty: it begins with AddCamera, which is no
        // signature.
        const auto loaded = loadText(std::string(c.header) + CAMERA);
        EXPECT_EQ(loaded->ok, c.accepted) << c.header;
        if (!c.accepted)
        {
            // A refused text gives one report and no more, with the name passed to readText on its
            // second line.
            ASSERT_EQ(reports.shown().size(), 1u) << c.header;
            EXPECT_EQ(reports.shown()[0].message, "Invalid scene file (wrong version or file type)!\n\"test.lws\"");
            EXPECT_EQ(reports.shown()[0].caption, "Error");
        }
    }

    // A capture of its own, so that the reports of the cases above are not counted with this one.
    ReportCapture reports(1);
    LwsFakeLoader loader;
    EXPECT_FALSE(loadFile("move_x.lws")->ok);
    ASSERT_EQ(reports.shown().size(), 1u);
    EXPECT_EQ(reports.shown()[0].message, "Invalid scene file (wrong version or file type)!\n\"move_x.lws\"");
}

TEST(LwsSceneReader, MissingFileOnlyLogs)
{
    ReportCapture reports(1);
    // A file that cannot be opened fails the load but shows no message, unlike a file with the
    // wrong header.
    EXPECT_FALSE(loadFile("no such scene.lws")->ok);
    EXPECT_TRUE(reports.shown().empty());
}

TEST(LwsSceneReader, NeedsACamera)
{
    ReportCapture reports(1);
    // AddCamera and CameraName alone are not enough. The camera is counted by CameraMotion, which
    // this text lacks, so the scene is taken to have none.
    const auto loaded = loadText("LWSC\n3\nAddCamera\nCameraName Cam\n");
    EXPECT_FALSE(loaded->ok);
    ASSERT_EQ(reports.shown().size(), 1u);
    EXPECT_EQ(reports.shown()[0].message, "There must be at least one camera in the scene.\n\"test.lws\"");
}

TEST(LwsSceneReader, DefaultLightFollowsTheFirstCamera)
{
    // The body has no light and the scene still gets one: a white point light of intensity 1,
    // parented to the first camera so that it moves with it.
    const auto loaded = loadBody("");
    ASSERT_TRUE(loaded->ok);
    ASSERT_EQ(loaded->scene->lights.size(), 1u);
    const Light& light = *loaded->scene->lights[0];
    EXPECT_EQ(light.lightType, Light::LIGHT_POINT);
    for (const AnimatedFloat& c : light.colour)
        EXPECT_EQ(c.value, 1.0f);
    EXPECT_EQ(light.intensity.value, 1.0f);
    EXPECT_EQ(light.parent, loaded->scene->cameras[0].get());
}

TEST(LwsSceneReader, CountsInAnyCaseButReadsExactly)
{
    // "firstframe" is no keyword; "addlight" counts a light that no keyword
    // fills, which goes again as a light was introduced; a second AddCamera
    // beyond the count is appended.
    const auto loaded = loadBody("firstframe 7\naddlight\nAddLight\nLightName Lamp\nAddCamera\nCameraName Extra\n");
    ASSERT_TRUE(loaded->ok);
    // The word in lower case matched no keyword, so the frame keeps its starting value and the 7
    // is passed over.
    EXPECT_EQ(loaded->scene->firstFrame, 0.0);
    ASSERT_EQ(loaded->scene->lights.size(), 1u);
    EXPECT_EQ(loaded->scene->lights[0]->name, "Lamp");
    // The text has one CameraMotion and two AddCamera. Extra takes the one counted camera, and the
    // closing camera finds none left and is appended.
    ASSERT_EQ(loaded->scene->cameras.size(), 2u);
    EXPECT_EQ(loaded->scene->cameras[0]->name, "Extra");

    // A camera whose motion is written in lower case is counted: the scene
    // has its camera.
    const auto lower = loadText("LWSC\n3\nAddCamera\nCameraName Low\ncameramotion\n");
    ASSERT_TRUE(lower->ok);
    ASSERT_EQ(lower->scene->cameras.size(), 1u);
    EXPECT_EQ(lower->scene->cameras[0]->name, "Low");
}

// The counting pass also counts the item words in names; of a kind that
// keywords introduced, such counts add no item.
TEST(LwsSceneReader, ItemWordsInNamesAddNoItems)
{
    // Expected numbers follow the keywords, not the words. In the last case CameraMotion occurs
    // three times, once as a name, but two AddCamera introduce two cameras. A light count of 1 for
    // a body without lights is the default light.
    const struct
    {
        const char* body;
        size_t objects, lights, cameras;
    } cases[] = {
        {"AddNullObject AddNullObject\n", 1, 1, 1},
        {"AddNullObject LoadObjectLayer\nAddNullObject x\n", 2, 1, 1},
        {"AddNullObject CameraMotion\n", 1, 1, 1},
        {"AddLight\nLightName AddLight\n", 0, 1, 1},
        {"AddLight\nLightName addlight\nAddLight\nLightName Two\n", 0, 2, 1},
        {"AddCamera\nCameraName CameraMotion\nCameraMotion\n", 0, 1, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        const auto loaded = loadBody(c.body);
        ASSERT_TRUE(loaded->ok);
        const Scene& scene = *loaded->scene;
        EXPECT_EQ(scene.objects.size(), c.objects);
        EXPECT_EQ(scene.lights.size(), c.lights);
        EXPECT_EQ(scene.cameras.size(), c.cameras);
        // Items counted too many must be removed, not left behind as null entries.
        for (const auto& object : scene.objects)
            EXPECT_NE(object, nullptr);
    }
}

TEST(LwsSceneReader, KeywordsBeforeAnyItemAreReadAndIgnored)
{
    LwsFakeLoader loader;
    // Each keyword here belongs to an item, and none has been introduced yet. The values differ
    // from the defaults, so one that wrongly reached a later item would show below.
    const std::string itemKeywords = "ObjectMotion\nNumChannels 1\nChannel 0\n{ Envelope\n  1\n  Key 5 0 0 0 0 0 0 0 0\n"
                                     "  Behaviors 1 1\n}\n"
                                     "ParentItem 10000000\nTargetItem 20000000\nPivotPosition 1 2 3\nShadowOptions 1\n"
                                     "LightColor 0.5 0.5 0.5\nLightIntensity (envelope)\n{ Envelope\n  2\n"
                                     "  Key 1 0 0 0 0 0 0 0 0\n  Key 2 1 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                                     "LightName Nobody\nZoomFactor 9\nCameraName Nobody\nBoneName Nobody\n"
                                     "BoneMotion\nNumChannels 0\nExcludeLight 20000000\nHController 1\n"
                                     "// sound nothing.wav\nqzs_ObjectMaterial Stone 1 0 0\n";
    // FirstFrame follows the ignored keywords directly: it is read correctly only if each of them
    // took its own arguments and no more.
    const auto loaded = loadBody(itemKeywords + "FirstFrame 4\n" + objects({"box.lwo"}) + "AddLight\n");
    ASSERT_TRUE(loaded->ok);
    const Scene& scene = *loaded->scene;
    EXPECT_EQ(scene.firstFrame, 4.0);
    ASSERT_EQ(scene.objects.size(), 1u);
    const Object& object = *scene.objects[0];
    EXPECT_EQ(object.position[0].value, 0.0f);
    EXPECT_EQ(object.parent, nullptr);
    // 7 is what an object starts with; the ShadowOptions 1 before it was dropped.
    EXPECT_EQ(object.shadowOptions, 7u);
    EXPECT_TRUE(object.excludedLights.empty());
    EXPECT_EQ(scene.lights[0]->name, "");
    // A light introduced by AddLight starts with colour 0, while the default light of a scene
    // without lights is white.
    EXPECT_EQ(scene.lights[0]->colour[0].value, 0.0f);
    EXPECT_EQ(scene.lights[0]->intensity.envelope, nullptr);
    EXPECT_EQ(scene.cameras[0]->zoom.value, 3.2f);
}

TEST(LwsSceneReader, ParentAndTargetLinks)
{
    // Ids are hexadecimal: the top digit gives the kind, 1 for objects, 2 for lights, 3 for
    // cameras and 4 for bones, and the low digits give the index. 10000001 is thus object 1.
    struct Case
    {
        const char* name;
        std::string body;
        // Per object: the index of its parent object, −1 for none.
        std::vector<int> parents;
    };
    const std::string three = objects({"a.lwo", "b.lwo", "c.lwo"});
    // A link that would close a ring is dropped and the earlier ones stay. In the three-cycle,
    // object 0 gets parent 1 and object 1 gets parent 2; object 2 asks for 0, whose chain already
    // leads back to 2, and so it stays without a parent. Ids that name no item leave the parent
    // null and do not fail the load.
    const Case cases[] = {
        {"forward reference", "LoadObjectLayer 1 a.lwo\nParentItem 10000001\nLoadObjectLayer 1 b.lwo\n", {1, -1}},
        {"self", "LoadObjectLayer 1 a.lwo\nParentItem 10000000\n", {-1}},
        {"two-cycle",
         "LoadObjectLayer 1 a.lwo\nParentItem 10000001\nLoadObjectLayer 1 b.lwo\nParentItem 10000000\n",
         {1, -1}},
        {"three-cycle",
         "LoadObjectLayer 1 a.lwo\nParentItem 10000001\nLoadObjectLayer 1 b.lwo\nParentItem 10000002\n"
         "LoadObjectLayer 1 c.lwo\nParentItem 10000000\n",
         {1, 2, -1}},
        {"out of range", "LoadObjectLayer 1 a.lwo\nParentItem 10000009\n", {-1}},
        {"kind 5 and above", "LoadObjectLayer 1 a.lwo\nParentItem 50000000\nLoadObjectLayer 1 b.lwo\nParentItem F0000000\n",
         {-1, -1}},
        {"kind 0", "LoadObjectLayer 1 a.lwo\nParentItem 00000000\n", {-1}},
        {"garbage", "LoadObjectLayer 1 a.lwo\nParentItem zz\n", {-1}},
    };
    for (const Case& c : cases)
    {
        LwsFakeLoader loader;
        const auto loaded = loadBody(c.body);
        ASSERT_TRUE(loaded->ok) << c.name;
        const Scene& scene = *loaded->scene;
        ASSERT_EQ(scene.objects.size(), c.parents.size()) << c.name;
        for (size_t i = 0; i < c.parents.size(); ++i)
        {
            const Node* expected = c.parents[i] < 0 ? nullptr : scene.objects[size_t(c.parents[i])].get();
            EXPECT_EQ(scene.objects[i]->parent, expected) << c.name << ", object " << i;
        }
    }

    // Lights, cameras and targets by their kinds' ids; pseudo-lights name nothing.
    LwsFakeLoader loader;
    // 30000000 is camera 0, 20000001 is light 1 and 10000000 is object 0. The object names a
    // camera and a light that come later in the text, so links must work forwards as well as
    // across kinds.
    const auto loaded = loadBody(objects({"a.lwo"}) +
                                 "ParentItem 30000000\nTargetItem 20000001\nAddLight\nParentItem 21000000\n"
                                 "TargetItem 10000000\nAddLight\nTargetItem 00000000\nAddCamera\nCameraMotion\n"
                                 "NumChannels 0\nTargetItem 10000000\nParentItem 30000000\n");
    ASSERT_TRUE(loaded->ok);
    const Scene& scene = *loaded->scene;
    EXPECT_EQ(scene.objects[0]->parent, scene.cameras[0].get());
    EXPECT_EQ(scene.objects[0]->target, scene.lights[1].get());
    EXPECT_EQ(scene.lights[0]->parent, nullptr);
    EXPECT_EQ(scene.lights[0]->target, scene.objects[0].get());
    EXPECT_EQ(scene.lights[1]->target, nullptr);
    // The camera's target would close object → camera → object; its parent
    // is itself.
    EXPECT_EQ(scene.cameras[0]->target, nullptr);
    EXPECT_EQ(scene.cameras[0]->parent, nullptr);
}

TEST(LwsSceneReader, LongChainsAreCut)
{
    LwsFakeLoader loader;
    ReportCapture reports(1);
    // Object i is parented to object i + 1: a chain of 299 links.
    std::string body;
    // The number of objects has to stay well above LwsSceneReader::MAX_CHAIN, or nothing would be
    // cut and the report expected below would not come.
    for (int i = 0; i < 300; ++i)
    {
        char id[16];
        // Printed in hexadecimal, as ParentItem is read: for i = 9 the id is 1000000a, object 10.
        // Eight digits and the terminator fit the buffer.
        std::snprintf(id, sizeof id, "%x", 0x10000000 + i + 1);
        body += "AddNullObject n" + std::to_string(i) + "\n";
        // The last object names no parent, since object 300 does not exist.
        if (i + 1 < 300)
            body += std::string("ParentItem ") + id + "\n";
    }
    const auto loaded = loadBody(body);
    ASSERT_TRUE(loaded->ok);
    int longest = 0;
    for (const auto& object : loaded->scene->objects)
    {
        int depth = 0;
        // Counts the ancestors of the object. The loop ends because the reader leaves no rings in
        // the parent links.
        for (const Node* n = object->parent; n; n = n->parent)
            ++depth;
        longest = std::max(longest, depth);
    }
    EXPECT_LE(longest, LwsSceneReader::MAX_CHAIN);
    // One message for the whole scene, however many links were cut.
    EXPECT_EQ(reports.shown().size(), 1u);
}

TEST(LwsSceneReader, ObjectFileNames)
{
    // The line as written, the name the object must get and the layer the loader must be asked
    // for.
    struct Case
    {
        const char* line;
        const char* name;
        int32_t layer;
    };
    // A name runs to the end of its line, spaces included, and loses its quotes. A drive's colon
    // gets a backslash if no separator follows it. The layer is the number less one, so 2 gives 1,
    // but it does not go below -1: for -2147483648 a plain subtraction would overflow.
    const Case cases[] = {
        {"LoadObjectLayer 1 simple_cube.lwo", "simple_cube.lwo", 0},
        {"LoadObjectLayer 2 my objects/box.LWO", "my objects/box.LWO", 1},
        {"LoadObjectLayer 1 C:my objects\\box.lwo", "C:\\my objects\\box.lwo", 0},
        {"LoadObjectLayer 1 C:\\box.lwo", "C:\\box.lwo", 0},
        {"LoadObjectLayer 1 no extension here", "no extension here", 0},
        {"LoadObjectLayer 1 \"quoted name.lwo\"", "quoted name.lwo", 0},
        {"LoadObjectLayer 0 zero.lwo", "zero.lwo", -1},
        {"LoadObjectLayer -2147483648 low.lwo", "low.lwo", -1},
    };
    for (const Case& c : cases)
    {
        LwsFakeLoader loader;
        // The two keywords after the name show that it ended with its line and swallowed nothing
        // of the next.
        const auto loaded = loadBody(std::string(c.line) + "\nShadowOptions 3\nAddLight\nLightName After\n");
        ASSERT_TRUE(loaded->ok) << c.line;
        const Scene& scene = *loaded->scene;
        ASSERT_EQ(scene.objects.size(), 1u) << c.line;
        EXPECT_EQ(scene.objects[0]->name, c.name);
        EXPECT_EQ(scene.objects[0]->shadowOptions, 3u) << c.line;
        EXPECT_EQ(scene.lights[0]->name, "After") << c.line;
        // One request for one object, holding the name after mapping and the layer after
        // conversion.
        ASSERT_EQ(loader.requests.size(), 1u);
        EXPECT_EQ(loader.requests[0].first, c.name);
        EXPECT_EQ(loader.requests[0].second, c.layer);
    }
}

TEST(LwsSceneReader, OccludersAndCameraTarget)
{
    LwsFakeLoader loader;
    // The first object is parented to the occluder that replaces the second.
    const auto loaded = loadBody("LoadObjectLayer 1 a.lwo\nParentItem 10000001\nLoadObjectLayer 1 AntiPortal.lwo\n"
                                 "LoadObjectLayer 1 walls/CullingPlane.lwo\nLoadObjectLayer 1 QZ_CameraTarget.lwo\n"
                                 "AddNullObject my QZ_CameraTarget null\n");
    ASSERT_TRUE(loaded->ok);
    const Scene& scene = *loaded->scene;
    ASSERT_EQ(scene.objects.size(), 5u);
    // Occluders are recognised by file name, with or without a folder before it. They stay in the
    // list of objects too, at the index the ids refer to, and occluders points to the same items.
    ASSERT_EQ(scene.occluders.size(), 2u);
    EXPECT_EQ(scene.occluders[0], scene.objects[1].get());
    EXPECT_EQ(scene.occluders[1], scene.objects[2].get());
    EXPECT_TRUE(scene.objects[1]->hidden);
    // The replacement takes over the index, so an id in the text that names object 1 still finds
    // it.
    EXPECT_EQ(scene.objects[1]->id, 1);
    ASSERT_NE(scene.objects[1]->firstMesh(), nullptr);
    EXPECT_EQ(scene.objects[0]->parent, scene.objects[1].get());
    EXPECT_FALSE(scene.objects[3]->hidden);
    EXPECT_EQ(scene.objects[4]->name, "my QZ_CameraTarget null");
    // Objects 3 and 4 both have the word in their names. The later one wins, and the word may
    // stand in the middle of the name.
    EXPECT_EQ(scene.cameraTarget, scene.objects[4].get());
}

TEST(LwsSceneReader, PlugIns)
{
    LwsFakeLoader loader;
    // The first block has AddLight, ShadowOptions and LoadObjectLayer in its data. These must not
    // act as keywords there, and reading resumes after EndPlugin: the object ends with
    // ShadowOptions 2 and not 1.
    const auto loaded = loadBody(
        objects({"a.lwo"}) +
        "Plugin ItemMotionHandler 1 Cycler\n{ Data\n  AddLight\n  ShadowOptions 1\n}\n  LoadObjectLayer 1 x.lwo\n"
        "EndPlugin\nShadowOptions 2\n"
        "Plugin ItemMotionHandler 2 Parenter\n  0 1 0\n  0.5 1 \"some item\" 1 2 3 1 2 3 4 5 6 7 8 9 0\nEndPlugin\n"
        "UnseenByCamera\n"
        "Plugin ObjReplacementHandler 1 LOD\n  0 2\n  10 far.lwo\n  5 mid\\\\dle.lwo\nEndPlugin\n"
        "Plugin LightHandler 1 DistantLight\n AddLight\nEndPlugin\n");
    ASSERT_TRUE(loaded->ok);
    const Scene& scene = *loaded->scene;
    // One object is counted in the plug-in's data and never introduced: it
    // goes. The lights, counted there only and none introduced, stay.
    ASSERT_EQ(scene.objects.size(), 1u);
    const Object& object = *scene.objects[0];
    EXPECT_EQ(object.shadowOptions, 2u);
    EXPECT_TRUE(object.hidden);
    // The object's own mesh comes first and the others follow by distance, 5 before 10, although
    // the text lists them the other way round. The doubled backslash in the text is read as a
    // single one.
    ASSERT_EQ(object.lods.size(), 3u);
    EXPECT_EQ(object.lods[0].mesh->name, "a.lwo");
    EXPECT_EQ(object.lods[1].mesh->name, "mid\\dle.lwo");
    EXPECT_EQ(object.lods[1].switchDistance, 5.0f);
    EXPECT_EQ(object.lods[2].mesh->name, "far.lwo");
    EXPECT_EQ(scene.lights.size(), 2u);
    EXPECT_EQ(scene.lights[0]->lightType, Light::LIGHT_DISTANT);
}

TEST(LwsSceneReader, BonesKeepASkeletonPerObject)
{
    LwsFakeLoader loader;
    // The first bone carries the values to check. The second names 40000000 as its parent, which
    // is bone 0 of the object being read.
    const std::string boned = "BoneFalloffType 3\nAddBone\nBoneName root\nBoneRestPosition 1 2 3\n"
                              "BoneRestDirection 90 0 0\nBoneRestLength 2\nBoneStrength 0.5\nScaleBoneStrength 1\n"
                              "BoneLimitedRange 1\nBoneMinRange 0.25\nBoneMaxRange 4\n"
                              "AddBone\nBoneName tip\nParentItem 40000000\n";
    // Two objects of one layer with bones, then one without bones, then a
    // null object with a bone, then a bone whose parent is bone 1 of its object.
    const auto loaded = loadBody(objects({"man.lwo"}) + boned + objects({"man.lwo"}) + boned + objects({"man.lwo"}) +
                                 "AddNullObject empty\nAddBone\nBoneName lost\n" + objects({"man.lwo"}) +
                                 "AddBone\nAddBone\nParentItem 40010000\nAddBone\nParentItem 40010000\n");
    ASSERT_TRUE(loaded->ok);
    const Scene& scene = *loaded->scene;
    ASSERT_EQ(scene.objects.size(), 5u);
    // The meta holds one file for the four objects that name man.lwo, and its layer 0 is the mesh
    // they would share if they had no bones.
    const LWObjectFile* file = loaded->meta.findObjectFile("man.lwo");
    ASSERT_NE(file, nullptr);
    Mesh* shared = file->layers[0].get();
    const PolyMesh* first = scene.objects[0]->firstMesh()->asPolyMesh();
    const PolyMesh* second = scene.objects[1]->firstMesh()->asPolyMesh();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Bones belong to one object, so an object with bones gets its own copy of the mesh. With the
    // shared layer, the two would add their bones to the same skeleton.
    EXPECT_NE(first, shared);
    EXPECT_NE(second, shared);
    EXPECT_NE(first, second);
    // The object without bones needs no copy and uses the file's layer itself.
    EXPECT_EQ(scene.objects[2]->firstMesh(), shared);
    // Copies for objects 0, 1 and 4. The file owns them, beside the layers they were made from.
    EXPECT_EQ(file->layerCopies.size(), 3u);
    // The layer in the file must stay without bones, or later users of it would inherit them.
    EXPECT_TRUE(shared->asPolyMesh() && shared->asPolyMesh()->bones.empty());
    for (const PolyMesh* mesh : {first, second})
    {
        EXPECT_EQ(mesh->name, "man.lwo");
        EXPECT_EQ(mesh->layerNumber, 0);
        EXPECT_EQ(mesh->pointCount(), 8);
        EXPECT_EQ(mesh->boneFalloff, 3);
        ASSERT_EQ(mesh->bones.size(), 2u);
        const Bone* root = dynamic_cast<const Bone*>(mesh->bones[0].get());
        const Bone* tip = dynamic_cast<const Bone*>(mesh->bones[1].get());
        ASSERT_TRUE(root && tip);
        EXPECT_EQ(root->name, "root");
        EXPECT_EQ(root->restPosition.y, 2.0f);
        // The first angle in the text, 90 degrees, goes to index 1 and is held in radians.
        EXPECT_FLOAT_EQ(root->restRotation[1], 1.5707964f);
        EXPECT_EQ(root->restLength, 2.0f);
        EXPECT_EQ(root->strength, 0.5f);
        EXPECT_TRUE(root->scaleStrength);
        EXPECT_TRUE(root->limitedRange);
        EXPECT_EQ(root->minRange, 0.25f);
        EXPECT_EQ(root->maxRange, 4.0f);
        // A bone under another bone has it both as its parent node and as parentBone. For a bone
        // at the root, the parent is the object and parentBone is null.
        EXPECT_EQ(tip->parent, root);
        EXPECT_EQ(tip->parentBone, root);
    }
    EXPECT_EQ(dynamic_cast<const Bone*>(first->bones[0].get())->parent, scene.objects[0].get());
    EXPECT_EQ(dynamic_cast<const Bone*>(second->bones[0].get())->parent, scene.objects[1].get());
    // A null object has no mesh to hold bones. The bone is read and dropped, and the object after
    // it is not disturbed.
    EXPECT_EQ(scene.objects[3]->firstMesh(), nullptr);
    const PolyMesh* last = scene.objects[4]->firstMesh()->asPolyMesh();
    ASSERT_EQ(last->bones.size(), 3u);
    // Bone 1 names itself as its parent: no link, it keeps its object.
    const Bone* one = dynamic_cast<const Bone*>(last->bones[1].get());
    EXPECT_EQ(one->parent, scene.objects[4].get());
    EXPECT_EQ(one->parentBone, nullptr);
    // 0x40000000 + (1 << 16) on bone 2 names bone 1.
    EXPECT_EQ(dynamic_cast<const Bone*>(last->bones[2].get())->parent, one);
    EXPECT_EQ(dynamic_cast<const Bone*>(last->bones[2].get())->parentBone, one);
}

TEST(LwsSceneReader, LightKeywords)
{
    // The name has spaces and runs to the end of the line. The second light is introduced to show
    // that values of the first do not carry over.
    const auto loaded = loadBody("AddLight\nLightName Spot light one\nAffectDiffuse 0\nAffectSpecular 0\nAffectOpenGL 0\n"
                                 "LightType 2\nLightQuality 3\nLightConeAngle 30\nLightEdgeAngle (envelope)\n{ Envelope\n"
                                 "  2\n  Key 10 0 0 0 0 0 0 0 0\n  Key 20 1 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                                 "LightFalloffType 2\nLightRange 7\nShadowType 2\nShadowMapSize 512\n"
                                 "ShadowFuzziness 1\nLensFlare 1\nFlareIntensity 0.5\nLensFlareOptions 11\n"
                                 "FlareNominalDistance 3\nLensFlareFade 4\nFlareRotationAngle 45\nqzs_ViewAxis 1\n"
                                 "AddLight\nAffectDiffuse 1\nExcludeLight 20000001\n");
    ASSERT_TRUE(loaded->ok);
    const Light& light = *loaded->scene->lights[0];
    EXPECT_EQ(light.name, "Spot light one");
    // The text says what the light affects and the fields say what it does not, so 0 in the text
    // becomes true here.
    EXPECT_TRUE(light.noDiffuse);
    EXPECT_TRUE(light.noSpecular);
    EXPECT_TRUE(light.noOpenGL);
    EXPECT_EQ(light.lightType, Light::LIGHT_SPOT);
    // 30 degrees in radians.
    EXPECT_FLOAT_EQ(light.coneAngle.value, 0.5235988f);
    const Envelope* edge = envelopeOf(light.edgeAngle);
    ASSERT_NE(edge, nullptr);
    ASSERT_EQ(edge->keys.size(), 2u);
    // The conversion to radians also reaches the keys of an envelope: 10 degrees is 0.17453292 and
    // 20 degrees is 0.34906584.
    EXPECT_FLOAT_EQ(edge->keys[0].value, 0.17453292f);
    EXPECT_FLOAT_EQ(edge->keys[1].value, 0.34906584f);
    EXPECT_EQ(light.falloffType, 2);
    EXPECT_EQ(light.range.value, 7.0f);
    EXPECT_EQ(light.shadowType, 2);
    EXPECT_EQ(light.shadowMapSize, 512);
    EXPECT_EQ(light.shadowSoftness, -0.5f);
    EXPECT_TRUE(light.lensFlareFlag);
    EXPECT_EQ(light.FlareIntensity.value, 0.5f);
    EXPECT_EQ(light.LensFlareOptions, 11);
    EXPECT_EQ(light.FlareNominalDistance, 3.0f);
    EXPECT_EQ(light.LensFlareFade, 4);
    // Unlike the cone and edge angles, this one is kept in degrees as written.
    EXPECT_EQ(light.FlareRotationAngle.value, 45.0f);
    EXPECT_EQ(light.viewAxis, 1);
    EXPECT_FALSE(loaded->scene->lights[1]->noDiffuse);
}

TEST(LwsSceneReader, LightColorEnvelopes)
{
    // Blocks of 0, 1, 2 and 3 keys, in every position of the three.
    const std::string blocks[] = {
        "(envelope)\n{ Envelope\n  0\n  Behaviors 1 1\n}\n",
        "(envelope)\n{ Envelope\n  1\n  Key 0.25 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n",
        "(envelope)\n{ Envelope\n  2\n  Key 0 0 0 0 0 0 0 0 0\n  Key 1 1 3 0 0 0 0 0 0\n  Behaviors 1 2\n}\n",
        "(Envelope)\n{ Envelope\n  3\n  Key 0 0 0 0 0 0 0 0 0\n  Key 1 1 1 0 0 0 0.5 0.5 0\n"
        "  Key 0 2 2 0 0 0 1 1 0\n  Behaviors 4 3\n}\n",
    };
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
        {
            // Deriving the third from the other two needs 16 loads in place of 64, and still puts
            // each block in every position and beside each block in the other two. For a = 3 and b
            // = 2, c is 5 % 4 = 1.
            const int c = (a + b) % 4;
            const auto loaded =
                loadBody("AddLight\nLightColor " + blocks[a] + blocks[b] + blocks[c] + "LightIntensity 0.75\n");
            ASSERT_TRUE(loaded->ok);
            const Light& light = *loaded->scene->lights[0];
            const int kinds[3] = {a, b, c};
            for (int i = 0; i < 3; ++i)
            {
                const AnimatedFloat& value = light.colour[i];
                SCOPED_TRACE(testing::Message() << a << b << c << " channel " << i);
                // The index of a block is also its number of keys. No keys give 0 and one key
                // gives its value, both without an envelope; from two keys on, the envelope is
                // kept.
                switch (kinds[i])
                {
                case 0:
                    EXPECT_EQ(value.value, 0.0f);
                    EXPECT_EQ(value.envelope, nullptr);
                    break;
                case 1:
                    EXPECT_EQ(value.value, 0.25f);
                    EXPECT_EQ(value.envelope, nullptr);
                    break;
                default:
                    ASSERT_NE(envelopeOf(value), nullptr);
                    EXPECT_EQ(envelopeOf(value)->keys.size(), size_t(kinds[i]));
                }
            }
            // Read right after the third block, so a colour that took a token too many or too few
            // would spoil this value.
            EXPECT_EQ(light.intensity.value, 0.75f);
        }
}

TEST(LwsSceneReader, LightColorAfterOneEnvelopeToken)
{
    // One "(envelope)", then the blocks of red, green and blue; blocks of
    // 1, 2 and 3 keys in every position.
    const std::string blocks[] = {
        "{ Envelope\n  1\n  Key 0.25 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n",
        "{ Envelope\n  2\n  Key 0 0 0 0 0 0 0 0 0\n  Key 1 1 3 0 0 0 0 0 0\n  Behaviors 1 2\n}\n",
        "{ Envelope\n  3\n  Key 0 0 0 0 0 0 0 0 0\n  Key 1 1 1 0 0 0 0.5 0.5 0\n"
        "  Key 0 2 2 0 0 0 1 1 0\n  Behaviors 4 3\n}\n",
    };
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
        {
            // The factor 2 gives another spread over the positions, again with each pair of blocks
            // once: a = 1 and b = 2 give 5 % 3 = 2.
            const int c = (a + 2 * b) % 3;
            const auto loaded = loadBody("AddLight\nLightColor (envelope)\n" + blocks[a] + blocks[b] + blocks[c] +
                                         "LightIntensity 0.75\n");
            ASSERT_TRUE(loaded->ok);
            const Light& light = *loaded->scene->lights[0];
            const int kinds[3] = {a, b, c};
            for (int i = 0; i < 3; ++i)
            {
                const AnimatedFloat& value = light.colour[i];
                SCOPED_TRACE(testing::Message() << a << b << c << " channel " << i);
                // Block 0 has one key here, unlike in the test above, and so leaves a plain value.
                if (kinds[i] == 0)
                {
                    EXPECT_EQ(value.value, 0.25f);
                    EXPECT_EQ(value.envelope, nullptr);
                }
                else
                {
                    ASSERT_NE(envelopeOf(value), nullptr);
                    // The blocks start at one key, so block 1 has two keys and block 2 has three.
                    EXPECT_EQ(envelopeOf(value)->keys.size(), size_t(kinds[i] + 1));
                }
            }
            EXPECT_EQ(light.intensity.value, 0.75f);
        }
    // Mixed plain and enveloped components read as before.
    const auto mixed = loadBody("AddLight\nLightColor 0.5 (envelope)\n" + blocks[1] + "0.125\nLightType 2\n");
    ASSERT_TRUE(mixed->ok);
    const Light& light = *mixed->scene->lights[0];
    EXPECT_EQ(light.colour[0].value, 0.5f);
    EXPECT_NE(envelopeOf(light.colour[1]), nullptr);
    EXPECT_EQ(light.colour[2].value, 0.125f);
    EXPECT_EQ(light.lightType, 2);
}

TEST(LwsSceneReader, ObjectAndSceneKeywords)
{
    LwsFakeLoader loader;
    // Scene keywords stand before and after those of the object, so the reader must send each to
    // its owner wherever it occurs.
    const auto loaded = loadBody(
        "FirstFrame 5\nLastFrame 90\nPreviewFirstFrame 6\nPreviewLastFrame 80\nFramesPerSecond 25\n"
        "AmbientColor 0.5 0.25 1\nGlobalLightIntensity 0.5\nGlobalFlareIntensity 0.25\n" +
        objects({"a.lwo"}) +
        "UnseenByCamera\nHController 1\nPController 2\nBController 3\nPathAlignLookAhead 0.5\n"
        "qzs_RotationOrder 2 0 1\nUnaffectedByFog 1\nShadowOptions 4\nPivotPosition 1 2 3\nPivotRotation 90 45 0\n"
        "BumpDisplacement\nExcludeLight 20000002\nExcludeLight 21000000\nExcludeLight 22000000\n"
        "ExcludeLight 20000000\nExcludeLight 10000000\n"
        "AddLight\nAddLight\nAddLight\n"
        "BackdropColor 0.1 0.2 0.3\nFogType 1\nFogMinDistance 2\nFogMaxDistance 9\nFogColor 1 1 1\nBackdropFog 1\n"
        "GridNumber 12\nGridSize 0.5\n");
    ASSERT_TRUE(loaded->ok);
    const Scene& scene = *loaded->scene;
    EXPECT_EQ(scene.firstFrame, 5.0);
    EXPECT_EQ(scene.lastFrame, 90.0);
    EXPECT_EQ(scene.previewFirstFrame, 6.0);
    EXPECT_EQ(scene.previewLastFrame, 80.0);
    EXPECT_EQ(scene.framesPerSecond, 25.0);
    EXPECT_EQ(scene.ambientColour.g, 0.25f);
    EXPECT_EQ(scene.globalLightIntensity.value, 0.5f);
    EXPECT_EQ(scene.globalFlareIntensity.value, 0.25f);
    const Object& object = *scene.objects[0];
    EXPECT_TRUE(object.hidden);
    EXPECT_EQ(object.hController, 1);
    EXPECT_EQ(object.pController, 2);
    EXPECT_EQ(object.bController, 3);
    EXPECT_EQ(object.pathAlignLookAhead, 0.5f);
    EXPECT_EQ(object.rotationOrder[0], 2);
    EXPECT_EQ(object.rotationOrder[1], 0);
    EXPECT_EQ(object.rotationOrder[2], 1);
    EXPECT_TRUE(object.noFog);
    EXPECT_EQ(object.shadowOptions, 4u);
    EXPECT_EQ(object.pivotPosition.z, 3.0f);
    // The text gives 90 and then 45 degrees, and the fields hold them the other way round, in
    // radians: index 0 has the 45 and index 1 the 90.
    EXPECT_FLOAT_EQ(object.pivotRotation[0], 0.7853982f);
    EXPECT_FLOAT_EQ(object.pivotRotation[1], 1.5707964f);
    EXPECT_TRUE(object.displacement);
    // Of the five ids, two name lights by a plain index, 2 and 0, and they are kept in the order
    // of the text. 21000000 and 22000000 name no light of the scene and 10000000 is an object, so
    // these add nothing.
    EXPECT_EQ(object.excludedLights, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(scene.backdropColour.b, 0.3f);
    EXPECT_EQ(scene.backdropColour.a, 0.0f);
    EXPECT_EQ(scene.fogType, 3u);
    EXPECT_EQ(scene.fogStart, 2.0f);
    EXPECT_EQ(scene.fogEnd, 9.0f);
    // BackdropFog 1 makes the fog take the backdrop's colour: red is 0.1 and not the 1 that
    // FogColor gives.
    EXPECT_EQ(scene.fogColour.r, 0.1f);
    EXPECT_EQ(scene.gridNumber, 12);
    EXPECT_EQ(scene.gridSize, 0.5f);

    // Pairs of the number in the text and the value stored. 1, 2 and 3 are mapped to 3, 1 and 2,
    // and any other number tried here, -1 included, means no fog.
    const int fogTypes[][2] = {{0, 0}, {1, 3}, {2, 1}, {3, 2}, {4, 0}, {-1, 0}};
    for (const auto& f : fogTypes)
        EXPECT_EQ(loadBody("FogType " + std::to_string(f[0]))->scene->fogType, uint32_t(f[1])) << f[0];
}

TEST(LwsSceneReader, MotionChannelNine)
{
    LwsFakeLoader loader;
    // Three channels are announced but two blocks follow, and the first has a number outside the
    // channels of a motion. Its value 8 must be read and go nowhere, channel 1 must still arrive,
    // and ShadowOptions must not be lost to the search for a third block.
    const auto loaded = loadBody(objects({"a.lwo"}) +
                                 "ObjectMotion\nNumChannels 3\nChannel 9\n{ Envelope\n  1\n  Key 8 0 0 0 0 0 0 0 0\n"
                                 "  Behaviors 1 1\n}\nChannel 1\n{ Envelope\n  1\n  Key 4 0 0 0 0 0 0 0 0\n"
                                 "  Behaviors 1 1\n}\nShadowOptions 5\n");
    ASSERT_TRUE(loaded->ok);
    const Object& object = *loaded->scene->objects[0];
    EXPECT_EQ(object.position[1].value, 4.0f);
    EXPECT_EQ(object.shadowOptions, 5u);
}

TEST(LwsSceneReader, TruncatedBlockFailsWithOneReport)
{
    LwsFakeLoader loader;
    ReportCapture reports(1);
    // The envelope announces two keys and the text ends before the first.
    const auto loaded = loadText("LWSC\n3\nAddCamera\nCameraMotion\nNumChannels 1\nChannel 0\n{ Envelope\n  2\n");
    EXPECT_FALSE(loaded->ok);
    ASSERT_EQ(reports.shown().size(), 1u);
    EXPECT_NE(reports.shown()[0].message.find("test.lws"), std::string::npos);
    // The line reported is the one of CameraMotion, the fourth of the text, where the unfinished
    // value begins, and not the last line.
    EXPECT_NE(reports.shown()[0].message.find("line 4"), std::string::npos);
}

TEST(LwsSceneReader, GermanLocaleReadsDecimalPoints)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because the next call of setlocale may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    // Systems spell the locale in different ways. With neither installed the test is skipped, as
    // it would show nothing.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale installed";
    const auto loaded = loadBody("AmbientIntensity 0.05\nFramesPerSecond 29.5\n");
    // Restored before the assertions: a failing ASSERT leaves the function at once, and later
    // tests would then run in the German locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(loaded->ok);
    EXPECT_FLOAT_EQ(loaded->scene->ambientIntensity.value, 0.05f);
    // Under that locale the C library's own number parsing takes the comma as decimal sign and
    // would stop at 29.
    EXPECT_EQ(loaded->scene->framesPerSecond, 29.5);
}

TEST(LwsSceneReader, ProgressPerObject)
{
    struct Progress : LoadingProgress
    {
        std::vector<float> steps;
        void update(float p) override { steps.push_back(p); }
    } progress;
    LwsFakeLoader loader;
    LoadedScene loaded;
    // The load starts at 0.5 and covers 0.25 of the whole progress.
    LwsSceneReader reader(*loaded.scene, nullptr, &progress, 0.5f, 0.25f);
    ASSERT_TRUE(reader.readText("LWSC\n3\n" + objects({"a.lwo", "b.lwo"}) + "AddNullObject c\n" + CAMERA, "p.lws"));
    // One step for each object, the null object included. Step i is 0.5 + 0.25 * i / 3, that is
    // 0.5, about 0.583 and about 0.667; the end of the range, 0.75, is not reported.
    ASSERT_EQ(progress.steps.size(), 3u);
    EXPECT_FLOAT_EQ(progress.steps[0], 0.5f);
    EXPECT_FLOAT_EQ(progress.steps[1], 0.5f + 0.25f / 3);
    EXPECT_FLOAT_EQ(progress.steps[2], 0.5f + 0.5f / 3);
}

TEST(LwsSceneReader, EveryCutOfTheGivenScenes)
{
    LwsFakeLoader loader;
    ReportCapture reports(0);
    for (const char* name : {"move_x_oldformat_6.lws", "move_xz_linear_v3.lws"})
    {
        const std::string text = readWholeFile(lightwaveData(name));
        const LwsTokens tokens(text);
        // A file that was not found or not split would make the loop below pass without testing
        // anything.
        ASSERT_GT(tokens.count(), 100u);
        size_t accepted = 0;
        // Cut after each token's end.
        for (size_t k = 0; k < tokens.count(); ++k)
        {
            const std::string_view token = tokens.token(k);
            // The tokens are views into text, so the difference of the pointers gives the offset.
            // It is counted from the first token, which means that the file must begin with that
            // token and no blanks.
            const size_t end = size_t(token.data() - tokens.token(0).data()) + token.size();
            const auto loaded = loadText(text.substr(0, end));
            // Whether a given cut loads is left open. What matters is that readText returns for
            // each of them and that some cuts still make a scene.
            accepted += loaded->ok ? 1 : 0;
        }
        EXPECT_GT(accepted, 0u) << name;
        EXPECT_TRUE(loadText(text)->ok) << name;
    }
}

TEST(LwsSceneReader, SampleScenes)
{
    LwsFakeLoader loader;
    ReportCapture reports(3);
    // The path starts from the test data folder, which is set when the test is built, and leads to
    // the sample folder two levels up.
    const std::string folder = std::string(GLIM_TEST_DATA_DIR) + "/../../sample/";
    for (const char* name : {"hall.lws", "letters.lws", "monitor.lws", "spinner.lws", "title.lws", "tunnel.lws"})
    {
        const std::string text = readWholeFile(folder + name);
        ASSERT_FALSE(text.empty()) << name;
        LoadedScene loaded;
        LwsSceneReader reader(*loaded.scene, nullptr, nullptr, 0.0f, 1.0f);
        EXPECT_TRUE(reader.readText(text, name)) << name;
        // The message is built only if the expectation fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(reports.shown().empty()) << name << ": " << reports.shown().front().message;
        EXPECT_FALSE(loaded.scene->objects.empty()) << name;
        for (const auto& object : loaded.scene->objects)
        {
            if (object->name.find(".lwo") != std::string::npos)
            {
                EXPECT_NE(object->firstMesh(), nullptr) << name << ": " << object->name;
            }
        }
        // The capture spans all the scenes, so it is emptied here; otherwise the reports of one
        // scene would count against the next.
        reports.shown().clear();
    }
}

// A mono 16-bit WAV file of 100 silent samples.
std::string silentWav()
{
    // WAV numbers have their low byte first, and the conversion to char keeps the low eight bits
    // of each shifted value: 236 becomes the bytes EC 00 00 00.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // 100 samples of two bytes each.
    const uint32_t dataBytes = 200;
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36, and with the samples 236. The byte rate is 8000 samples of 2
    // bytes, 16000.
    return "RIFF" + u32(36 + dataBytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) +
           u16(16) + "data" + u32(dataBytes) + std::string(dataBytes, '\0');
}

TEST(LwsSceneReader, ObjectSounds)
{
    // A writable array, because mkdtemp replaces the six X in place with the name of the folder it
    // makes.
    char folderName[] = "/tmp/lws_soundXXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const std::string wav = std::string(folderName) + "/hum.wav";
    {
        // The braces around this end the stream's life, so the file is flushed and closed before
        // the scene reader opens it.
        std::ofstream out(wav, std::ios::binary);
        out << silentWav();
    }
    // Declared before the scene, so it outlives the sounds that still use its channels when the
    // scene is freed.
    NullSoundDevice device;
    LoadedScene loaded;
    // Has to be set before the load, as the sound is created while the text is read.
    loaded.engine.soundDevice = &device;
    DiskFile folder((std::string(folderName) + "/;").c_str());
    LwsSceneReader reader(*loaded.scene, &folder, nullptr, 0.0f, 1.0f);
    // Only a comment line that begins with the word sound and names a file gives a sound. The
    // others are a missing file, an ordinary comment and the word without a name, and none of them
    // fails the load.
    const bool ok = reader.readText("LWSC\n3\nAddNullObject Speaker\n// sound hum.wav\n"
                                "AddNullObject Mute\n// sound missing.ogg\nAddNullObject Quiet\n// not a sound\n"
                                "// sound\n" + CAMERA,
                                "s.lws");
    // Removed before the assertions, so a failing one leaves no folder behind.
    std::remove(wav.c_str());
    rmdir(folderName);
    ASSERT_TRUE(ok);
    const Scene& scene = *loaded.scene;
    ASSERT_EQ(scene.objects.size(), 3u);
    ASSERT_NE(scene.objects[0]->sound, nullptr);
    EXPECT_TRUE(scene.objects[0]->sound->isPlaying());
    EXPECT_EQ(device.channels.size(), 1u);
    EXPECT_EQ(scene.objects[1]->sound, nullptr);
    EXPECT_EQ(scene.objects[2]->sound, nullptr);
    // Freeing the scene frees its sound with it.
    loaded.meta.scenes.clear();
    // The local reference scene is dangling by now, so from here on only the device may be looked
    // at.
    EXPECT_TRUE(device.channels.empty());
}

TEST(LwsSceneReader, Clips)
{
    LwsFakeLoader loader;
    // Seven clips, six for lights and one for the background. They cover a name with and without
    // quotes, kinds that give no texture, and a clip written on a single line.
    const auto loaded = loadBody("AddLight\nLightProjImage\n{ Clip\n  { Still\n    C:textures\\wood.jpg\n  }\n"
                                 "  Flags 1f\n  Times 0 1 2.5 3 4\n  Negative 0\n  Filter 3\n}\n"
                                 "AddLight\nLightProjImage\n{ Clip\n  { Still\n    \"C:textures\\wood.jpg\"\n  }\n}\n"
                                 "AddLight\nLightProjImage\n{ Clip\n  { Still\n    pictures/plain_nodxt.png\n  }\n}\n"
                                 "AddLight\nLightProjImage\n{ Clip\n  { Sequence\n    1 2 3 4 5 6 a b\n  }\n}\n"
                                 "AddLight\nLightProjImage\n{ Other\n  { Still\n    x.png\n  }\n}\nLightType 2\n"
                                 "BGImage\n{ Clip\n  { Animation\n    c:movies\\clip.avi\n    server\n    0\n  }\n}\n"
                                 "AddLight\nLightProjImage\n{ Clip { Still one_line.png } }\nLightType 1\n");
    ASSERT_TRUE(loaded->ok);
    const Scene& scene = *loaded->scene;
    ASSERT_EQ(scene.lights.size(), 6u);
    const Texture* wood = scene.lights[0]->texProj;
    ASSERT_NE(wood, nullptr);
    // Named as the scene names it; only the file is looked for under
    // "C:/textures\\wood.jpg".
    EXPECT_EQ(wood->name, "C:textures\\wood.jpg");
    EXPECT_EQ(wood->flags, 3u);
    // The third number of the Times line.
    EXPECT_EQ(wood->frameScale, 2.5f);
    // The quotes are not part of the name, so the second light finds the texture already made and
    // shares it.
    EXPECT_EQ(scene.lights[1]->texProj, wood);
    ASSERT_NE(scene.lights[2]->texProj, nullptr);
    EXPECT_EQ(scene.lights[2]->texProj->flags, 2u);
    // A Sequence gives no texture, and its arguments are passed over without failing the load.
    EXPECT_EQ(scene.lights[3]->texProj, nullptr);
    EXPECT_EQ(scene.lights[4]->texProj, nullptr);
    // LightType comes right after the unknown block, so this value shows that the block was
    // skipped up to its own closing brace.
    EXPECT_EQ(scene.lights[4]->lightType, Light::LIGHT_SPOT);
    ASSERT_NE(scene.background, nullptr);
    EXPECT_EQ(scene.background->name, "c:movies\\clip.avi");
    EXPECT_EQ(scene.background->flags, 0x80u);
    ASSERT_NE(scene.lights[5]->texProj, nullptr);
    EXPECT_EQ(scene.lights[5]->texProj->name, "one_line.png");
    // Shows the same for a clip on one line, where both closing braces share the line with the
    // name.
    EXPECT_EQ(scene.lights[5]->lightType, Light::LIGHT_POINT);
    // The meta holds every texture made: the wood, the plain picture, the
    // video and the one-line still.
    EXPECT_EQ(loaded->meta.textures.size(), 4u);
}


// Clips of one name share the texture of their kind: a still and a video
// of that name are two textures (a video is no picture to load).
TEST(LwsSceneReader, AStillAndAVideoOfOneNameAreTwoTextures)
{
    // The kinds are interleaved, so the third and fourth light must each find the earlier texture
    // of their own kind past one of the other kind with the same name.
    std::string body;
    for (const char* kind : {"Still", "Animation", "Animation", "Still"})
        body += std::string("AddLight\nLightProjImage\n{ Clip\n  { ") + kind + "\n    movies/clip.avi\n  }\n}\n";
    const auto loaded = loadBody(body);
    ASSERT_TRUE(loaded->ok);
    const Scene& scene = *loaded->scene;
    ASSERT_EQ(scene.lights.size(), 4u);
    const Texture* still = scene.lights[0]->texProj;
    const Texture* video = scene.lights[1]->texProj;
    ASSERT_NE(still, nullptr);
    ASSERT_NE(video, nullptr);
    // The cast separates the kinds: a still must not be a VideoTexture, even if its name ends like
    // that of a video.
    EXPECT_EQ(dynamic_cast<const VideoTexture*>(still), nullptr);
    EXPECT_NE(dynamic_cast<const VideoTexture*>(video), nullptr);
    EXPECT_EQ(scene.lights[2]->texProj, video);
    EXPECT_EQ(scene.lights[3]->texProj, still);
    EXPECT_EQ(loaded->meta.textures.size(), 2u);
}

// A clip's texture keeps the name as the scene gives it, while its file,
// still or video, is looked for under the mapped name (a separator after a
// drive's colon), the name an archive holds it under.
TEST(LwsSceneReader, ClipFilesAreLookedForUnderTheMappedName)
{
    const struct
    {
        const char* kind;
        const char* name;
        const char* file;
    } cases[] = {
        {"Still", "C:textures\\wood.jpg", "C:/textures\\wood.jpg"},
        {"Still", "pictures/plain.png", "pictures/plain.png"},
        {"Animation", "c:movies\\clip.avi", "c:/movies\\clip.avi"},
        {"Animation", "movies/clip.avi", "movies/clip.avi"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Finds no file, so the texture stays without a picture. The load must succeed all the
        // same, and the names asked for are what counts.
        NotingFiles files;
        LoadedScene loaded;
        LwsSceneReader reader(*loaded.scene, &files, nullptr, 0.0f, 1.0f);
        ASSERT_TRUE(reader.readText(std::string("LWSC\n3\nAddLight\nLightProjImage\n{ Clip\n  { ") + c.kind +
                                        "\n    " + c.name + "\n  }\n}\n" + CAMERA,
                                    "clip.lws"));
        Texture* texture = loaded.scene->lights[0]->texProj;
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->name, c.name);
        // A video opens its file when it is loaded to play.
        if (std::string(c.kind) == "Animation")
            texture->load();
        // Also holds the names asked of clones, since they all write to this one list.
        const std::vector<std::string>& asked = *files.asked;
        EXPECT_NE(std::find(asked.begin(), asked.end(), c.file), asked.end()) << c.file << " was not looked for";
        // Nothing but the mapped name, or that name with .dds added, may be asked for. For the
        // names with a drive this would catch a search under the unmapped spelling.
        for (const std::string& name : asked)
            EXPECT_TRUE(name == c.file || name == std::string(c.file) + ".dds") << name;
    }
}

TEST(LwsSceneReader, NamesEndWithTheirLine)
{
    // Four of the keywords have no name on their line. The line after each must be read as a
    // keyword and not taken as the missing name.
    const auto loaded = loadBody("AddNullObject\nShadowOptions 2\nAddNullObject  my  null \"object\"\nAddLight\n"
                                 "LightName\nLightType 2\nAddBone\nBoneName\nAddCamera\nCameraName\nZoomFactor 5\n");
    ASSERT_TRUE(loaded->ok);
    const Scene& scene = *loaded->scene;
    ASSERT_EQ(scene.objects.size(), 2u);
    EXPECT_EQ(scene.objects[0]->name, "");
    EXPECT_EQ(scene.objects[0]->shadowOptions, 2u);
    // Blanks before the name go and so do the quotes, while the two blanks inside it stay.
    EXPECT_EQ(scene.objects[1]->name, "my  null object");
    EXPECT_EQ(scene.lights[0]->name, "");
    EXPECT_EQ(scene.lights[0]->lightType, Light::LIGHT_SPOT);
    // The camera of the body comes first; the one that loadBody adds is second and does not touch
    // it.
    EXPECT_EQ(scene.cameras[0]->name, "");
    EXPECT_EQ(scene.cameras[0]->zoom.value, 5.0f);
}
