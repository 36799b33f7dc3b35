/*
 * Checks how a StaticSubset lays out and collects the vertices and indices of one surface, and how
 * it computes tangent frames. The surface's layers and the engine's drawing path decide the vertex
 * format, so the tests set these up before a subset is made. Triangles and vertices are then added
 * until build() closes the subset and picks the index width. The tangent tests go through the
 * mesh's makeSubsets() instead and read the frames back from the raw vertex bytes.
 */
#include "MeshFixtures.h"
#include "animation/Envelope.h"
#include "ReportCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace meshtest;

namespace
{
// Makes an image layer with a texture but no UV map; a test that needs coordinates adds the map
// itself.
std::unique_ptr<TextureLayer> layerOn(int32_t channel, int32_t projection = TextureLayer::PROJECTION_UV)
{
    auto layer = std::make_unique<TextureLayer>();
    layer->blockType = TextureLayer::BLOCK_IMAP;
    layer->channel = channel;
    layer->projection = projection;
    layer->texture = textureStandIn();
    return layer;
}

struct SubsetFixture : ::testing::Test
{
    // The order of these members matters: the object takes the engine's address and the mesh
    // reference comes from the object.
    Engine engine{nullptr};
    ObjectFixture object{&engine};
    // The mesh has no polygons or points, since the tests of this fixture feed their subsets
    // directly.
    PolyMesh& mesh = object.mesh({}, {});
};
}

TEST_F(SubsetFixture, StrideFollowsTheSurfaceAndThePath)
{
    struct Case
    {
        const char* name;
        bool fixedFunction;
        bool colours;
        std::vector<int32_t> channels;
        bool animated;
        int32_t weights;
        // Bytes per vertex. Position and normal take 24, a colour 4 and a UV set 8. Weights take 4
        // plus 4 for each weight, and a tangent frame takes 48, so the BUMP case is 24 + 8 + 48 +
        // 12 = 92. On the fixed-function path the same surface has neither frame nor weights and
        // needs 32, while an animated set takes 12 instead of 8.
        uint32_t stride;
    } cases[] = {
        {"bare", false, false, {}, false, 0, 24},
        {"vertex colours", true, true, {}, false, 0, 28},
        {"one set, BUMP, two weights", false, false, {TextureLayer::CHANNEL_BUMP}, false, 2, 92},
        {"the same, fixed-function", true, false, {TextureLayer::CHANNEL_BUMP}, false, 2, 32},
        {"animated set", true, false, {TextureLayer::CHANNEL_COLR}, true, 0, 36},
        {"colour, two sets, four weights", false, true, {TextureLayer::CHANNEL_COLR, TextureLayer::CHANNEL_DIFF},
         false, 4, 28 + 16 + 4 + 16},
    };
    for (const Case& c : cases)
    {
        // Engine and mesh are shared by the cases, so both settings are written every time, before
        // the constructor chooses the format. The surface is new for each case, which keeps layers
        // from piling up.
        engine.fixedFunction = c.fixedFunction;
        mesh.weightsPerVertex = c.weights;
        Surface& surface = object.addSurface();
        if (c.colours)
            surface.vertexColorMaps.resize(1);
        for (int32_t channel : c.channels)
        {
            auto layer = layerOn(channel);
            if (c.animated)
                layer->center[0].envelope = std::make_unique<Envelope>();
            surface.addLayer(std::move(layer));
        }
        StaticSubset subset(&engine, &mesh, &surface);
        ASSERT_NE(subset.format, nullptr);
        EXPECT_EQ(subset.format->stride, c.stride) << c.name;
        // The declaration ends where the stride does.
        uint32_t end = 0;
        // Takes the furthest end of the elements in stream 0, so their order does not matter and
        // other streams do not count.
        for (const gfx::VertexElement& e : subset.format->elements())
            if (e.stream == 0)
                end = std::max(end, e.offset + gfx::declTypeSize(e.type));
        EXPECT_EQ(end, c.stride) << c.name;
    }
}

