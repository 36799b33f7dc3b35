#include "SceneTestSupport.h"
#include "scene/AntiPortal.h"

#include <array>

namespace
{
// The base projection of a perspective view: (x, y, z) → (x, y, z, w = z).
const Matrix VIEW_PROJECTION{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}};

Vector4 clipPoint(float x, float y, float w)
{
    return {x, y, 0.0f, w};
}

// An occluder whose first level is a square [−1, 1]² at depth 5 in front of
// the view, made in its own space flat along one axis and turned into
// place by exact quarter turns.
struct Orientation
{
    const char* flatAxis;
    // Rows: where the object's x, y and z axes go in the world.
    Matrix toWorld;
    // Object point for the world point (X, Y) of the square.
    Vector3 (*objectPoint)(float X, float Y);
};

const Orientation ORIENTATIONS[] = {
    {"z", {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1}}, [](float X, float Y) { return Vector3{X, Y, 0}; }},
    {"x", {{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 5, 1}}, [](float X, float Y) { return Vector3{0, Y, X}; }},
    {"y", {{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 5, 1}}, [](float X, float Y) { return Vector3{X, 0, Y}; }},
};

// The square's corners; polygon 0, 1, 2, 3 is the winding that faces the view.
std::unique_ptr<StandInPolyMesh> square(const Orientation& o, bool reversed)
{
    std::vector<Vector3> points = {o.objectPoint(-1, -1), o.objectPoint(-1, 1), o.objectPoint(1, 1),
                                   o.objectPoint(1, -1)};
    std::vector<uint32_t> polygon = {0, 1, 2, 3};
    if (reversed)
        polygon = {3, 2, 1, 0};
    return std::make_unique<StandInPolyMesh>(std::move(points), std::vector<std::vector<uint32_t>>{polygon});
}
}

TEST(AntiPortal, VolumeOfASquareInEveryFlatAxis)
{
    struct Probe
    {
        const char* what;
        Vector4 point;
        bool inside;
    };
    const Probe probes[] = {
        {"straight behind", clipPoint(0, 0, 10), true},
        {"in front of the plane", clipPoint(0, 0, 4), false},
        {"on a side plane", clipPoint(2, 0, 10), false},
        {"on the top side plane", clipPoint(0, -2, 10), false},
        {"inside the corner", clipPoint(1.9f, 1.9f, 10), true},
        {"on the plane itself", clipPoint(0, 0, 5), false},
    };
    for (const Orientation& o : ORIENTATIONS)
    {
        SCOPED_TRACE(testing::Message() << "flat in " << o.flatAxis);
        const auto facing = square(o, false);
        AntiPortal occluder(nullptr, 0);
        occluder.addLOD(facing.get(), 0.0f);
        const Matrix m = o.toWorld * VIEW_PROJECTION;
        ASSERT_TRUE(occluder.buildVolume(m));
        for (const Probe& p : probes)
            EXPECT_EQ(occluder.occludesPoint(p.point), p.inside) << p.what;

        // The same square wound the other way faces away: no volume.
        const auto away = square(o, true);
        AntiPortal reversed(nullptr, 0);
        reversed.addLOD(away.get(), 0.0f);
        EXPECT_FALSE(reversed.buildVolume(m));
    }
}

TEST(AntiPortal, BoxesBehindTheOccluder)
{
    const auto mesh = square(ORIENTATIONS[0], false);
    AntiPortal occluder(nullptr, 0);
    occluder.addLOD(mesh.get(), 0.0f);
    ASSERT_TRUE(occluder.buildVolume(ORIENTATIONS[0].toWorld * VIEW_PROJECTION));
    auto box = [](float x0, float x1, float w0, float w1) {
        std::array<Vector4, 8> c;
        for (int i = 0; i < 8; ++i)
            c[size_t(i)] = clipPoint(i & 1 ? x1 : x0, i & 2 ? 0.5f : -0.5f, i & 4 ? w1 : w0);
        return c;
    };
    EXPECT_TRUE(occluder.occludesBox(box(-0.5f, 0.5f, 8, 12).data()));
    // Partly in front of the plane, or touching a side plane: not hidden.
    EXPECT_FALSE(occluder.occludesBox(box(-0.5f, 0.5f, 4, 12).data()));
    EXPECT_FALSE(occluder.occludesBox(box(1, 2, 10, 10).data()));
}

TEST(AntiPortal, NoVolumeWithoutAFlatPolygon)
{
    const Matrix m = ORIENTATIONS[0].toWorld * VIEW_PROJECTION;
    struct Case
    {
        const char* what;
        std::vector<Vector3> points;
        std::vector<std::vector<uint32_t>> polygons;
    };
    const std::vector<Vector3> flat = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    const Case cases[] = {
        {"no polygon", flat, {}},
        {"two corners", flat, {{0, 1}}},
        {"a point index beyond the points", flat, {{0, 1, 9}}},
        {"a box flat along no axis", {{-1, -1, 0}, {-1, 1, 1}, {1, 1, 0}, {1, -1, 1}}, {{0, 1, 2, 3}}},
    };
    for (const Case& c : cases)
    {
        StandInPolyMesh mesh(c.points, c.polygons);
        AntiPortal occluder(nullptr, 0);
        occluder.addLOD(&mesh, 0.0f);
        EXPECT_FALSE(occluder.buildVolume(m)) << c.what;
        EXPECT_FALSE(occluder.occludesPoint(clipPoint(0, 0, 10))) << c.what;
    }

    AntiPortal empty(nullptr, 0);
    EXPECT_FALSE(empty.buildVolume(m));
    // A failed load leaves a level without a mesh.
    empty.addLOD(nullptr, 0.0f);
    EXPECT_FALSE(empty.buildVolume(m));
    EXPECT_EQ(empty.clipNormals.size(), 4u);
}
