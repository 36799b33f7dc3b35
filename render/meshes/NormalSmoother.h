#pragma once

#include "foundation/Vector.h"

#include <cstdint>
#include <span>
#include <vector>

// Smooths the normals of the polygon corners that share one point. A
// corner's normal becomes its own face normal plus the face normal of every
// other corner at the point whose cosine with its own reaches the
// threshold of its own surface. A point with few corners compares them
// pair by pair; one that many polygons meet at (the tip of a cone) sums
// whole groups of similar normals at once from a tree over the distinct
// normals, so the work does not grow with the square of the corners.
class NormalSmoother
{
public:
    struct Corner
    {
        Vector3 faceNormal;  // unit or zero
        float cosine;        // the smoothing threshold of the corner's surface
    };

    // One summed (not normalised) normal per corner, in the same order.
    void smooth(std::span<const Corner> corners, std::span<Vector3> normals);

private:
    struct Group
    {
        Vector3 normal;
        float count;
    };
    struct TreeNode
    {
        Vector3 lo, hi;
        double sum[3];
        uint32_t first, last;  // groups [first, last)
        int32_t left, right;   // children, −1 for a leaf
    };

    void pairwise(std::span<const Corner> corners, std::span<Vector3> normals) const;
    void byGroups(std::span<const Corner> corners, std::span<Vector3> normals);
    int32_t buildTree(uint32_t first, uint32_t last);
    void capSum(int32_t node, const Vector3& q, float cosine, double sum[3]) const;

    std::vector<uint32_t> m_order;
    std::vector<Group> m_groups;
    std::vector<uint32_t> m_groupOf;
    std::vector<TreeNode> m_nodes;
};
