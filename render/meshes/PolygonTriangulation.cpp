#include "render/meshes/PolygonTriangulation.h"

#include "render/meshes/PolyMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <list>

namespace
{
using Ring = std::list<int>;
using Node = Ring::iterator;

// Ear clipping over a circular list of corner numbers, with the list of
// corners currently reflex in the plane of the polygon.
class EarClipper
{
public:
    EarClipper(const Vector3* points, const uint32_t* indices, int count)
        : m_points(points), m_indices(indices), m_count(count)
    {
        for (int i = 0; i < count; ++i)
            m_ring.push_back(i);
        chooseProjection(polygonNormal(points, indices, count));
        for (Node n = m_ring.begin(); n != m_ring.end(); ++n)
            if (!isConvexVertex(n))
                m_reflex.push_back(*n);
    }

    std::vector<int> run()
    {
        walk();
        // One pass can leave corners whose ear only appeared after it went
        // by; further passes take them, and a polygon without ears (one that
        // crosses itself) is cut at any corner so nothing stays uncovered.
        while (m_ring.size() > 3)
        {
            const size_t before = m_ring.size();
            walk();
            if (m_ring.size() == before)
                clipAnyCorner();
        }
        Node last = std::prev(m_ring.end());
        append(ringPrev(last), last, m_ring.begin());
        m_triangles.resize(std::min<size_t>(m_triangles.size(), 3 * size_t(m_count - 2)));
        return std::move(m_triangles);
    }

private:
    const Vector3& position(int corner) const { return m_points[m_indices[corner]]; }

    Node ringNext(Node n) { return ++n == m_ring.end() ? m_ring.begin() : n; }
    Node ringPrev(Node n) { return n == m_ring.begin() ? std::prev(m_ring.end()) : --n; }

    // Projection onto the plane across the normal's largest component (ties
    // go to X, then Y), with the sign that makes the polygon's turn positive.
    void chooseProjection(const Vector3& r)
    {
        const float ax = std::fabs(r.x), ay = std::fabs(r.y), az = std::fabs(r.z);
        m_axis = ax >= ay && ax >= az ? 0 : ay >= az ? 1 : 2;
        m_sigma = component(r, m_axis) > 0 ? 1.0f : -1.0f;
    }

    static float component(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

    // A straight corner counts as convex.
    bool isConvexVertex(Node n)
    {
        const Vector3& p = position(*ringPrev(n));
        const Vector3& v = position(*n);
        const Vector3& s = position(*ringNext(n));
        return component((v - p).cross(s - p), m_axis) * m_sigma >= 0;
    }

    bool containsIndex(int corner) const { return std::find(m_reflex.begin(), m_reflex.end(), corner) != m_reflex.end(); }
    void removeIndex(int corner) { m_reflex.erase(std::remove(m_reflex.begin(), m_reflex.end(), corner), m_reflex.end()); }

    // Inside or on the triangle when no signed weight is negative; a weight
    // that is not a number (a degenerate triangle) counts as outside.
    static bool insideTriangle(const Vector3& q0, const Vector3& q1, const Vector3& q2, const Vector3& x)
    {
        const Vector3 t = (q1 - q0).cross(q2 - q0);
        const float area = t.lengthOf();
        const Vector3 c[3] = {(q1 - x).cross(q2 - x), (q2 - x).cross(q0 - x), (q0 - x).cross(q1 - x)};
        for (const Vector3& ci : c)
        {
            const double w = double((ci.dot(t) < 0 ? -1.0f : 1.0f) * ci.lengthOf() / area);
            if (!(w >= 0))
                return false;
        }
        return true;
    }

    bool anyReflexInTriangle(Node prev, Node m, Node next)
    {
        for (int r : m_reflex)
        {
            if (r == *prev || r == *m || r == *next)
                continue;
            if (insideTriangle(position(*prev), position(*m), position(*next), position(r)))
                return true;
        }
        return false;
    }

    bool isEar(Node m)
    {
        if (m_reflex.empty())
            return true;
        return isConvexVertex(m) && !anyReflexInTriangle(ringPrev(m), m, ringNext(m));
    }

    void append(Node a, Node b, Node c)
    {
        m_triangles.insert(m_triangles.end(), {*a, *b, *c});
    }

    void reclassify(Node n)
    {
        if (containsIndex(*n) && isConvexVertex(n))
            removeIndex(*n);
    }

    // Cuts corner m off and returns its successor.
    Node clip(Node m)
    {
        Node prev = ringPrev(m), next = ringNext(m);
        append(prev, m, next);
        removeIndex(*m);
        m_ring.erase(m);
        reclassify(next);
        reclassify(prev);
        return next;
    }

    // One walk from the third corner round to the first; the first and the
    // last corner stay for the closing triangle.
    void walk()
    {
        Node c = std::next(m_ring.begin(), 2);
        while (c != m_ring.begin())
        {
            Node m = ringPrev(c);
            if (m_ring.size() > 3 && isEar(m))
            {
                clip(m);
                if (ringPrev(c) == m_ring.begin())
                    c = ringNext(c);
            }
            else
                c = ringNext(c);
        }
    }

    // No ear left: cut the first convex inner corner, or the second corner.
    void clipAnyCorner()
    {
        Node last = std::prev(m_ring.end());
        Node chosen = std::next(m_ring.begin());
        for (Node n = chosen; n != last; ++n)
            if (isConvexVertex(n))
            {
                chosen = n;
                break;
            }
        clip(chosen);
    }

    const Vector3* m_points;
    const uint32_t* m_indices;
    int m_count;
    Ring m_ring;
    std::vector<int> m_reflex;
    std::vector<int> m_triangles;
    int m_axis = 2;
    float m_sigma = 1;
};
}

std::vector<int> triangulatePolygon(const Vector3* points, const uint32_t* indices, int count)
{
    if (count < 3)
        return {};
    if (count == 3)
        return {0, 1, 2};
    return EarClipper(points, indices, count).run();
}

Vector3 polygonNormal(const Vector3* points, const uint32_t* indices, int count)
{
    Vector3 n{0, 0, 0};
    for (int i = 0; i < count; ++i)
    {
        const Vector3& a = points[indices[i]];
        const Vector3& b = points[indices[(i + 1) % count]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

std::vector<int> zigzagTriangulate(int count)
{
    std::vector<int> result;
    int i = 0, j = count - 1, k = count - 2;
    if (k <= 0)
        return result;
    do
    {
        result.insert(result.end(), {i, i + 1, j});
        if (i < k - 1)
            result.insert(result.end(), {i + 1, j - 1, j});
        ++i;
        --j;
        --k;
    } while (i < k);
    return result;
}

namespace
{
// The mesh's points when every corner of the polygon names one of them.
const Vector3* checkedPoints(const MeshPolygon& polygon)
{
    if (!polygon.mesh || polygon.indices.size() > size_t(INT32_MAX))
        return nullptr;
    const size_t count = polygon.mesh->pointArray.size();
    for (uint32_t index : polygon.indices)
        if (index >= count)
            return nullptr;
    return polygon.mesh->pointArray.data();
}
}

std::vector<int> triangulatePolygon(const MeshPolygon& polygon)
{
    const Vector3* points = checkedPoints(polygon);
    if (!points)
        return {};
    return triangulatePolygon(points, polygon.indices.data(), int(polygon.indices.size()));
}

Vector3 polygonNormal(const MeshPolygon& polygon)
{
    const Vector3* points = checkedPoints(polygon);
    if (!points)
        return {0, 0, 0};
    return polygonNormal(points, polygon.indices.data(), int(polygon.indices.size()));
}
