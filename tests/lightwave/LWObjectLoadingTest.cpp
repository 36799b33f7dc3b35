// Object files of tests/data/lightwave/ loaded through the loader's entry
// points into a meta: the meshes of their layers, their surfaces, and what
// is reported for the files that give nothing.
#include "ReportCapture.h"
#include "foundation/DiskFile.h"
#include "lightwave/LWObjectLoading.h"
#include "lightwave/LightWaveLoader.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "render/textures/Texture.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The tests load small files from this folder into a meta that has no engine, so reading, naming,
// surface lookup and caching are checked without a device. Files are opened by bare name through
// the fixture's DiskFile, and the meta keeps what was loaded, so the plain pointers the tests hold
// last as long as that meta. What the loader reports gathers in ReportCapture and is compared as a
// list, which pins wording, number and order together. Tests that run several failing cases on one
// meta clear that list between them.
const std::string DATA_DIR = std::string(GLIM_TEST_DATA_DIR) + "/lightwave/";

// GoogleTest builds a new fixture for every test, so no cached file, remembered failure or shown
// message passes from one test to the next.
class LWObjectLoadingTest : public ::testing::Test
{
protected:
    // The result belongs to the meta and must not be deleted. It is null when the file gives
    // nothing, and a second call with the same name returns the same pointer.
    LWObjectFile* open(const char* name) { return openLWObjectFile(*scene, &disk, name); }

    // A point shared by several polygons counts once for each of them: a cube of six quads gives
    // 24, not 8.
    static size_t cornerCount(const PolyMesh& mesh)
    {
        size_t n = 0;
        for (const MeshPolygon& polygon : mesh.polygons)
            n += polygon.cornerCount();
        return n;
    }

    // Copies only the texts, in the order shown, so that a test can compare them with a plain list
    // of strings.
    static std::vector<std::string> shownMessages()
    {
        std::vector<std::string> messages;
        for (const auto& shown : ReportCapture::shown())
            messages.push_back(shown.message);
        return messages;
    }

    // Members are built in this order and destroyed in reverse, so the capture exists before the
    // disk and the meta and outlives both.
    ReportCapture reports{REPORT_LOAD};
    DiskFile disk{DATA_DIR.c_str()};
    Meta meta{"objects", nullptr};
    // The initialiser calls into meta, so this member has to stay declared after it. The meta owns
    // the scene; this is only a borrowed pointer.
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
};
}

