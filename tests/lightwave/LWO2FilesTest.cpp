// The LWO2 reader on the test objects of tests/data/lightwave/, read from
// disk as the loader reads them.
#include "ReportCapture.h"
#include "foundation/DiskFile.h"
#include "lightwave/LWO2Reader.h"

#include <gtest/gtest.h>
#include <numeric>
#include <string>

namespace
{
// Test objects are loaded through LWO2Reader::readFile, and the resulting tree of layers,
// polygons, vertex maps, clips, surfaces and envelopes is compared with known figures. Tests get
// their object from the fixture's load and stop at a null result before looking inside. The
// fixture also holds a report capture for the length of a test, so a test can require that reading
// stayed quiet or that it gave one exact message.
const std::string DATA_DIR = std::string(GLIM_TEST_DATA_DIR) + "/lightwave/";

class LWO2FilesTest : public ::testing::Test
{
protected:
    // The DiskFile is local and gone once this returns, while the caller goes on using the object,
    // which it owns. A failed read comes back as null.
    std::unique_ptr<LWO2Object> load(const char* name)
    {
        DiskFile disk(DATA_DIR.c_str());
        return LWO2Reader::readFile(disk, name);
    }

    // The start value is size_t(0) because accumulate keeps its running sum in that type; a plain
    // 0 would sum in int.
    static size_t polygonCount(const LWO2Object& object)
    {
        return std::accumulate(object.layers.begin(), object.layers.end(), size_t(0),
                               [](size_t n, const LWO2Layer& l) { return n + l.polygons.size(); });
    }

    // Counts polygon corners, not points: a point shared by three faces counts three times, so a
    // cube of six quads gives 24.
    static size_t cornerCount(const LWO2Object& object)
    {
        size_t n = 0;
        for (const LWO2Layer& layer : object.layers)
            for (const LWO2Polygon& polygon : layer.polygons)
                n += polygon.vertexCount;
        return n;
    }

