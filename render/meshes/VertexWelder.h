#pragma once

#include "render/meshes/PolyMesh.h"

#include <cstdint>
#include <span>
#include <vector>

// Welds the corners of one surface's triangles into the vertices of its
// draw batch. A corner takes the first batch vertex made so far for the
// same point (`sharedVertex`) whose colour is equal and whose normal and
// texture coordinates of every set each differ by at most 0.000001;
// without one it becomes a new batch vertex. Candidates are found through a
// hash of the point, the colour and the normal and first coordinates cut
// into cells wider than the tolerance, so a corner looks at the few
// vertices of its own cell (and of a neighbour cell when it lies near the
// edge) instead of at every vertex of its point.
class VertexWelder
{
public:
    static constexpr float TOLERANCE = 0.000001f;

    VertexWelder(std::span<const PolyMeshVertex> corners, int32_t texCoordSets, size_t expectedVertices);

    // The batch vertex of corner `o`: its index among the batch's vertices.
    uint32_t weld(uint32_t o);
    // The corner each batch vertex was made from, in order.
    const std::vector<uint32_t>& made() const { return m_made; }
    // Whether two corners weld, by the rule above.
    bool matches(const PolyMeshVertex& a, const PolyMeshVertex& b) const;

private:
    static constexpr int MAX_DIMENSIONS = 5;
    struct Cell
    {
        int64_t cell;
        int64_t neighbour;
        bool hasNeighbour;
    };
    struct Slot
    {
        uint32_t check;  // the hash's high word
        uint32_t slot;   // its low word, which places it in the table
        int32_t head;    // −1 when empty
    };

    int dimensions(const PolyMeshVertex& v, Cell cells[MAX_DIMENSIONS]) const;
    uint64_t hashOf(const PolyMeshVertex& v, const int64_t* cells, int count) const;
    Slot* find(uint64_t hash);
    void grow();

    std::span<const PolyMeshVertex> m_corners;
    int32_t m_sets;
    std::vector<uint32_t> m_made;
    // Next batch vertex of the same hash, −1 at the end.
    std::vector<int32_t> m_next;
    std::vector<Slot> m_table;
    size_t m_used = 0;
};
