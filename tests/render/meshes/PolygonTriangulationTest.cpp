#include "render/meshes/PolygonTriangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace
{
struct Polygon
{
    std::vector<Vector3> points;
    std::vector<uint32_t> indices;

    Polygon(std::initializer_list<Vector3> corners) : points(corners), indices(points.size())
    {
        std::iota(indices.begin(), indices.end(), 0u);
    }
    explicit Polygon(std::vector<Vector3> corners) : points(std::move(corners)), indices(points.size())
    {
        std::iota(indices.begin(), indices.end(), 0u);
    }
    int count() const { return int(indices.size()); }
    std::vector<int> triangulate() const { return triangulatePolygon(points.data(), indices.data(), count()); }
    Vector3 normal() const { return polygonNormal(points.data(), indices.data(), count()); }

    // The same polygon started at corner `start`, optionally walked backwards.
    Polygon rotated(int start, bool reversed) const
    {
        std::vector<Vector3> corners;
        for (int i = 0; i < count(); ++i)
        {
            const int j = reversed ? (start - i + count()) % count() : (start + i) % count();
            corners.push_back(points[j]);
        }
        return Polygon(corners);
    }
};

// Signed area in the xy plane.
double signedArea(const Vector3& a, const Vector3& b, const Vector3& c)
{
    return 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y));
}

double signedArea(const Polygon& p)
{
    double sum = 0;
    for (int i = 0; i < p.count(); ++i)
    {
        const Vector3& a = p.points[i];
        const Vector3& b = p.points[(i + 1) % p.count()];
        sum += 0.5 * (double(a.x) * b.y - double(b.x) * a.y);
    }
    return sum;
}

bool insidePolygon(const Polygon& p, double x, double y)
{
    bool inside = false;
    for (int i = 0, j = p.count() - 1; i < p.count(); j = i++)
    {
        const Vector3& a = p.points[i];
        const Vector3& b = p.points[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (double(b.y) - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// n − 2 triangles, each wound as the polygon and lying inside it, whose
// areas add up to the polygon's: together they cover it exactly.
void expectExactCover(const Polygon& p, const std::string& what)
{
    const std::vector<int> t = p.triangulate();
    ASSERT_EQ(t.size(), 3u * (p.count() - 2)) << what;
    const double area = signedArea(p);
    double sum = 0;
    for (size_t i = 0; i < t.size(); i += 3)
    {
        const Vector3 &a = p.points[t[i]], &b = p.points[t[i + 1]], &c = p.points[t[i + 2]];
        const double ta = signedArea(a, b, c);
        EXPECT_GE(ta * area, -1e-9) << what << ", triangle " << i / 3 << " is wound against the polygon";
        sum += ta;
        if (std::fabs(ta) > 1e-6)
        {
            EXPECT_TRUE(insidePolygon(p, (a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0))
                << what << ", triangle " << i / 3 << " lies outside";
        }
    }
    EXPECT_NEAR(sum, area, 1e-4 * std::max(1.0, std::fabs(area))) << what;
}
}

TEST(PolygonTriangulation, KnownPolygons)
{
    struct Case
    {
        const char* name;
        Polygon polygon;
        std::vector<int> expected;
    } cases[] = {
        {"point", {{0, 0, 0}}, {}},
        {"segment", {{0, 0, 0}, {1, 0, 0}}, {}},
        {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}},
        {"convex quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 2, 3, 0}},
        {"convex pentagon", {{0, 0, 2}, {2, 0, 2}, {3, 1, 2}, {1, 3, 2}, {-1, 1, 2}}, {0, 1, 2, 0, 2, 3, 3, 4, 0}},
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {0, 1, 2, 2, 3, 0}},
        {"quad in the yz plane", {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {0, 1, 2, 2, 3, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.polygon.triangulate(), c.expected) << c.name;
}

TEST(PolygonTriangulation, LShapeFromEveryCornerAndWinding)
{
    const Polygon l = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    for (bool reversed : {false, true})
        for (int start = 0; start < l.count(); ++start)
        {
            const Polygon p = l.rotated(start, reversed);
            const std::string what = "start " + std::to_string(start) + (reversed ? " reversed" : "");
            expectExactCover(p, what);
            EXPECT_NEAR(std::fabs(signedArea(p)), 3.0, 1e-9);
        }
}

TEST(PolygonTriangulation, RandomStarShapedPolygonsFromEveryCorner)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int round = 0; round < 60; ++round)
    {
        const int n = 4 + round % 13;
        // Jittered angles round the origin keep every gap below half a turn,
        // so the corners in this order make a simple, star-shaped polygon.
        std::vector<float> angles(n);
        for (int i = 0; i < n; ++i)
            angles[i] = (float(i) + 0.9f * unit(random)) / float(n) * 6.2831853f;
        std::vector<Vector3> corners;
        for (float a : angles)
        {
            const float r = 0.2f + unit(random);
            corners.push_back({r * std::cos(a), r * std::sin(a), 0});
        }
        const Polygon star(corners);
        for (bool reversed : {false, true})
            for (int start = 0; start < n; ++start)
                expectExactCover(star.rotated(start, reversed), "round " + std::to_string(round) + " start " +
                                                                    std::to_string(start) +
                                                                    (reversed ? " reversed" : ""));
    }
}

TEST(PolygonTriangulation, CombWithManyReflexCorners)
{
    std::vector<Vector3> corners;
    for (int t = 0; t < 20; ++t)
    {
        const float x = float(2 * t);
        corners.insert(corners.end(), {{x, 0, 0}, {x + 0.5f, 10, 0}, {x + 1, 0, 0}, {x + 1.5f, 0, 0}});
    }
    corners.insert(corners.end(), {{40, -1, 0}, {0, -1, 0}});
    const Polygon comb(corners);
    for (int start : {0, 1, 2, 3, 40, 81})
        for (bool reversed : {false, true})
            expectExactCover(comb.rotated(start, reversed), "start " + std::to_string(start));
}

TEST(PolygonTriangulation, SelfIntersectingPolygonIsStillFullyCut)
{
    // A five-pointed star drawn in one stroke crosses itself everywhere.
    std::vector<Vector3> corners;
    for (int i = 0; i < 5; ++i)
    {
        const float a = float(i) * 2 * 2.5132741f;
        corners.push_back({std::cos(a), std::sin(a), 0});
    }
    const Polygon star(corners);
    const std::vector<int> t = star.triangulate();
    ASSERT_EQ(t.size(), 9u);
    std::vector<bool> used(5);
    for (int i : t)
    {
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 5);
        used[i] = true;
    }
    EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool b) { return b; }));
}