TEST_F(LWObjectLoadingTest, HierarchyHasFiveSlotsWithItsLayerMeshes)
{
    LWObjectFile* file = open("hierarchy.lwo");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name, "hierarchy.lwo");
    EXPECT_EQ(file->owner, &meta);
    ASSERT_EQ(file->layers.size(), 5u);
    // A layer number the file does not use keeps a null slot, so that the index into layers stays
    // equal to the layer number.
    EXPECT_EQ(file->layers[0], nullptr);

    // The number in a mesh name is one more than its slot: slot 1 is named "hierarchy.lwo:2",
    // followed by a space and the layer's own name.
    const struct
    {
        size_t slot;
        const char* name;
        int32_t polygons;
    } expected[] = {
        {1, "hierarchy.lwo:2 ChildOfRoot1", 6},
        {2, "hierarchy.lwo:3 GrandChildOfRoot0", 6},
        {3, "hierarchy.lwo:4 ChildOfRoot0", 6},
        {4, "hierarchy.lwo:5 RootOfHierarchy", 288},
    };
    int32_t polygons = 0;
    size_t corners = 0;
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.slot);
        // Stops the test here, since the next line calls through the pointer.
        ASSERT_NE(file->layers[e.slot], nullptr);
        PolyMesh* mesh = file->layers[e.slot]->asPolyMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->name, e.name);
        EXPECT_EQ(mesh->layerNumber, int32_t(e.slot));
        EXPECT_EQ(mesh->polygonCount(), e.polygons);
        EXPECT_EQ(mesh->owner, file);
        EXPECT_FALSE(mesh->hasTransparency);
        polygons += mesh->polygonCount();
        corners += cornerCount(*mesh);
    }
    // Three layers of 6 polygons and one of 288.
    EXPECT_EQ(polygons, 306);
    // 306 quads would have 1224 corners, so the polygons here are not all quads.
    EXPECT_EQ(corners, 1176u);

    // The surface table follows the tags, each surface found in the meta
    // under "<file>@<tag>".
    ASSERT_EQ(file->surfaceCount(), 4);
    EXPECT_EQ(file->surfaceAt(0)->name, "hierarchy.lwo@DkBlu");
    EXPECT_EQ(file->surfaceAt(3)->name, "hierarchy.lwo@RedBox");
    // The same pointer, not an equal copy: the file's table and the meta share one surface.
    EXPECT_EQ(meta.findSurface("hierarchy.lwo@RedBox"), file->surfaceAt(3));
    EXPECT_TRUE(file->surfaceAt(3)->defined);
    EXPECT_FLOAT_EQ(file->surfaceAt(3)->color[0].value, 1.0f);
    EXPECT_FLOAT_EQ(file->surfaceAt(3)->color[1].value, 0.0f);
    EXPECT_TRUE(file->surfaceAt(3)->smoothing);
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(LWObjectLoadingTest, CubesHaveOneMeshOfSixQuads)
{
    for (const char* name : {"simple_cube.lwo", "boxuv.lwo"})
    {
        SCOPED_TRACE(name);
        // No open() is needed first, as the lookup opens the file itself. The layer is given as 0
        // although the mesh name shows 1, and a layer without a name of its own adds nothing after
        // the number.
        Mesh* layer = loadLWObjectLayer(*scene, &disk, name, 0);
        ASSERT_NE(layer, nullptr);
        PolyMesh* mesh = layer->asPolyMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->name, std::string(name) + ":1");
        // Only a lower bound, because a mesh may hold more points than the cube has corners; the
        // polygon count is exact.
        EXPECT_GE(mesh->pointCount(), 8);
        ASSERT_EQ(mesh->polygonCount(), 6);
        for (const MeshPolygon& polygon : mesh->polygons)
            EXPECT_EQ(polygon.cornerCount(), 4u);
    }
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(LWObjectLoadingTest, BoxuvShowsItsImageThroughItsUVMap)
{
    LWObjectFile* file = open("boxuv.lwo");
    ASSERT_NE(file, nullptr);
    Surface* surface = meta.findSurface("boxuv.lwo@boxSurface");
    ASSERT_NE(surface, nullptr);
    // Guards the access to activeLayers[0] below.
    ASSERT_EQ(surface->numActiveLayers, 1);
    const TextureLayer& layer = *surface->activeLayers[0];
    EXPECT_EQ(layer.channel, TextureLayer::CHANNEL_COLR);
    EXPECT_EQ(layer.projection, TextureLayer::PROJECTION_UV);
    ASSERT_NE(layer.texture, nullptr);
    EXPECT_EQ(layer.texture->name, "boxuv.png");
    // An image on a colour channel keeps its colour.
    EXPECT_TRUE(layer.texture->flags & TEXTURE_COLOR);
    ASSERT_EQ(layer.uvMaps.size(), 1u);
    ASSERT_TRUE(layer.uvMaps[0]);
    EXPECT_EQ(layer.uvMaps[0]->name, "Texture");
    const PolyMesh* mesh = file->layers[0]->asPolyMesh();
    // The map is sized by the points of the whole mesh, three values to each: 8 points would give
    // 24 values.
    EXPECT_EQ(layer.uvMaps[0]->values.size(), size_t(mesh->pointCount()) * 3u);
    // The clip's texture is the meta's.
    ASSERT_EQ(meta.textures.size(), 1u);
    // The layer only borrows the texture. The meta's list owns it, so the layer's pointer is good
    // only while the meta holds it.
    EXPECT_EQ(meta.textures[0].get(), layer.texture);
}

TEST_F(LWObjectLoadingTest, UnusedUVMapFileDefinesDefaultWithOneImageLayer)
{
    LWObjectFile* file = open("box_2uv_1unused.lwo");
    ASSERT_NE(file, nullptr);
    Surface* surface = meta.findSurface("box_2uv_1unused.lwo@Default");
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->defined);
    // The surface ends up with a single layer, and that layer is bound to a single map, checked by
    // name below.
    ASSERT_EQ(surface->numActiveLayers, 1);
    const TextureLayer& layer = *surface->activeLayers[0];
    EXPECT_EQ(layer.blockType, TextureLayer::BLOCK_IMAP);
    EXPECT_EQ(layer.channel, TextureLayer::CHANNEL_COLR);
    EXPECT_EQ(layer.projection, TextureLayer::PROJECTION_UV);
    ASSERT_EQ(layer.uvMaps.size(), 1u);
    ASSERT_TRUE(layer.uvMaps[0]);
    EXPECT_EQ(layer.uvMaps[0]->name, "testUV0");
}