    // As a member it exists before the test body starts and until after it ends, so it covers the
    // calls to load.
    ReportCapture reports{REPORT_LOAD};
};

TEST_F(LWO2FilesTest, HierarchyHasFiveLayerSlotsWithTheirPolygonsAndSurfaces)
{
    const auto object = load("hierarchy.lwo");
    ASSERT_TRUE(object);
    // Slots are counted by layer number, not by layers present: numbers 1 to 4 are used and slot 0
    // is empty, which makes five.
    EXPECT_EQ(object->layerSlotCount(), 5);
    EXPECT_EQ(object->findLayer(0), nullptr);
    // The sum of the table below: 288 + 6 + 6 + 6.
    EXPECT_EQ(polygonCount(*object), 306u);
    // 306 quads would have 1224 corners, so some polygons here have fewer than four.
    EXPECT_EQ(cornerCount(*object), 1176u);

    // number, name, parent, polygons, surface tag of every polygon
    const struct
    {
        int32_t number;
        const char* name;
        // The parent is given by layer number, not by position; -1 marks the root.
        int32_t parent;
        size_t polygons;
        // An index into the object's tags, so 3 is "RedBox".
        int32_t tag;
    } expected[] = {
        {4, "RootOfHierarchy", -1, 288, 2},
        {3, "ChildOfRoot0", 4, 6, 1},
        {2, "GrandChildOfRoot0", 3, 6, 2},
        {1, "ChildOfRoot1", 4, 6, 3},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.number);
        const LWO2Layer* layer = object->findLayer(e.number);
        // ASSERT leaves the test here, before the null layer would be dereferenced.
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->name, e.name);
        EXPECT_EQ(layer->parent, e.parent);
        EXPECT_EQ(layer->polygons.size(), e.polygons);
        EXPECT_EQ(layer->faceCount, int32_t(e.polygons));
        for (const LWO2Polygon& polygon : layer->polygons)
            EXPECT_EQ(polygon.surface, e.tag);
    }
    // The order matters as much as the names, since polygons refer to tags by index.
    EXPECT_EQ(object->tags, (std::vector<std::string>{"DkBlu", "BoxOnLayer3", "Default", "RedBox"}));
    ASSERT_EQ(object->surfaces.size(), 3u);
    // Surfaces have their own order: "RedBox" is tag 3 but surface 2, and the tag "DkBlu" has no
    // polygon in the table. A tag index must not be used as a surface index.
    const LWO2Surface& red = object->surfaces[2];
    EXPECT_EQ(red.name, "RedBox");
    EXPECT_FLOAT_EQ(red.color.value[0], 1.0f);
    EXPECT_FLOAT_EQ(red.color.value[1], 0.0f);
    EXPECT_EQ(red.color.envelope[0], LWO2_NONE);
    EXPECT_GT(red.smoothingAngle, 1.5f);
    // The weight maps are of no kind the loader keeps.
    EXPECT_TRUE(object->findLayer(4)->vertexMaps.empty());
    // Skipping the weight maps must not raise a report either.
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(LWO2FilesTest, CubesHaveSixQuads)
{
    for (const char* name : {"simple_cube.lwo", "boxuv.lwo"})
    {
        SCOPED_TRACE(name);
        const auto object = load(name);
        ASSERT_TRUE(object);
        ASSERT_EQ(object->layers.size(), 1u);
        const LWO2Layer& layer = object->layers[0];
        EXPECT_EQ(layer.number, 0);
        ASSERT_EQ(layer.polygons.size(), 6u);
        for (const LWO2Polygon& polygon : layer.polygons)
            EXPECT_EQ(polygon.vertexCount, 4);
    }
    // Checked after the loop, so it covers both files.
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(LWO2FilesTest, BoxuvHasAnImageBlockOnItsUVMap)
{
    const auto object = load("boxuv.lwo");
    ASSERT_TRUE(object);
    const LWO2Layer& layer = object->layers[0];
    // The map is found by name, and the block further down names the same string; that name is the
    // link between surface and coordinates.
    const LWO2VertexMap* uv = layer.findUVMap("Texture");
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->dimension, 2u);
    // There is one entry for each point of the layer.
    EXPECT_EQ(uv->pointCount(), layer.points.size());

    ASSERT_EQ(object->clips.size(), 1u);
    // Clips carry their own number, here 1 at index 0. The block's image below holds this number,
    // not the index.
    EXPECT_EQ(object->clips[0].number, 1u);
    EXPECT_EQ(object->clips[0].kind, LWO2Clip::KIND_STILL);
    EXPECT_EQ(object->clips[0].name, "boxuv.png");

    ASSERT_EQ(object->surfaces.size(), 1u);
    const LWO2Surface& surface = object->surfaces[0];
    EXPECT_EQ(surface.name, "boxSurface");
    ASSERT_EQ(surface.blocks.size(), 1u);
    const LWO2Block& block = surface.blocks[0];
    EXPECT_EQ(block.blockType, int32_t(lwoId("IMAP")));
    EXPECT_EQ(block.channel, int32_t(lwoId("COLR")));
    EXPECT_EQ(block.projection, 5);
    EXPECT_EQ(block.axis, 2);
    EXPECT_EQ(block.image, 1u);
    EXPECT_EQ(block.uvMapName, "Texture");
    // The wrap setting can be absent, so it is tested before its width is read.
    ASSERT_TRUE(block.wrap);
    EXPECT_EQ(block.wrap->width, 1);
    EXPECT_TRUE(block.antialias);
    EXPECT_TRUE(block.pixelBlending);
}