TEST(PolygonTriangulation, NormalOfTheWholePolygon)
{
    struct Case
    {
        const char* name;
        Polygon polygon;
        Vector3 expected;
    } cases[] = {
        {"unit square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 2}},
        // The first three corners lie on a line: their cross product is zero.
        {"collinear start", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {0, 0, 8}},
        // The first corner is reflex: its turn points the wrong way.
        {"reflex start", {{1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}, {2, 1, 0}}, {0, 0, 6}},
        {"in the xz plane", {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {0, 2, 0}},
    };
    for (const Case& c : cases)
    {
        const Vector3 n = c.polygon.normal();
        EXPECT_NEAR(n.x, c.expected.x, 1e-6) << c.name;
        EXPECT_NEAR(n.y, c.expected.y, 1e-6) << c.name;
        EXPECT_NEAR(n.z, c.expected.z, 1e-6) << c.name;
    }
}

TEST(PolygonTriangulation, Zigzag)
{
    EXPECT_EQ(zigzagTriangulate(3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(zigzagTriangulate(4), (std::vector<int>{0, 1, 3, 1, 2, 3}));
    EXPECT_EQ(zigzagTriangulate(5), (std::vector<int>{0, 1, 4, 1, 3, 4, 1, 2, 3}));
    EXPECT_TRUE(zigzagTriangulate(2).empty());
    EXPECT_EQ(zigzagTriangulate(8).size(), 18u);
}

namespace
{
bool segmentsCross(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d)
{
    auto orient = [](const Vector3& p, const Vector3& q, const Vector3& r) {
        return (double(q.x) - p.x) * (double(r.y) - p.y) - (double(q.y) - p.y) * (double(r.x) - p.x);
    };
    return orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0;
}

// Random points joined in random order, then untangled: reversing the run
// between two crossing edges shortens the outline, so this ends with a
// simple polygon, in general neither convex nor star-shaped.
std::vector<Vector3> randomSimplePolygon(std::mt19937& random, int n)
{
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<Vector3> p(n);
    for (Vector3& v : p)
        v = {unit(random), unit(random), 0};
    for (bool crossed = true; crossed;)
    {
        crossed = false;
        for (int i = 0; i < n && !crossed; ++i)
            for (int j = i + 2; j < n && !crossed; ++j)
            {
                if (i == 0 && j == n - 1)
                    continue;
                if (segmentsCross(p[i], p[i + 1], p[j], p[(j + 1) % n]))
                {
                    std::reverse(p.begin() + i + 1, p.begin() + j + 1);
                    crossed = true;
                }
            }
    }
    return p;
}
}

TEST(PolygonTriangulation, RandomSimplePolygonsFromEveryCorner)
{
    std::mt19937 random(777);
    for (int round = 0; round < 400; ++round)
    {
        const int n = 4 + round % 21;
        const Polygon polygon(randomSimplePolygon(random, n));
        for (bool reversed : {false, true})
            for (int start = 0; start < n; ++start)
                expectExactCover(polygon.rotated(start, reversed), "round " + std::to_string(round) + " start " +
                                                                       std::to_string(start) +
                                                                       (reversed ? " reversed" : ""));
    }
}