TEST_F(LWObjectLoadingTest, TransparencyFileIsTransparentDoubleSidedAndSmoothed)
{
    Mesh* mesh = loadLWObjectLayer(*scene, &disk, "transparency.lwo", 0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->hasTransparency);
    // Loading by layer number leaves the file in the meta, where it can be fetched by name without
    // reading it again.
    LWObjectFile* file = meta.findObjectFile("transparency.lwo");
    ASSERT_NE(file, nullptr);
    ASSERT_GE(file->surfaceCount(), 1);
    // Goes from the mesh's first polygon through the file's surface table, which also checks that
    // the polygon's index leads to the transparent surface.
    Surface* surface = file->surfaceAt(mesh->asPolyMesh()->polygons[0].surfaceIndex);
    ASSERT_NE(surface, nullptr);
    EXPECT_FLOAT_EQ(surface->transparency.value, 0.5f);
    // With no envelope the 0.5 is a constant.
    EXPECT_EQ(surface->transparency.envelope, nullptr);
    EXPECT_EQ(surface->blended, 1);
    EXPECT_TRUE(surface->doubleSided);
    EXPECT_TRUE(surface->smoothing);
    EXPECT_TRUE(surface->isTransparent(0.0));
    // The envelope that nothing names is the reader's alone and goes with
    // it (the sanitizer builds would report a leak).
}

TEST_F(LWObjectLoadingTest, SubdivisionPatchesGiveNoMesh)
{
    LWObjectFile* file = open("Subdivision.lwo");
    ASSERT_NE(file, nullptr);
    // The file itself loads; it is its layers that give nothing, so a caller must check each slot
    // for null even when the file is not.
    for (const auto& layer : file->layers)
        EXPECT_EQ(layer, nullptr);
    // The file is already cached, so the message concerns the layer and not the file.
    EXPECT_EQ(loadLWObjectLayer(*scene, &disk, "Subdivision.lwo", 0), nullptr);
    EXPECT_EQ(shownMessages(), std::vector<std::string>{"0 is not a valid layer number for Subdivision.lwo!\n"});
}

TEST_F(LWObjectLoadingTest, LayerNumbersOutsideTheSlotsAreReportedOnceEach)
{
    ASSERT_NE(open("hierarchy.lwo"), nullptr);
    // Asked again (by another object), a missing layer is not reported again.
    for (int32_t layer : {-1, 0, 5, 1000, 0, 5})
        EXPECT_EQ(loadLWObjectLayer(*scene, &disk, "hierarchy.lwo", layer), nullptr);
    EXPECT_EQ(shownMessages(), (std::vector<std::string>{
                                   "-1 is not a valid layer number for hierarchy.lwo!\n",
                                   "0 is not a valid layer number for hierarchy.lwo!\n",
                                   "5 is not a valid layer number for hierarchy.lwo!\n",
                                   "1000 is not a valid layer number for hierarchy.lwo!\n",
                               }));
}

