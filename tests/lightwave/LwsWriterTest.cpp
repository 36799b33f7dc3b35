// The LWSC writer: scenes loaded, written and loaded again in a fresh meta
// give the same scene and, written again, the same text; and the text of
// small scenes made by the tests.
#include "lightwave/LwsWriter.h"

#include "LwWriterTestSupport.h"
#include "LwsFakeLoader.h"
#include "LwsTestSupport.h"
#include "ReportCapture.h"
#include "TestSupport.h"
#include "animation/Envelope.h"
#include "foundation/DiskFile.h"
#include "lightwave/LightWaveLoader.h"
#include "lightwave/LwsReader.h"
#include "lightwave/LwsSceneReader.h"
#include "render/Engine.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/Mesh.h"
#include "render/textures/ImageTexture.h"
#include "render/textures/Texture.h"
#include "render/textures/VideoTexture.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Meta.h"
#include "scene/Object.h"
#include "scene/Scene.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// A scene file read with its objects from the folders of `path` (a search
// path).
struct LoadedScene
{
    Engine engine{nullptr};
    Meta meta{"meta", &engine};
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    std::unique_ptr<DiskFile> files;
    bool ok = false;

    // The members are initialised in declared order, so the scene is there before the body runs.
    // Loading goes through contentLoader(), so the tests that use this make an InstalledLoader
    // first. A constructor returns nothing: check ok before using the scene.
    LoadedScene(const std::string& path, const std::string& name) : files(std::make_unique<DiskFile>(path.c_str()))
    {
        ok = contentLoader()->loadScene(name, *scene, files.get(), nullptr, 0.0f, 1.0f);
    }
};

// A scene read from text, without objects.
struct TextScene
{
    Engine engine{nullptr};
    Meta meta{"meta", &engine};
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    bool ok = false;

    explicit TextScene(const std::string& text)
    {
        LwsSceneReader reader(*scene, nullptr, nullptr, 0.0f, 1.0f);
        ok = reader.readText(text, "text.lws");
    }
};

std::string sceneText(const Scene& scene)
{
    std::string text;
    LwsWriter(text).writeScene(scene);
    return text;
}

bool hasLine(const std::string& text, const std::string& line)
{
    // A line break is put in front so that the first line can match too; the last one matches only
    // when the text ends with a break. Whole lines are compared: "FogType 3" is not found in
    // "FogType 30".
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The position of a node in its scene's list, with its kind.
std::string itemOf(const Scene& scene, const Node* node)
{
    // Two scenes hold different pointers, so links are compared by these names: a parent in the
    // second place of the object list is "object 1" in both. Only addresses are compared; the node
    // is not read. A null entry still takes up a place here, unlike in the written text.
    if (!node)
        return "none";
    for (size_t i = 0; i < scene.objects.size(); ++i)
        if (scene.objects[i].get() == node)
            return "object " + std::to_string(i);
    for (size_t i = 0; i < scene.lights.size(); ++i)
        if (scene.lights[i].get() == node)
            return "light " + std::to_string(i);
    for (size_t i = 0; i < scene.cameras.size(); ++i)
        if (scene.cameras[i].get() == node)
            return "camera " + std::to_string(i);
    return "other";
}

void expectSameNode(const Scene& sa, const Node& a, const Scene& sb, const Node& b)
{
    const char* names[] = {"x", "y", "z", "heading", "pitch", "bank", "scale x", "scale y", "scale z"};
    // The three arrays run in parallel: a channel added to one belongs at the same place in the
    // others, and the count 9 in the loop has to follow.
    const AnimatedFloat* ca[] = {&a.position[0], &a.position[1], &a.position[2], &a.heading, &a.pitch,
                                 &a.bank,        &a.scale[0],    &a.scale[1],    &a.scale[2]};
    const AnimatedFloat* cb[] = {&b.position[0], &b.position[1], &b.position[2], &b.heading, &b.pitch,
                                 &b.bank,        &b.scale[0],    &b.scale[1],    &b.scale[2]};
    for (int k = 0; k < 9; ++k)
        expectSameValue(*ca[k], *cb[k], names[k]);
    // Compared exactly, not within a tolerance: the writer gives enough digits for a float to read
    // back as itself. NaN would fail here, as it differs from itself.
    EXPECT_EQ(a.pivotPosition.x, b.pivotPosition.x);
    EXPECT_EQ(a.pivotPosition.y, b.pivotPosition.y);
    EXPECT_EQ(a.pivotPosition.z, b.pivotPosition.z);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.pivotRotation[i], b.pivotRotation[i]);
    EXPECT_EQ(a.hController, b.hController);
    EXPECT_EQ(a.pController, b.pController);
    EXPECT_EQ(a.bController, b.bController);
    EXPECT_EQ(a.pathAlignLookAhead, b.pathAlignLookAhead);
    EXPECT_EQ(itemOf(sa, a.parent), itemOf(sb, b.parent));
    EXPECT_EQ(itemOf(sa, a.target), itemOf(sb, b.target));
}

