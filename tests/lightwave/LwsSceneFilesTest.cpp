/*
 * Loads whole scene files through the installed content loader and checks the scene that results,
 * meshes included. SceneInFolder builds an engine, a meta and a scene and loads in its constructor
 * through contentLoader(), so the tests create an InstalledLoader before it. The last test also
 * works below the loader: it cuts envelope blocks out of the scene text, reads them with a bare
 * LwsReader and holds the loaded colours against them. The tests on sample scenes are compiled
 * only where SAMPLE_CONTENT_DIR is defined.
 */
#include "lightwave/LightWaveLoader.h"

#include "lightwave/LwsReader.h"
#include "lightwave/LwsSceneReader.h"
#include "scene/Light.h"

#include "LwsTestSupport.h"
#include "ReportCapture.h"
#include "animation/Envelope.h"
#include "foundation/DiskFile.h"
#include "render/Engine.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Scene files read through the program's content loader, with their object
// files from the scene's folder.

namespace
{
struct SceneInFolder
{
    // The order of the members matters: the meta takes the engine's address and the scene is
    // handed to the meta. Destruction runs in reverse, so the meta goes while its engine still
    // exists.
    Engine engine{nullptr};
    Meta meta{"meta", &engine};
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    bool ok = false;

    SceneInFolder(const std::string& folder, const std::string& name)
    {
        // A local, gone when the constructor returns; the tests look at what the load left in the
        // scene.
        DiskFile files((folder + "/;").c_str());
        ok = contentLoader()->loadScene(name, *scene, &files, nullptr, 0.0f, 1.0f);
    }
};
}

TEST(LwsSceneFiles, OldFormatSceneWithItsObject)
{
    InstalledLoader loader;
    ReportCapture reports(3);
    SceneInFolder loaded(lightwaveData(""), "move_x_oldformat_6.lws");
    ASSERT_TRUE(loaded.ok);
    EXPECT_TRUE(reports.shown().empty());
    const Scene& scene = *loaded.scene;
    ASSERT_EQ(scene.objects.size(), 1u);
    const Object& object = *scene.objects[0];
    EXPECT_EQ(object.name, "simple_cube.lwo");
    ASSERT_NE(object.firstMesh(), nullptr);
    PolyMesh* mesh = object.firstMesh()->asPolyMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->pointCount(), 8);
    ASSERT_EQ(mesh->polygonCount(), 6);
    for (const MeshPolygon& polygon : mesh->polygons)
        EXPECT_EQ(polygon.cornerCount(), 4u);
    // The mesh belongs to the object file that the meta keeps under this name; the object refers
    // to it and has no copy of its own.
    EXPECT_EQ(mesh->owner, loaded.meta.findObjectFile("simple_cube.lwo"));
    const DynamicValue* x = object.position[0].envelope.get();
    ASSERT_NE(x, nullptr);
    // The cast is there because x points to const; the envelope is only read.
    EXPECT_EQ(const_cast<DynamicValue*>(x)->asEnvelope()->keys.size(), 3u);
    EXPECT_EQ(scene.lights.size(), 1u);
    EXPECT_EQ(scene.currentCamera, scene.cameras[0].get());
}

#ifdef SAMPLE_CONTENT_DIR
TEST(LwsSceneFiles, SamplePresentationScenes)
{
    InstalledLoader loader;
    for (const char* name : {"hall.lws", "letters.lws", "monitor.lws", "spinner.lws", "title.lws", "tunnel.lws"})
    {
        ReportCapture reports(3);
        SceneInFolder loaded(SAMPLE_CONTENT_DIR, name);
        EXPECT_TRUE(loaded.ok) << name;
        for (const auto& shown : reports.shown())
            ADD_FAILURE() << name << ": " << shown.message;
        for (const auto& object : loaded.scene->objects)
        {
            // The file extension in the name tells objects loaded from a file from null objects,
            // which need no mesh.
            if (object->name.find(".lwo") != std::string::npos)
            {
                EXPECT_NE(object->firstMesh(), nullptr) << name << ": " << object->name;
            }
        }
    }
}
#endif

#ifdef SAMPLE_CONTENT_DIR
// The hall's "Glow" light writes its colour as one "(envelope)" followed by
// the blocks of red, green and blue; a file that puts "(envelope)" before
// each block reads the same colour.
TEST(LwsSceneFiles, HallGlowColourEnvelopes)
{
    // Binary mode keeps the line ends as they are in the file, since the searches below match "\n"
    // exactly.
    std::ifstream in(std::string(SAMPLE_CONTENT_DIR) + "/hall.lws", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    const std::string hall = text.str();
    // The three blocks after the Glow light's "LightColor (envelope)".
    const size_t glow = hall.find("LightName Glow");
    ASSERT_NE(glow, std::string::npos);
    const std::string keyword = "LightColor (envelope)\n";
    // Searching from the light's name skips the colours of lights that come earlier in the file.
    const size_t colour = hall.find(keyword, glow);
    ASSERT_NE(colour, std::string::npos);
    std::vector<std::string> blocks;
    size_t at = colour + keyword.size();
    for (int i = 0; i < 3; ++i)
    {
        // A block runs up to and including its "}\n". With at = 100 and the brace at 180, the
        // block is 82 characters long and the next one starts at 182.
        const size_t end = hall.find("}\n", at);
        ASSERT_NE(end, std::string::npos);
        blocks.push_back(hall.substr(at, end + 2 - at));
        at = end + 2;
    }
    AnimatedFloat expected[3];
    for (int i = 0; i < 3; ++i)
    {
        LwsReader reader(blocks[size_t(i)]);
        reader.readEnvelope(expected[i], false);
        // A block with fewer than two keys would be read as a plain number and leave no envelope,
        // and the comparison over time would then show little.
        ASSERT_NE(expected[i].envelope, nullptr);
    }

    InstalledLoader loader;
    SceneInFolder loaded(SAMPLE_CONTENT_DIR, "hall.lws");
    ASSERT_TRUE(loaded.ok);
    Light* light = nullptr;
    for (const auto& l : loaded.scene->lights)
        if (l && l->name == "Glow")
            light = l.get();
    ASSERT_NE(light, nullptr);

    Engine engine{nullptr};
    Meta meta{"other", &engine};
    Scene* other = meta.addScene(std::make_unique<Scene>(&meta));
    LwsSceneReader reader(*other, nullptr, nullptr, 0.0f, 1.0f);
    // The same three blocks in the other form. LightIntensity follows them directly, so its value,
    // checked at the end, shows that the colour stopped at the right token. The camera is there
    // because a scene without one is refused.
    ASSERT_TRUE(reader.readText("LWSC\n3\nAddLight\nLightName Glow\nLightColor (envelope)\n" + blocks[0] +
                                    "(envelope)\n" + blocks[1] + "(envelope)\n" + blocks[2] +
                                    "LightIntensity 1.2\nAddCamera\nCameraMotion\nNumChannels 0\n",
                                "other.lws"));
    Light& oldForm = *other->lights[0];

    for (double t : {0.0, 0.5, 1.6, 2.25, 3.2, 4.0, 4.8, 7.1})
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(testing::Message() << "t " << t << " channel " << i);
            const double want = expected[i].get(t);
            // All three readings come from the same key text, so they must agree to within the few
            // last bits that this macro allows.
            EXPECT_DOUBLE_EQ(light->colour[i].get(t), want);
            EXPECT_DOUBLE_EQ(oldForm.colour[i].get(t), want);
        }
    EXPECT_FLOAT_EQ(oldForm.intensity.value, 1.2f);
}
#endif
