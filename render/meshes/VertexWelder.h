#pragma once

#include "render/meshes/PolyMesh.h"

#include <cstdint>
#include <vector>

// Welds the corners of one surface's triangles, given one at a time, into
// the vertices of its draw batch. A corner takes the first batch vertex made
// so far for the
// same point (`sharedVertex`) whose colour is equal and whose normal and
// texture coordinates of every set each differ by at most 0.000001;
// without one it becomes a new batch vertex. Candidates are found through a
// hash of the point, the colour and the normal and first coordinates cut
// into cells wider than the tolerance, so a corner looks at the few
// vertices of its own cell (and of a neighbour cell when it lies near the
// edge) instead of at every vertex of its point. Only what the rule compares
// is kept of each batch vertex, so the corners themselves need not outlive
// the call.
class VertexWelder
{
public:
    static constexpr float TOLERANCE = 0.000001f;

    // `expectedCorners` only sizes the tables.
    VertexWelder(int32_t texCoordSets, size_t expectedCorners);

    // The batch vertex of the corner: its index among the batch's vertices;
    // the index `size() - 1` after the call when the corner made a new one.
    uint32_t weld(const PolyMeshVertex& v);
    // The number of batch vertices made.
    size_t size() const { return m_made.size(); }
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
    // What the rule compares of a batch vertex; its coordinate sets follow
    // in `m_coordinates`, 3 × sets floats each.
    struct Made
    {
        int32_t sharedVertex;
        uint32_t color;
        Vector3 normal;
    };
    struct Slot
    {
        uint32_t check;  // the hash's high word
        uint32_t slot;   // its low word, which places it in the table
        int32_t head;    // −1 when empty
    };

    int dimensions(const PolyMeshVertex& v, Cell cells[MAX_DIMENSIONS]) const;
    uint64_t hashOf(const PolyMeshVertex& v, const int64_t* cells, int count) const;
    bool matchesMade(size_t made, const PolyMeshVertex& v) const;
    Slot* find(uint64_t hash);
    void grow();

    int32_t m_sets;
    std::vector<Made> m_made;
    std::vector<float> m_coordinates;
    // Next batch vertex of the same hash, −1 at the end.
    std::vector<int32_t> m_next;
    std::vector<Slot> m_table;
    size_t m_used = 0;
};
