#include "lightwave/LightWaveLoader.h"

#include "LwsTestSupport.h"
#include "ReportCapture.h"
#include "animation/Envelope.h"
#include "foundation/DiskFile.h"
#include "render/Engine.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

// Scene files read through the program's content loader, with their object
// files from the scene's folder.

namespace
{
class InstalledLoader
{
public:
    InstalledLoader() : m_previous(installContentLoader(&m_loader)) {}
    ~InstalledLoader() { installContentLoader(m_previous); }

private:
    LightWaveLoader m_loader;
    ContentLoader* m_previous;
};

struct SceneInFolder
{
    Engine engine{nullptr};
    Meta meta{"meta", &engine};
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    bool ok = false;

    SceneInFolder(const std::string& folder, const std::string& name)
    {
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
    EXPECT_EQ(mesh->owner, loaded.meta.findObjectFile("simple_cube.lwo"));
    const DynamicValue* x = object.position[0].envelope.get();
    ASSERT_NE(x, nullptr);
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
            if (object->name.find(".lwo") != std::string::npos)
            {
                EXPECT_NE(object->firstMesh(), nullptr) << name << ": " << object->name;
            }
        }
    }
}
#endif