TEST_F(LWObjectLoadingTest, LayersAreFoundByTheirFullMeshName)
{
    LightWaveLoader loader;
    const struct
    {
        const char* file;
        const char* layerName;
        // The slot of the layer found; −1 for none.
        int slot;
        // In the order reported. A file that fails on its first use by name gives two messages,
        // one from opening it and one from the name lookup; by number it gives only the first.
        std::vector<std::string> messages;
    } cases[] = {
        {"hierarchy.lwo", "hierarchy.lwo:2 ChildOfRoot1", 1, {}},
        {"hierarchy.lwo", "hierarchy.lwo:5 RootOfHierarchy", 4, {}},
        {"simple_cube.lwo", "simple_cube.lwo:1", 0, {}},
        // The layer's own name, or its number, is not the mesh name.
        {"hierarchy.lwo", "ChildOfRoot1", -1, {"ChildOfRoot1 is not a valid layer name for hierarchy.lwo!\n"}},
        {"hierarchy.lwo", "hierarchy.lwo:2", -1, {"hierarchy.lwo:2 is not a valid layer name for hierarchy.lwo!\n"}},
        {"missing.lwo", "missing.lwo:1", -1,
         {"missing.lwo could not be opened!\n", "missing.lwo is not a valid lwo file or file does not exist!\n"}},
        {"formatDetection-lwob", "formatDetection-lwob:1", -1,
         {"formatDetection-lwob is not an LWO2 file!\n",
          "formatDetection-lwob is not a valid lwo file or file does not exist!\n"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.layerName);
        // The cases share one meta and one list of reports, so each has to start with an empty
        // list.
        ReportCapture::shown().clear();
        Mesh* mesh = loadLWObjectLayerByName(*scene, &disk, c.file, c.layerName);
        EXPECT_EQ(shownMessages(), c.messages);
        if (c.slot < 0)
        {
            EXPECT_EQ(mesh, nullptr);
            continue;
        }
        // Returns the cached file, which is why the layer's pointer can be compared with the mesh
        // found above.
        LWObjectFile* file = open(c.file);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(mesh, file->layers[size_t(c.slot)].get());
        // The same through the content loader the program installs.
        EXPECT_EQ(static_cast<ContentLoader&>(loader).loadObjectLayerByName(*scene, &disk, c.file, c.layerName), mesh);
    }
}

TEST_F(LWObjectLoadingTest, FilesThatAreNoLWO2GiveNullWithOneReportAndAreRememberedAsFailed)
{
    const struct
    {
        const char* name;
        const char* message;
    } cases[] = {
        {"formatDetection-lwob", "formatDetection-lwob is not an LWO2 file!\n"},
        {"empty.lwo", "empty.lwo is not an LWO2 file!\n"},
        {"missing.lwo", "missing.lwo could not be opened!\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReportCapture::shown().clear();
        EXPECT_EQ(open(c.name), nullptr);
        EXPECT_EQ(shownMessages(), std::vector<std::string>{c.message});
        // The failure is kept under the file's name, and this is what keeps the later calls
        // silent.
        EXPECT_TRUE(meta.objectFileFailed(c.name));
        // Used again, by number or by name, the file is neither read nor
        // reported again.
        ReportCapture::shown().clear();
        EXPECT_EQ(loadLWObjectLayer(*scene, &disk, c.name, 0), nullptr);
        // On a first use the name lookup would add its own message; for a file already known to
        // have failed it adds none.
        EXPECT_EQ(loadLWObjectLayerByName(*scene, &disk, c.name, std::string(c.name) + ":1"), nullptr);
        EXPECT_EQ(open(c.name), nullptr);
        EXPECT_TRUE(ReportCapture::shown().empty());
    }
    // A failed load must leave neither a half-filled file nor stray surfaces in the meta.
    EXPECT_TRUE(meta.objectFiles.empty());
    EXPECT_TRUE(meta.surfaces.empty());

    // The layer lookup on a file's first use adds no report of its own.
    Meta other("other", nullptr);
    Scene* otherScene = other.addScene(std::make_unique<Scene>(&other));
    ReportCapture::shown().clear();
    EXPECT_EQ(loadLWObjectLayer(*otherScene, &disk, "empty.lwo", 0), nullptr);
    EXPECT_EQ(shownMessages(), std::vector<std::string>{"empty.lwo is not an LWO2 file!\n"});
}

TEST_F(LWObjectLoadingTest, FileWithoutExtensionLoads)
{
    // The name has no ".lwo" to go by, so the loader must not depend on the extension.
    Mesh* mesh = loadLWObjectLayer(*scene, &disk, "formatDetection-lwo2", 0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_GT(mesh->asPolyMesh()->polygonCount(), 0);
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(LWObjectLoadingTest, SecondOpenInOneMetaIsTheCachedFile)
{
    LWObjectFile* first = open("simple_cube.lwo");
    ASSERT_NE(first, nullptr);
    // Taken before the second open, to show that a cached file does not add its surfaces again.
    const size_t surfaces = meta.surfaces.size();
    // Another scene of the meta shares it, even without a source to read.
    Scene* other = meta.addScene(std::make_unique<Scene>(&meta));
    // With a null source this can succeed only if the cache is looked up before the source is
    // used.
    EXPECT_EQ(openLWObjectFile(*other, nullptr, "simple_cube.lwo"), first);
    EXPECT_EQ(loadLWObjectLayer(*other, nullptr, "simple_cube.lwo", 0), first->layers[0].get());
    EXPECT_EQ(meta.objectFiles.size(), 1u);
    EXPECT_EQ(meta.surfaces.size(), surfaces);

    // Another meta loads its own.
    Meta second("second", nullptr);
    Scene* scene2 = second.addScene(std::make_unique<Scene>(&second));
    LWObjectFile* own = openLWObjectFile(*scene2, &disk, "simple_cube.lwo");
    ASSERT_NE(own, nullptr);
    // The cache belongs to one meta; files and their owners are not shared between metas.
    EXPECT_NE(own, first);
    EXPECT_EQ(own->owner, &second);
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(LWObjectLoadingTest, SceneWithoutMetaLoadsNothing)
{
    Scene loose(nullptr);
    EXPECT_EQ(openLWObjectFile(loose, &disk, "simple_cube.lwo"), nullptr);
    // The refusal is reported once; only the number of messages is checked, not the wording.
    EXPECT_EQ(ReportCapture::shown().size(), 1u);
}