// The two sides are not alike: a is the scene that was written, b the one read from the text,
// which is checked for default names and for the things the writer leaves out. Neither may hold
// null entries, as each entry is dereferenced. A failed ASSERT returns at once, so the lists after
// it go unchecked.
void expectSameScene(const Scene& a, const Scene& b)
{
    EXPECT_EQ(a.firstFrame, b.firstFrame);
    EXPECT_EQ(a.lastFrame, b.lastFrame);
    EXPECT_EQ(a.previewFirstFrame, b.previewFirstFrame);
    EXPECT_EQ(a.previewLastFrame, b.previewLastFrame);
    EXPECT_EQ(a.framesPerSecond, b.framesPerSecond);
    EXPECT_EQ(a.ambientColour.r, b.ambientColour.r);
    EXPECT_EQ(a.ambientColour.g, b.ambientColour.g);
    EXPECT_EQ(a.ambientColour.b, b.ambientColour.b);
    expectSameValue(a.ambientIntensity, b.ambientIntensity, "ambient intensity");
    expectSameValue(a.globalLightIntensity, b.globalLightIntensity, "global light intensity");
    expectSameValue(a.globalFlareIntensity, b.globalFlareIntensity, "global flare intensity");
    EXPECT_EQ(a.backdropColour.r, b.backdropColour.r);
    EXPECT_EQ(a.backdropColour.g, b.backdropColour.g);
    EXPECT_EQ(a.backdropColour.b, b.backdropColour.b);
    EXPECT_EQ(a.fogType, b.fogType);
    EXPECT_EQ(a.fogStart, b.fogStart);
    EXPECT_EQ(a.fogEnd, b.fogEnd);
    EXPECT_EQ(a.fogColour.r, b.fogColour.r);
    EXPECT_EQ(a.fogColour.g, b.fogColour.g);
    EXPECT_EQ(a.fogColour.b, b.fogColour.b);
    EXPECT_EQ(a.gridNumber, b.gridNumber);
    EXPECT_EQ(a.gridSize, b.gridSize);
    EXPECT_EQ(itemOf(a, a.cameraTarget), itemOf(b, b.cameraTarget));

    ASSERT_EQ(a.objects.size(), b.objects.size());
    for (size_t i = 0; i < a.objects.size(); ++i)
    {
        const Object& x = *a.objects[i];
        const Object& y = *b.objects[i];
        SCOPED_TRACE(x.name);
        // The writer gives a nameless object the name null, so that is what comes back.
        EXPECT_EQ(x.name.empty() ? "null" : x.name, y.name);
        const Mesh* mx = x.firstMesh();
        const Mesh* my = y.firstMesh();
        ASSERT_EQ(mx != nullptr, my != nullptr);
        if (mx)
        {
            EXPECT_EQ(mx->owner->name, my->owner->name);
            EXPECT_EQ(mx->layerNumber, my->layerNumber);
        }
        expectSameNode(a, x, b, y);
        EXPECT_EQ(x.hidden, y.hidden);
        EXPECT_EQ(x.noFog, y.noFog);
        EXPECT_EQ(x.shadowOptions, y.shadowOptions);
        EXPECT_EQ(x.displacement, y.displacement);
        EXPECT_EQ(x.excludedLights, y.excludedLights);
        // These two checks look at b alone: HyperVoxels and further meshes of an object are not in
        // the text, so they are gone whatever a had.
        EXPECT_EQ(y.hyperVoxels, nullptr);
        EXPECT_LE(y.lods.size(), 1u);
    }
    EXPECT_TRUE(b.particles.emitters.empty());
    EXPECT_TRUE(b.particles.forces.empty());
    EXPECT_EQ(b.background, nullptr);

    ASSERT_EQ(a.lights.size(), b.lights.size());
    for (size_t i = 0; i < a.lights.size(); ++i)
    {
        const Light& x = *a.lights[i];
        const Light& y = *b.lights[i];
        SCOPED_TRACE(x.name);
        EXPECT_EQ(x.name, y.name);
        expectSameNode(a, x, b, y);
        for (int c = 0; c < 3; ++c)
            expectSameValue(x.colour[c], y.colour[c], "colour");
        expectSameValue(x.intensity, y.intensity, "intensity");
        EXPECT_EQ(x.lightType, y.lightType);
        EXPECT_EQ(x.falloffType, y.falloffType);
        expectSameValue(x.range, y.range, "range");
        expectSameValue(x.coneAngle, y.coneAngle, "cone");
        expectSameValue(x.edgeAngle, y.edgeAngle, "edge");
        EXPECT_EQ(x.noDiffuse, y.noDiffuse);
        EXPECT_EQ(x.noSpecular, y.noSpecular);
        EXPECT_EQ(x.noOpenGL, y.noOpenGL);
        EXPECT_EQ(x.lensFlareFlag, y.lensFlareFlag);
        expectSameValue(x.FlareIntensity, y.FlareIntensity, "flare intensity");
        EXPECT_EQ(x.LensFlareFade, y.LensFlareFade);
        EXPECT_EQ(x.LensFlareOptions, y.LensFlareOptions);
        EXPECT_EQ(x.FlareNominalDistance, y.FlareNominalDistance);
        expectSameValue(x.FlareRotationAngle, y.FlareRotationAngle, "flare rotation");
        ASSERT_EQ(x.texProj != nullptr, y.texProj != nullptr);
        if (x.texProj)
        {
            EXPECT_EQ(x.texProj->name, y.texProj->name);
        }
        EXPECT_EQ(x.shadowType, y.shadowType);
        EXPECT_EQ(x.shadowMapSize, y.shadowMapSize);
        // Allowed to be off by four units in the last place, unlike the plain numbers above, which
        // must come back exactly.
        EXPECT_FLOAT_EQ(x.shadowSoftness, y.shadowSoftness);
    }

    ASSERT_EQ(a.cameras.size(), b.cameras.size());
    for (size_t i = 0; i < a.cameras.size(); ++i)
    {
        const Camera& x = *a.cameras[i];
        const Camera& y = *b.cameras[i];
        SCOPED_TRACE(x.name);
        // A nameless camera comes back as Camera; a nameless light, checked above, must stay
        // nameless.
        EXPECT_EQ(x.name.empty() ? "Camera" : x.name, y.name);
        expectSameNode(a, x, b, y);
        expectSameValue(x.zoom, y.zoom, "zoom");
        EXPECT_EQ(x.eyeSeparation, y.eyeSeparation);
    }
}

