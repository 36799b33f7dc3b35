#include "render/meshes/NormalSmoother.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
// Up to this many corners are compared pair by pair.
constexpr size_t PAIRWISE_LIMIT = 24;
constexpr uint32_t LEAF_SIZE = 8;
// Far beyond the rounding of a float dot product of unit vectors: a subtree
// is taken or left whole only when every normal in it is on one side of
// the threshold by more than this; closer ones are compared one by one.
constexpr double MARGIN = 1e-5;

bool isNaN(const Vector3& v)
{
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
}

// The order of normals by their bits, so that equal normals are neighbours.
bool bitsLess(const Vector3& a, const Vector3& b)
{
    const uint32_t ax = std::bit_cast<uint32_t>(a.x), bx = std::bit_cast<uint32_t>(b.x);
    if (ax != bx)
        return ax < bx;
    const uint32_t ay = std::bit_cast<uint32_t>(a.y), by = std::bit_cast<uint32_t>(b.y);
    if (ay != by)
        return ay < by;
    return std::bit_cast<uint32_t>(a.z) < std::bit_cast<uint32_t>(b.z);
}

bool bitsEqual(const Vector3& a, const Vector3& b)
{
    return !bitsLess(a, b) && !bitsLess(b, a);
}

float component(const Vector3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
}

void NormalSmoother::smooth(std::span<const Corner> corners, std::span<Vector3> normals)
{
    if (corners.size() <= PAIRWISE_LIMIT)
        pairwise(corners, normals);
    else
        byGroups(corners, normals);
}

void NormalSmoother::pairwise(std::span<const Corner> corners, std::span<Vector3> normals) const
{
    for (size_t i = 0; i < corners.size(); ++i)
        normals[i] = corners[i].faceNormal;
    for (size_t a = 0; a < corners.size(); ++a)
        for (size_t b = a + 1; b < corners.size(); ++b)
        {
            const float d = corners[a].faceNormal.dot(corners[b].faceNormal);
            if (d >= corners[a].cosine)
                normals[a] += corners[b].faceNormal;
            if (d >= corners[b].cosine)
                normals[b] += corners[a].faceNormal;
        }
}

void NormalSmoother::byGroups(std::span<const Corner> corners, std::span<Vector3> normals)
{
    // Equal normals become one group with a count; normals that are not a
    // number reach no threshold and stay out of the tree.
    m_order.clear();
    for (uint32_t i = 0; i < corners.size(); ++i)
        if (!isNaN(corners[i].faceNormal))
            m_order.push_back(i);
    std::sort(m_order.begin(), m_order.end(),
              [&](uint32_t a, uint32_t b) { return bitsLess(corners[a].faceNormal, corners[b].faceNormal); });
    m_groups.clear();
    for (uint32_t i : m_order)
    {
        if (m_groups.empty() || !bitsEqual(m_groups.back().normal, corners[i].faceNormal))
            m_groups.push_back({corners[i].faceNormal, 0.0f});
        m_groups.back().count += 1.0f;
    }
    m_nodes.clear();
    const int32_t root = m_groups.empty() ? -1 : buildTree(0, uint32_t(m_groups.size()));

    // Corners with the same normal and threshold get the same sum.
    const Corner* previous = nullptr;
    Vector3 previousSum{0.0f, 0.0f, 0.0f};
    m_order.clear();
    for (uint32_t i = 0; i < corners.size(); ++i)
        m_order.push_back(i);
    std::sort(m_order.begin(), m_order.end(), [&](uint32_t a, uint32_t b) {
        if (bitsLess(corners[a].faceNormal, corners[b].faceNormal))
            return true;
        if (bitsLess(corners[b].faceNormal, corners[a].faceNormal))
            return false;
        return std::bit_cast<uint32_t>(corners[a].cosine) < std::bit_cast<uint32_t>(corners[b].cosine);
    });
    for (uint32_t i : m_order)
    {
        const Corner& c = corners[i];
        if (!previous || !bitsEqual(previous->faceNormal, c.faceNormal) ||
            std::bit_cast<uint32_t>(previous->cosine) != std::bit_cast<uint32_t>(c.cosine))
        {
            double sum[3] = {0.0, 0.0, 0.0};
            // A normal or threshold that is not a number reaches nothing.
            if (root >= 0 && !isNaN(c.faceNormal) && !std::isnan(c.cosine))
                capSum(root, c.faceNormal, c.cosine, sum);
            previousSum = {float(sum[0]), float(sum[1]), float(sum[2])};
            previous = &c;
        }
        // The corner's own face normal counts once, whether or not it
        // reaches its own threshold.
        normals[i] = previousSum;
        if (!(c.faceNormal.dot(c.faceNormal) >= c.cosine))
            normals[i] += c.faceNormal;
    }
}

int32_t NormalSmoother::buildTree(uint32_t first, uint32_t last)
{
    const int32_t index = int32_t(m_nodes.size());
    m_nodes.push_back({});
    TreeNode node{};
    node.first = first;
    node.last = last;
    node.lo = node.hi = m_groups[first].normal;
    for (uint32_t g = first; g < last; ++g)
    {
        const Vector3& n = m_groups[g].normal;
        node.lo = {std::min(node.lo.x, n.x), std::min(node.lo.y, n.y), std::min(node.lo.z, n.z)};
        node.hi = {std::max(node.hi.x, n.x), std::max(node.hi.y, n.y), std::max(node.hi.z, n.z)};
        node.sum[0] += double(m_groups[g].count) * n.x;
        node.sum[1] += double(m_groups[g].count) * n.y;
        node.sum[2] += double(m_groups[g].count) * n.z;
    }
    node.left = node.right = -1;
    if (last - first > LEAF_SIZE)
    {
        const Vector3 extent = node.hi - node.lo;
        const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
        const uint32_t middle = first + (last - first) / 2;
        std::nth_element(m_groups.begin() + first, m_groups.begin() + middle, m_groups.begin() + last,
                         [axis](const Group& a, const Group& b) {
                             return component(a.normal, axis) < component(b.normal, axis);
                         });
        node.left = buildTree(first, middle);
        node.right = buildTree(middle, last);
    }
    m_nodes[size_t(index)] = node;
    return index;
}

void NormalSmoother::capSum(int32_t index, const Vector3& q, float cosine, double sum[3]) const
{
    const TreeNode& node = m_nodes[size_t(index)];
    // The range of q · n over the node's box.
    double low = 0.0, high = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        const double a = double(component(q, k)) * component(node.lo, k);
        const double b = double(component(q, k)) * component(node.hi, k);
        low += std::min(a, b);
        high += std::max(a, b);
    }
    if (low >= double(cosine) + MARGIN)
    {
        for (int k = 0; k < 3; ++k)
            sum[k] += node.sum[k];
        return;
    }
    if (high < double(cosine) - MARGIN)
        return;
    if (node.left < 0)
    {
        for (uint32_t g = node.first; g < node.last; ++g)
        {
            const Group& group = m_groups[g];
            if (q.dot(group.normal) >= cosine)
            {
                sum[0] += double(group.count) * group.normal.x;
                sum[1] += double(group.count) * group.normal.y;
                sum[2] += double(group.count) * group.normal.z;
            }
        }
        return;
    }
    capSum(node.left, q, cosine, sum);
    capSum(node.right, q, cosine, sum);
}