TEST_F(SubsetFixture, TrianglesAndVerticesOnlyUntilBuilt)
{
    StaticSubset subset(&engine, &mesh, &object.surface(0));
    // Seven indices make two whole triangles; the odd one is still counted in indexCount but adds
    // no primitive.
    const uint32_t indices[7] = {0, 1, 2, 2, 1, 0, 1};
    EXPECT_TRUE(subset.addTriangles(indices, 7));
    EXPECT_EQ(subset.primitiveCount, 2u);
    EXPECT_EQ(subset.indexCount, 7u);
    EXPECT_EQ(subset.primitiveType, uint32_t(gfx::PT_TRIANGLELIST));
    PolyMeshVertex v[3];
    EXPECT_TRUE(subset.addVertices(v, 3));
    EXPECT_EQ(subset.numVertices, 3u);
    EXPECT_EQ(subset.vertexData.size(), 3u * 24u);
    EXPECT_FALSE(subset.query());

    EXPECT_TRUE(subset.build());
    // A second build is refused, as are later additions, and the counts below stay as they were.
    EXPECT_FALSE(subset.build());
    EXPECT_FALSE(subset.addTriangles(indices, 3));
    EXPECT_FALSE(subset.addVertices(v, 1));
    EXPECT_EQ(subset.primitiveCount, 2u);
    EXPECT_EQ(subset.numVertices, 3u);
}

TEST_F(SubsetFixture, SixteenBitIndicesWhileTheyFit)
{
    struct Case
    {
        // 65535 is the largest index 16 bits can hold; 65536 would be cut to 0. An index equal to
        // maxVertexIndex is still accepted.
        uint32_t largest, maxVertexIndex, format;
        bool reported;
    } cases[] = {
        {65535, 0xFFFFFF, gfx::FMT_INDEX16, false},
        {65536, 0xFFFFFF, gfx::FMT_INDEX32, false},
        // The device cannot draw it: reported, and the indices are not cut.
        {65536, 65535, gfx::FMT_INDEX32, true},
        {65535, 65535, gfx::FMT_INDEX16, false},
    };
    for (const Case& c : cases)
    {
        // Made anew in each pass, so a report from one case is not counted in the next.
        ReportCapture reports(3);
        engine.caps.maxVertexIndex = c.maxVertexIndex;
        StaticSubset subset(&engine, &mesh, &object.surface(0));
        const uint32_t indices[3] = {0, c.largest, 1};
        subset.addTriangles(indices, 3);
        // The build succeeds even in the case that is reported.
        ASSERT_TRUE(subset.build());
        EXPECT_EQ(subset.indexFormat, c.format) << c.largest << " on " << c.maxVertexIndex;
        // Three indices take 2 bytes each in the short format and 4 in the long one.
        EXPECT_EQ(subset.indexBytes, c.format == gfx::FMT_INDEX16 ? 6u : 12u);
        ASSERT_EQ(ReportCapture::shown().size(), c.reported ? 1u : 0u) << c.largest << " on " << c.maxVertexIndex;
        if (c.reported)
        {
            EXPECT_EQ(ReportCapture::shown()[0].message, "too many indices");
        }
    }
}