// Loads, writes beside nothing, loads the written file with the original
// folder's objects, compares, and writes again.
void roundTrip(const std::string& folder, const std::string& name, const std::vector<std::string>& leftOut = {})
{
    SCOPED_TRACE(name);
    InstalledLoader loader;
    ReportCapture reports(REPORT_LOAD);
    // The semicolon ends a folder in the search path, and two folders are joined with it further
    // down. The capture is already in place, so a report from this first loading fails the test as
    // well.
    LoadedScene original(folder + "/;", name);
    ASSERT_TRUE(original.ok);
    TempDir dir;
    // The prefix matters: two folders are searched below, and under its own name the original
    // scene could be loaded in place of the written one.
    const std::string written = dir / ("written_" + name);
    std::string text;
    LwsWriter writer(text);
    writer.writeScene(*original.scene);
    // Compared as a list, so the order in which the writer notes what it leaves out counts too. By
    // default nothing may be left out.
    EXPECT_EQ(writer.leftOut(), leftOut);
    ASSERT_TRUE(saveLWS(*original.scene, written));
    EXPECT_EQ(readWholeFile(written), text);
    LoadedScene again(dir.path() + "/;" + folder + "/;", "written_" + name);
    ASSERT_TRUE(again.ok);
    expectSameScene(*original.scene, *again.scene);
    EXPECT_EQ(sceneText(*again.scene), text) << "the second writing differs";
    for (const auto& shown : reports.shown())
        ADD_FAILURE() << shown.message;
}

std::unique_ptr<Envelope> envelope(std::vector<EnvelopeKey> keys)
{
    auto e = std::make_unique<Envelope>();
    for (const EnvelopeKey& k : keys)
        e->addKey(k);
    return e;
}

// A std::string and not a char array, so that a literal can be joined to it with +. Each use adds
// one camera without motion channels and ends its last line, so two in a row give two cameras.
const std::string CAMERA = "AddCamera\nCameraMotion\nNumChannels 0\n";
}

TEST(LwsWriter, OutsideScenesRoundTrip)
{
    roundTrip(lightwaveData(""), "move_x_oldformat_6.lws");
    roundTrip(lightwaveData(""), "move_xz_linear_v3.lws");
}

