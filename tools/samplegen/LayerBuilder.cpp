/*
 * Grows one layer from corner positions. A face is checked, turned to the wanted side, resolved to
 * shared points and appended as a polygon; a box is six such faces. Indices returned here are
 * positions in the layer's vectors, so points and polygons must only be appended while a builder
 * is in use, or the indices and the point lookup go stale.
 */
#include "LayerBuilder.h"

#include <algorithm>
#include <stdexcept>

uint32_t LayerBuilder::point(const Vec3& p)
{
    // Coordinates match only when they compare equal, so a difference in the last bit gives a
    // second point, while 0 and -0 share one. Neighbouring faces should compute a common corner
    // the same way.
    const auto key = std::make_tuple(p.x, p.y, p.z);
    const auto found = known.find(key);
    if (found != known.end())
        return found->second;
    const uint32_t index = static_cast<uint32_t>(layer.points.size());
    layer.points.push_back(p);
    known.emplace(key, index);
    return index;
}

Vec3 LayerBuilder::normalOf(const std::vector<Vec3>& corners)
{
    // Newell's sum: the area normal of any simple polygon; for a convex one
    // it points as the cross product of the first two edges does.
    Vec3 n;
    // The sum has twice the polygon's area as its length. The unit square (0,0,0), (1,0,0),
    // (1,1,0), (0,1,0) gets its only non-zero term from the third edge, (1 - 0) * (1 + 1), giving
    // (0,0,2).
    for (size_t i = 0; i < corners.size(); ++i)
    {
        const Vec3& a = corners[i];
        const Vec3& b = corners[(i + 1) % corners.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

uint32_t LayerBuilder::face(std::vector<Vec3> corners, const Vec3& outward, uint16_t surface)
{
    const Vec3 n = normalOf(corners);
    // Catches fewer than three corners and corners on one line, before the layer is touched. The
    // test is for exactly zero, so a very thin sliver still passes.
    if (n.length() == 0)
        throw std::logic_error("degenerate polygon");
    // Reversing keeps the outline but flips the normal; an outward direction at right angles to
    // the normal leaves the order alone.
    if (n.dot(outward) < 0)
        std::reverse(corners.begin(), corners.end());
    std::vector<uint32_t> points;
    for (const Vec3& c : corners)
        points.push_back(point(c));
    return polygon(std::move(points), surface);
}

uint32_t LayerBuilder::polygon(std::vector<uint32_t> points, uint16_t surface)
{
    layer.polygons.push_back({std::move(points), surface});
    return static_cast<uint32_t>(layer.polygons.size() - 1);
}

void LayerBuilder::box(const Vec3& a, const Vec3& b, uint16_t surface, bool inward)
{
    // Only the direction hints change sign for an inward box; face then reverses the corners. The
    // hints assume a is below b on each axis, and equal coordinates make face throw.
    const float s = inward ? -1.f : 1.f;
    face({{a.x, a.y, a.z}, {a.x, b.y, a.z}, {b.x, b.y, a.z}, {b.x, a.y, a.z}}, {0, 0, -s}, surface);
    face({{a.x, a.y, b.z}, {a.x, b.y, b.z}, {b.x, b.y, b.z}, {b.x, a.y, b.z}}, {0, 0, s}, surface);
    face({{a.x, a.y, a.z}, {a.x, a.y, b.z}, {a.x, b.y, b.z}, {a.x, b.y, a.z}}, {-s, 0, 0}, surface);
    face({{b.x, a.y, a.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {b.x, b.y, a.z}}, {s, 0, 0}, surface);
    face({{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, a.y, b.z}, {a.x, a.y, b.z}}, {0, -s, 0}, surface);
    face({{a.x, b.y, a.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}}, {0, s, 0}, surface);
}

void LayerBuilder::mapValue(const char* type, const std::string& name, uint32_t point, std::vector<float> values)
{
    auto map = std::find_if(layer.maps.begin(), layer.maps.end(),
                            [&](const Lwo2VertexMap& m) { return m.type == type && m.name == name; });
    if (map == layer.maps.end())
    {
        // The first value fixes the map's dimension, and later values must have the same count.
        layer.maps.push_back({type, name, static_cast<int>(values.size()), {}, {}});
        // Appending may move the vector's storage, so the iterator is taken afresh.
        map = layer.maps.end() - 1;
    }
    if (static_cast<int>(values.size()) != map->dimension)
        throw std::logic_error("vertex map value of the wrong dimension");
    // Values are appended without a search, so setting the same point twice leaves two entries in
    // the map.
    map->points.push_back(point);
    map->values.insert(map->values.end(), values.begin(), values.end());
}