namespace
{
// A unit quad in the plane z = 0 with u = x and v = y, drawn on the shader
// path with a BUMP layer; its tangent frame after the batch has summed it.
struct Frame
{
    // The first three are read from the start of the tangent frame at 12-byte steps, the normal
    // from byte 12 of the vertex.
    Vector3 first, second, third, normal;
};

std::vector<Frame> quadFrames(bool reversed, bool otherLayers = false)
{
    Engine engine(nullptr);
    // The frame is part of the vertex format on the shader path alone, so this is set before the
    // subsets are made.
    engine.fixedFunction = false;
    ObjectFixture object(&engine);
    // The values are u, v pairs in the order of the mesh's points. Layers are added in call order,
    // which decides where the bump's set stands among the others.
    auto add = [&](int32_t channel, std::vector<float> values) {
        auto* map = new PolyMesh::UVMap;
        map->values = std::move(values);
        auto layer = layerOn(channel);
        layer->uvMaps.push_back(CountedRef<PolyMesh::UVMap>::adopt(map));
        object.surface(0).addLayer(std::move(layer));
    };
    // Layers of other channels, before and after the bump's set, run u the
    // other way.
    const std::vector<float> flipped = {1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0};
    if (otherLayers)
        add(TextureLayer::CHANNEL_GLOS, flipped);
    // Here u equals x, while the flipped sets have u = 1 - x. With otherLayers set, the bump's set
    // is no longer the first, so a frame taken from the wrong set would point the other way.
    add(TextureLayer::CHANNEL_BUMP, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    if (otherLayers)
    {
        add(TextureLayer::CHANNEL_COLR, flipped);
        add(TextureLayer::CHANNEL_RIND, flipped);
    }
    // Seen from positive z, this order is clockwise and the reversed one counter-clockwise.
    std::vector<uint32_t> corners = {0, 3, 2, 1};
    if (reversed)
        corners = {0, 1, 2, 3};
    PolyMesh& mesh = object.mesh({polygon(corners)}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    mesh.makeSubsets();
    StaticSubset& s = *mesh.subsets[0];
    s.computeTangentFrames();
    std::vector<Frame> frames;
    for (uint32_t i = 0; i < s.numVertices; ++i)
    {
        // Vertices lie one stride apart in a plain byte array, and the format tells where the
        // frame begins within each.
        const uint8_t* v = s.vertexData.data() + s.format->stride * i;
        const uint8_t* f = v + s.format->tangentFrameOffset;
        frames.push_back({readVector(f), readVector(f + 12), readVector(f + 24), readVector(v + 12)});
        // The frame has room for a fourth vector, which has to stay zero.
        EXPECT_EQ(readVector(f + 36), (Vector3{0, 0, 0}));
    }
    return frames;
}

void expectNear(const Vector3& a, const Vector3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-6f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-6f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-6f) << what;
}
}

TEST(TangentFrame, AlongMinusUWithTheNormalThirdForEitherWinding)
{
    for (bool reversed : {false, true})
    {
        const std::vector<Frame> frames = quadFrames(reversed);
        ASSERT_EQ(frames.size(), 4u);
        for (const Frame& f : frames)
        {
            // As u grows along x, minus u is (-1, 0, 0). Turning the polygon round must not change
            // it.
            expectNear(f.first, {-1, 0, 0}, reversed ? "first, reversed" : "first");
            expectNear(f.third, f.normal, reversed ? "third, reversed" : "third");
            // The second vector is checked for length and for its right angle to the first, but
            // its sign is left open.
            EXPECT_NEAR(f.second.lengthOf(), 1.0f, 1e-6f);
            EXPECT_NEAR(f.first.dot(f.second), 0.0f, 1e-6f);
            // The winding decides which side the normal points to, so just its size along z is
            // compared.
            EXPECT_NEAR(std::fabs(f.normal.z), 1.0f, 1e-6f);
        }
    }
}

// The frame follows the bump layer's coordinates, not those of the layers
// around its set.
TEST(TangentFrame, FollowsTheBumpSetAmongOtherLayers)
{
    for (bool reversed : {false, true})
    {
        const std::vector<Frame> frames = quadFrames(reversed, true);
        ASSERT_EQ(frames.size(), 4u);
        for (const Frame& f : frames)
        {
            // A frame built from one of the flipped sets would give (1, 0, 0) here.
            expectNear(f.first, {-1, 0, 0}, reversed ? "first, reversed" : "first");
            expectNear(f.third, f.normal, reversed ? "third, reversed" : "third");
            EXPECT_NEAR(f.second.lengthOf(), 1.0f, 1e-6f);
            EXPECT_NEAR(f.first.dot(f.second), 0.0f, 1e-6f);
            EXPECT_NEAR(std::fabs(f.normal.z), 1.0f, 1e-6f);
        }
    }
}