#ifdef SAMPLE_CONTENT_DIR
TEST(LwsWriter, SampleScenesRoundTrip)
{
    roundTrip(SAMPLE_CONTENT_DIR, "hall.lws");
    roundTrip(SAMPLE_CONTENT_DIR, "letters.lws", {"HyperVoxels", "particle effects"});
    roundTrip(SAMPLE_CONTENT_DIR, "monitor.lws");
    roundTrip(SAMPLE_CONTENT_DIR, "spinner.lws");
    roundTrip(SAMPLE_CONTENT_DIR, "title.lws", {"backdrop picture"});
    roundTrip(SAMPLE_CONTENT_DIR, "tunnel.lws");
}
#endif

TEST(LwsWriter, SceneSettingsAsText)
{
    TextScene loaded("LWSC\n3\nFramesPerSecond 25\nAddLight\n" + CAMERA);
    ASSERT_TRUE(loaded.ok);
    Scene& scene = *loaded.scene;
    // The scene counts fog modes differently from the file: 2 here becomes FogType 3 there, and 3
    // becomes 1. The loop at the end goes through modes 0 to 3.
    scene.fogType = 2;
    scene.fogStart = 1.5f;
    scene.fogEnd = 60.0f;
    scene.backdropColour = {0.25f, 0.5f, 1.0f / 3.0f, 0.0f};
    const std::string text = sceneText(scene);
    EXPECT_TRUE(hasLine(text, "FramesPerSecond 25")) << text;
    EXPECT_TRUE(hasLine(text, "FogType 3"));
    EXPECT_TRUE(hasLine(text, "FogMinDistance 1.5"));
    EXPECT_TRUE(hasLine(text, "FogMaxDistance 60"));
    EXPECT_TRUE(hasLine(text, "BackdropColor 0.25 0.5 0.33333334"));
    // Fog modes back to the file's numbers.
    for (const auto& [mode, written] : {std::pair{0u, 0}, {1u, 2}, {2u, 3}, {3u, 1}})
    {
        scene.fogType = mode;
        EXPECT_TRUE(hasLine(sceneText(scene), "FogType " + std::to_string(written))) << mode;
    }
}