// Its STIL chunk is longer than the clip name: what follows must still be
// read in step.
TEST_F(LWO2FilesTest, PaddedStillImageKeepsTheSurfaceThatFollows)
{
    const auto object = load("box_2uv_1unused.lwo");
    ASSERT_TRUE(object);
    ASSERT_EQ(object->clips.size(), 1u);
    const LWO2Clip& clip = object->clips[0];
    EXPECT_EQ(clip.name, "any_texture");
    ASSERT_TRUE(clip.flag);
    // The right value here shows that reading went on from the end of the STIL chunk. Going on
    // from the end of the name would take padding bytes for the next header, and the flag and the
    // surface would be lost.
    EXPECT_EQ(*clip.flag, 0x08000080u);

    ASSERT_EQ(object->surfaces.size(), 1u);
    const LWO2Surface& surface = object->surfaces[0];
    EXPECT_EQ(surface.name, "Default");
    ASSERT_EQ(surface.blocks.size(), 1u);
    EXPECT_EQ(surface.blocks[0].blockType, int32_t(lwoId("IMAP")));
    EXPECT_EQ(surface.blocks[0].channel, int32_t(lwoId("COLR")));
    EXPECT_EQ(surface.blocks[0].projection, 5);
    EXPECT_EQ(surface.blocks[0].uvMapName, "testUV0");

    // Both UV maps, each with two values for polygon corners.
    for (const char* name : {"testUV0", "testUV1"})
    {
        const LWO2VertexMap* map = object->layers[0].findUVMap(name);
        ASSERT_NE(map, nullptr) << name;
        // These are values for one polygon's corner at a point, counted apart from the per-point
        // entries.
        EXPECT_EQ(map->polygonEntryCount(), 2u) << name;
    }
    const LWO2VertexMap* map = object->layers[0].findUVMap("testUV0");
    // Two parallel arrays describe the entries: the first is polygon 4 at point 3, the second
    // polygon 4 at point 7. The loop above has already established that this map exists.
    EXPECT_EQ(map->polygonPolygons, (std::vector<uint32_t>{4, 4}));
    EXPECT_EQ(map->polygonPoints, (std::vector<uint32_t>{3, 7}));
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(LWO2FilesTest, TransparencyIsTransparentDoubleSidedAndSmoothed)
{
    const auto object = load("transparency.lwo");
    ASSERT_TRUE(object);
    ASSERT_EQ(object->surfaces.size(), 1u);
    const LWO2Surface& surface = object->surfaces[0];
    EXPECT_FLOAT_EQ(surface.transparency.value, 0.5f);
    EXPECT_EQ(surface.sidedness, 3);
    EXPECT_GT(surface.smoothingAngle, 0.0349066f);
    EXPECT_FLOAT_EQ(surface.glossiness.value, 0.6f);

    // Envelope 1 is named by no parameter.
    ASSERT_EQ(object->envelopes.size(), 1u);
    // Envelopes are keyed by their number: with a single entry, at(1) would throw if it took a
    // position.
    const LWO2Envelope& envelope = object->envelopes.at(1);
    EXPECT_EQ(envelope.name, "VertexColoring");
    EXPECT_EQ(envelope.type, 0x0400);
    ASSERT_EQ(envelope.keys.size(), 1u);
    EXPECT_EQ(envelope.keys[0].shape, 0);
    EXPECT_FLOAT_EQ(envelope.keys[0].value, 1.0f);
}

TEST_F(LWO2FilesTest, SubdivisionPatchesGiveNoPolygons)
{
    const auto object = load("Subdivision.lwo");
    ASSERT_TRUE(object);
    ASSERT_EQ(object->layers.size(), 1u);
    const LWO2Layer& layer = object->layers[0];
    EXPECT_TRUE(layer.polygons.empty());
    EXPECT_EQ(layer.faceCount, 0);
    // Patches are counted although none is stored as a polygon, so a caller can tell an object
    // made of patches from an empty one.
    EXPECT_EQ(layer.patchCount, 24);
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(LWO2FilesTest, ShaderBlockHasNoBlockType)
{
    const auto object = load("CellShader.lwo");
    ASSERT_TRUE(object);
    ASSERT_EQ(object->surfaces.size(), 1u);
    ASSERT_EQ(object->surfaces[0].blocks.size(), 1u);
    // The block is still kept in the surface, so code that walks the blocks has to expect a type
    // of -1.
    EXPECT_EQ(object->surfaces[0].blocks[0].blockType, -1);
}

TEST_F(LWO2FilesTest, FileWithoutExtensionLoads)
{
    const auto object = load("formatDetection-lwo2");
    ASSERT_TRUE(object);
    ASSERT_EQ(object->layers.size(), 1u);
    ASSERT_EQ(object->layers[0].polygons.size(), 1u);
    // One polygon may have far more than four corners; vertexCount is not limited to triangles and
    // quads.
    EXPECT_EQ(object->layers[0].polygons[0].vertexCount, 24);
}

TEST_F(LWO2FilesTest, FilesThatAreNoObjectsGiveNullWithOneReport)
{
    // A file that opens but has the wrong format and an empty file share one message; a file that
    // cannot be opened has its own.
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
        // Reports pile up across loads, so without this the second case would find two.
        ReportCapture::shown().clear();
        // EXPECT lets the case go on, so the message is still checked when an object is wrongly
        // returned.
        EXPECT_FALSE(load(c.name));
        // The count has to hold before the first report is indexed.
        ASSERT_EQ(ReportCapture::shown().size(), 1u);
        EXPECT_EQ(ReportCapture::shown()[0].message, c.message);
        EXPECT_EQ(ReportCapture::shown()[0].caption, "Error");
    }
}
}