TEST(LwsWriter, Numbers)
{
    // As a float 1/3 is about 0.333333343, and eight digits are enough to read it back. With
    // degrees set, the value is turned from radians first, pi/6 giving 30. Infinity and NaN are
    // written as 0.
    const struct
    {
        float value;
        bool degrees;
        const char* text;
    } cases[] = {
        {1.0f / 3.0f, false, "0.33333334"},
        {60.0f, false, "60"},
        {2.5f, false, "2.5"},
        {-0.25f, false, "-0.25"},
        {float(M_PI / 6), true, "30"},
        {INFINITY, false, "0"},
        {NAN, false, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LwsWriter::formatFloat(c.value, c.degrees), c.text) << c.value;
    // Every float of a sweep reads back as itself, and an angle, read as
    // degrees, as the same radians.
    for (int i = 0; i < 4000; ++i)
    {
        // The exponent runs from -2000 to 1999, so the sizes go from about 6e-12 to 2e11 in steps
        // of roughly 1.3 percent, with even steps positive and odd ones negative.
        const float v = float((i % 2 ? -1.2345 : 0.9876) * std::pow(1.013, i - 2000));
        EXPECT_EQ(float(std::strtod(LwsWriter::formatFloat(v).c_str(), nullptr)), v);
        // The text goes through the reader's own conversion, so the digits must survive the
        // rounding there as well as the parsing.
        EXPECT_EQ(LwsReader::radians(std::strtod(LwsWriter::formatFloat(v, true).c_str(), nullptr)), v);
    }
}

TEST(LwsWriter, NumbersIgnoreTheLocale)
{
    // This locale has a comma for the decimal point, so a conversion that followed it would write
    // 2,5. Both the reading and the writing below run under it. Where it is not installed the test
    // is skipped, as it would prove nothing.
    ScopedLocale german("de_DE.UTF-8");
    if (!german.ok())
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    EXPECT_EQ(LwsWriter::formatFloat(2.5f), "2.5");
    TextScene loaded("LWSC\n3\nAmbientColor 0.5 0.25 0.125\nAddLight\n" + CAMERA);
    EXPECT_TRUE(hasLine(sceneText(*loaded.scene), "AmbientColor 0.5 0.25 0.125"));
}

TEST(LwsWriter, Envelopes)
{
    std::string text;
    LwsWriter writer(text);
    writer.writeConstantEnvelope(2.5f);
    EXPECT_TRUE(hasLine(text, "  Key 2.5 0 0 0 0 0 0 0 0"));
    EXPECT_TRUE(hasLine(text, "  Behaviors 1 1"));

    // Shapes and their parameters where the reader takes them.
    EnvelopeKey tcb;
    tcb.value = 1.0f;
    tcb.tension = 0.5f;
    tcb.continuity = -0.5f;
    tcb.bias = 0.25f;
    EnvelopeKey hermite;
    hermite.value = 2.0f;
    hermite.time = 1.0f;
    hermite.shape = Envelope::SHAPE_HERMITE;
    hermite.param[0] = 0.5f;
    hermite.param[1] = -0.25f;
    EnvelopeKey bezier2d;
    bezier2d.value = 3.0f;
    bezier2d.time = 2.0f;
    bezier2d.shape = Envelope::SHAPE_BEZIER2D;
    bezier2d.param[0] = -0.5f;
    bezier2d.param[1] = 0.125f;
    bezier2d.param[2] = 0.5f;
    bezier2d.param[3] = 4.0f;
    auto e = envelope({tcb, hermite, bezier2d});
    e->preBehaviour = 2;
    e->postBehaviour = 3;
    // The writer goes on adding to the same string, so the first envelope is cleared away before
    // the exact comparison.
    text.clear();
    writer.writeEnvelope(*e);
    // After value, time and shape come six numbers whose use depends on the shape. The first key
    // has tension, continuity and bias there, then zeros. The hermite key, shape 1, leaves those
    // three at 0 and puts its two parameters after them. The last key, shape 5, has its four
    // parameters at once, starting in the place of the tension.
    EXPECT_EQ(text, "{ Envelope\n  3\n  Key 1 0 0 0.5 -0.5 0.25 0 0 0\n  Key 2 1 1 0 0 0 0.5 -0.25 0\n"
                    "  Key 3 2 5 -0.5 0.125 0.5 4 0 0\n  Behaviors 2 3\n}\n");
}

TEST(LwsWriter, ItemsAsText)
{
    TextScene loaded("LWSC\n3\nAddNullObject QZ_CameraTarget\nAddNullObject\nAddLight\nLightName Key\n"
                     "LightType 2\n" + CAMERA + CAMERA);
    ASSERT_TRUE(loaded.ok);
    Scene& scene = *loaded.scene;
    ASSERT_EQ(scene.objects.size(), 2u);
    ASSERT_EQ(scene.cameras.size(), 2u);
    Light& light = *scene.lights[0];
    light.coneAngle.value = float(M_PI / 6);
    // In the file the first digit of a link is the kind, 1 for objects, 2 for lights and 3 for
    // cameras, and the rest is the place among the items of that kind: camera 1 is 30000001 and
    // object 0 is 10000000.
    light.parent = scene.cameras[1].get();
    // Only green gets keys, yet the three colours share one LightColor line. So red is written as
    // an envelope as well, with a single key, and green follows with its two.
    light.colour[1].envelope = envelope({EnvelopeKey{}, EnvelopeKey{1.0f, 1.0f}});
    scene.objects[1]->target = scene.objects[0].get();
    const std::string text = sceneText(scene);
    EXPECT_TRUE(hasLine(text, "AddNullObject QZ_CameraTarget")) << text;
    EXPECT_TRUE(hasLine(text, "AddNullObject null"));
    EXPECT_TRUE(hasLine(text, "LightConeAngle 30"));
    EXPECT_TRUE(hasLine(text, "ParentItem 30000001"));
    EXPECT_TRUE(hasLine(text, "TargetItem 10000000"));
    EXPECT_TRUE(hasLine(text, "LightColor (envelope)"));
    const size_t colour = text.find("LightColor (envelope)\n{ Envelope\n  1\n");
    ASSERT_NE(colour, std::string::npos);
    const std::string green = "{ Envelope\n  2\n  Key";
    // Finds the end of red's block and steps over the two characters of its closing line, to where
    // green's block begins.
    EXPECT_EQ(text.substr(text.find("}\n", colour) + 2, green.size()), green);

    TextScene again(text);
    ASSERT_TRUE(again.ok);
    // The reader takes the object with the name QZ_CameraTarget as the scene's camera target.
    EXPECT_EQ(again.scene->cameraTarget, again.scene->objects[0].get());
    EXPECT_EQ(again.scene->lights[0]->parent, again.scene->cameras[1].get());
    EXPECT_EQ(again.scene->objects[1]->target, again.scene->objects[0].get());
    ASSERT_NE(keyedEnvelope(again.scene->lights[0]->colour[1]), nullptr);
    EXPECT_EQ(again.scene->lights[0]->colour[0].value, 0.0f);
    EXPECT_FLOAT_EQ(again.scene->lights[0]->coneAngle.value, float(M_PI / 6));
}

TEST(LwsWriter, NullEntriesTakeNoNumber)
{
    TextScene loaded("LWSC\n3\nAddNullObject A\nAddNullObject B\nAddNullObject C\nAddLight\nAddLight\n" + CAMERA);
    ASSERT_TRUE(loaded.ok);
    Scene& scene = *loaded.scene;
    // B is object 1 in the list, but with A gone it is the first one written, so the link to it is
    // 10000000. The excluded light 1 becomes 20000000 in the same way. A itself has no child, so
    // no link points to it when it is reset.
    scene.objects[2]->parent = scene.objects[1].get();
    scene.objects[2]->excludedLights = {1};
    scene.objects[0].reset();
    scene.lights[0].reset();
    const std::string text = sceneText(scene);
    EXPECT_TRUE(hasLine(text, "ParentItem 10000000")) << text;
    EXPECT_TRUE(hasLine(text, "ExcludeLight 20000000"));
    EXPECT_FALSE(hasLine(text, "AddNullObject A"));
}

TEST(LwsWriter, ObjectLayerLines)
{
    InstalledLoader loader;
    LoadedScene loaded(lightwaveData("") + ";", "move_x_oldformat_6.lws");
    ASSERT_TRUE(loaded.ok);
    Scene& scene = *loaded.scene;
    DiskFile files((lightwaveData("") + ";").c_str());
    // The layer argument counts from 0 and the file from 1: 4 here is written as 5.
    ASSERT_NE(scene.loadObjectLayer(&files, "hierarchy.lwo", 4, "hierarchy.lwo"), nullptr);
    const std::string text = sceneText(scene);
    EXPECT_TRUE(hasLine(text, "LoadObjectLayer 5 hierarchy.lwo")) << text;
    EXPECT_TRUE(hasLine(text, "LoadObjectLayer 1 simple_cube.lwo"));
    EXPECT_EQ(makeObjectFileName(*scene.objects.back()->firstMesh()), "hierarchy.lwo");
}

TEST(LwsWriter, UnwritablePathFails)
{
    TextScene loaded("LWSC\n3\nAddLight\n" + CAMERA);
    // Made after the loading, so that only reports of the failed save are counted.
    ReportCapture reports(REPORT_LOAD);
    EXPECT_FALSE(saveLWS(*loaded.scene, "/nonexistent-folder/out.lws"));
    ASSERT_EQ(reports.shown().size(), 1u);
    EXPECT_NE(reports.shown()[0].message.find("/nonexistent-folder/out.lws"), std::string::npos);
}

TEST(LwsWriter, FailedWriteLeavesNothing)
{
    // The target is a folder: the file is made beside it, and the rename
    // into place fails.
    TextScene loaded("LWSC\n3\nAddLight\n" + CAMERA);
    ReportCapture reports(REPORT_LOAD);
    TempDir dir;
    std::filesystem::create_directory(dir / "out.lws");
    EXPECT_FALSE(saveLWS(*loaded.scene, dir / "out.lws"));
    EXPECT_EQ(reports.shown().size(), 1u);
    // The folder out.lws is the one entry allowed, so the file that was made beside it has to be
    // gone after the failed rename.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out.lws"));
}

// The fixed lines and blocks that other programs expect, in their order,
// around a scene's own values and links, for a scene of an object with its
// parent, one light and one camera.
TEST(LwsWriter, FixedLinesInTheirOrder)
{
    LwsFakeLoader loader;
    // The box's parent is object 1, Base, which is added only after it, so the link points forward
    // and cannot be resolved where it is read. The light hangs on the box and aims at the camera,
    // which also comes later.
    TextScene loaded("LWSC\n3\nLastFrame 60\nPreviewLastFrame 60\nFramesPerSecond 30\n"
                     "LoadObjectLayer 1 box.lwo\nParentItem 10000001\nAddNullObject Base\nAmbientIntensity 0.25\n"
                     "AddLight\nLightName Key\nParentItem 10000000\nTargetItem 30000000\nLightColor 1 1 1\n"
                     "LightIntensity 1\nLightType 2\nLensFlare 1\nFlareIntensity 0.5\nLightEdgeAngle 5\nShadowType 1\n"
                     "AddCamera\nCameraName Camera\nCameraMotion\nNumChannels 0\nZoomFactor 3.2\n"
                     "TargetItem 10000001\nGridNumber 10\nGridSize 0.5\n");
    ASSERT_TRUE(loaded.ok);
    const std::string text = sceneText(*loaded.scene);

    std::vector<std::string> expected = {"LWSC", "3", "", "FirstFrame 0", "LastFrame 60", "FrameStep 1",
                                         "PreviewFirstFrame 0", "PreviewLastFrame 60", "PreviewFrameStep 1",
                                         "CurrentFrame 0", "FramesPerSecond 30", "",
                                         "LoadObjectLayer 1 box.lwo", "ShowObject 6 3", "ObjectMotion",
                                         "NumChannels 9"};
    // Adds the first three lines of each channel: its number, the start of the envelope and the
    // count of one key. The key, the behaviours and the closing brace are passed over by the
    // search below.
    auto channels = [&expected](int count) {
        for (int k = 0; k < count; ++k)
            expected.insert(expected.end(), {"Channel " + std::to_string(k), "{ Envelope", "  1"});
    };
    channels(9);
    // ShadowOptions 7 is not in the text that was read, nor is LightConeAngle 30 further down:
    // they come from the values the scene's items have without such a line.
    expected.insert(expected.end(), {"LockedChannels 40", "PivotPosition 0 0 0", "ParentItem 10000001",
                                     "ShadowOptions 7", "", "AddNullObject Base",
                                     "AmbientColor 1 1 1", "AmbientIntensity 0.25", "",
                                     "AddLight", "LightName Key", "ShowLight 1 5", "LightMotion", "NumChannels 9"});
    channels(9);
    expected.insert(expected.end(), {"ParentItem 10000000", "TargetItem 30000000", "LightColor 1 1 1", "LightIntensity 1", "LightType 2", "LensFlare 1",
                                     "FlareIntensity 0.5", "FlareDissolve 0", "LensFlareFade 0", "LensFlareOptions 0",
                                     "AffectCaustics 0", "LightFalloffType 0", "LightRange 1", "LightConeAngle 30",
                                     "LightEdgeAngle 5", "ShadowType 1", "ShadowColor 0 0 0", "",
                                     "AddCamera", "CameraName Camera", "ShowCamera 1 2", "CameraMotion",
                                     "NumChannels 6"});
    // A camera has six channels here, position and rotation, without the scale that the object and
    // the light carry in channels 6 to 8.
    channels(6);
    expected.insert(expected.end(),
                    {"ZoomFactor 3.2", "TargetItem 10000001", "ResolutionMultiplier 1.0", "FrameSize 640 480", "PixelAspect 1",
                     "MaskPosition 0 0 640 480", "MotionBlur 0", "FieldRendering 0",
                     "", "ApertureHeight 0.015", "Antialiasing 0", "AdaptiveSampling 1", "AdaptiveThreshold 0.1", "",
                     "SolidBackdrop 1", "BackdropColor 0 0 0", "ZenithColor 0 0.1569 0.3137",
                     "SkyColor 0.4706 0.7059 0.9412", "GroundColor 0.1961 0.1569 0.1176",
                     "NadirColor 0.3922 0.3137 0.2353", "FogType 0", "DitherIntensity 1", "AnimatedDither 0", "",
                     "RenderMode 2", "RayTraceEffects 0", "RayRecursionLimit 16", "RayTraceOptimization 1",
                     "DataOverlayLabel  ", "OutputFilenameFormat 3", "SaveRGB 0", "SaveRGBImagesPrefix F:\\bild",
                     "RGBImageSaver LW_BMP24(.bmp)", "SaveAlpha 0", "",
                     "ViewConfiguration 0", "DefineView 0", "ViewType 9",
                     "ViewAimpoint -5.951869 0.1554811 -0.7752526", "ViewZoomFactor 1.230417", "",
                     "GridNumber 10", "GridSize 0.5", "CameraViewBG 0", "ShowMotionPath 1", "ShowFogRadius 0",
                     "ShowFogEffect 0", "ShowSafeAreas 0", "ShowFieldChart 0", "",
                     "CurrentObject 0", "CurrentLight 0", "CurrentCamera 0", "GraphEditorData",
                     "{ GraphEd_Favorites", "}", "{ GE_Expression_Lib", " 1", "}"});

    // Each line in its turn; the scene's further keywords may stand between.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The index only moves forward and a matched line is used up, so a line expected twice has to
    // stand in the text twice. If one is missing, the search runs to the end and the ASSERT names
    // it.
    size_t at = 0;
    for (const std::string& line : expected)
    {
        while (at < lines.size() && lines[at] != line)
            ++at;
        ASSERT_LT(at, lines.size()) << "\"" << line << "\" is missing or out of its order in\n" << text;
        ++at;
    }
    // The file ends with the closing lines, and a camera is followed by the
    // render settings' empty line only.
    const std::string closing =
        "\nCurrentCamera 0\nGraphEditorData\n{ GraphEd_Favorites\n}\n{ GE_Expression_Lib\n 1\n}\n";
    // The search above allows gaps, so the end is compared as one piece, line breaks included. The
    // text already holds these lines and many more, so the subtraction cannot go below zero.
    EXPECT_EQ(text.substr(text.size() - closing.size()), closing);
    EXPECT_NE(text.find("FieldRendering 0\n\nApertureHeight 0.015\n"), std::string::npos);

    // It reads back as it was.
    TextScene again(text);
    ASSERT_TRUE(again.ok);
    expectSameScene(*loaded.scene, *again.scene);
    EXPECT_EQ(sceneText(*again.scene), text);
}

// A clip's file name is written in the form it was read, and in quotes
// where it would not read back as it stands; a name that quotes cannot hold
// is written as it reads back.
TEST(LwsWriter, ClipNames)
{
    // The third field is the name as it stands in the file, the fourth what the reader makes of
    // it. Tabs, line breaks, blanks at either end and a leading closing brace call for quotes. A
    // name with both a quote and a line break is not put in quotes: its break is written as a
    // blank and comes back as one.
    const struct
    {
        const char* name;
        bool video;
        const char* written;
        const char* readBack;
    } cases[] = {
        {"wood.jpg", false, "wood.jpg", "wood.jpg"},
        {"Q:ASSIMP/textures/earthSpherical.jpg", false, "Q:ASSIMP/textures/earthSpherical.jpg",
         "Q:ASSIMP/textures/earthSpherical.jpg"},
        {"C:Users/me/x.png", false, "C:Users/me/x.png", "C:Users/me/x.png"},
        {"Q:/dir/x.jpg", false, "Q:/dir/x.jpg", "Q:/dir/x.jpg"},
        {"c:movies\\clip.avi", true, "c:movies\\clip.avi", "c:movies\\clip.avi"},
        {"two  blanks.jpg", false, "two  blanks.jpg", "two  blanks.jpg"},
        {"line\nbreak.jpg", false, "\"line\nbreak.jpg\"", "line\nbreak.jpg"},
        {"tab\there.jpg", false, "\"tab\there.jpg\"", "tab\there.jpg"},
        {"{b}.jpg", false, "{b}.jpg", "{b}.jpg"},
        {"} brace.jpg", false, "\"} brace.jpg\"", "} brace.jpg"},
        {" leading.jpg", false, "\" leading.jpg\"", " leading.jpg"},
        {"trailing.jpg ", false, "\"trailing.jpg \"", "trailing.jpg "},
        {"quote\"inside.jpg", false, "quote\"inside.jpg", "quote\"inside.jpg"},
        {"say \"cheese\".jpg", false, "say cheese\".jpg", "say cheese\".jpg"},
        {"quote\" and\nbreak.jpg", false, "quote\" and break.jpg", "quote\" and break.jpg"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextScene loaded("LWSC\n3\nAddLight\n" + CAMERA);
        ASSERT_TRUE(loaded.ok);
        std::unique_ptr<Texture> texture;
        if (c.video)
            texture = std::make_unique<VideoTexture>(&loaded.engine);
        else
            texture = std::make_unique<ImageTexture>(&loaded.engine);
        texture->name = c.name;
        // The light only points to the texture. The meta takes it over in the next line, and the
        // pointer has to be read before that move empties texture.
        loaded.scene->lights[0]->texProj = texture.get();
        loaded.meta.textures.push_back(std::move(texture));
        const std::string text = sceneText(*loaded.scene);
        // Searched as one block and not line by line, since a quoted name may itself hold a line
        // break. The kind follows the texture's class: Animation for a VideoTexture, Still for an
        // ImageTexture.
        const std::string clip = std::string("LightProjImage\n{ Clip\n  { ") + (c.video ? "Animation" : "Still") +
                                 "\n    " + c.written + "\n  }\n}\n";
        EXPECT_NE(text.find(clip), std::string::npos) << text;

        TextScene again(text);
        ASSERT_TRUE(again.ok);
        const Texture* read = again.scene->lights[0]->texProj;
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->name, c.readBack);
        EXPECT_EQ(dynamic_cast<const VideoTexture*>(read) != nullptr, c.video);
        // Holds even where the name changed, because the first text already has it in the form it
        // reads back as.
        EXPECT_EQ(sceneText(*again.scene), text);
    }
}
