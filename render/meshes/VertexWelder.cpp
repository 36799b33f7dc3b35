#include "render/meshes/VertexWelder.h"

#include "foundation/HugePages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Cells of 2^-14, far wider than the tolerance, so a match lies in the
// same cell or in the neighbour towards which the value lies within
// `NEAR_EDGE` of its cell's edge (rounding allowed for). The cells are
// centred on multiples of their width, so that the most common values (0,
// ±1, halves) lie far from any edge.
constexpr double CELLS_PER_UNIT = 16384.0;
constexpr double NEAR_EDGE = 1.5e-6 * CELLS_PER_UNIT;
constexpr double CELL_LIMIT = 4.0e18;

uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}

bool within(float a, float b)
{
    return std::fabs(a - b) <= VertexWelder::TOLERANCE;
}
}

VertexWelder::VertexWelder(int32_t texCoordSets, size_t expectedCorners)
    : m_sets(std::clamp(texCoordSets, 0, PolyMeshVertex::MAX_TEXTURE_SETS))
{
    // A closed surface of quads or triangles has about a quarter to a sixth
    // as many vertices as corners: the table grows when there are more.
    const size_t expected = expectedCorners / 4 + 16;
    reserveHugePages(m_made, expected);
    reserveHugePages(m_coordinates, expected * 3 * size_t(m_sets));
    reserveHugePages(m_next, expected);
    reserveHugePages(m_table, std::bit_ceil(expected));
    m_table.assign(std::bit_ceil(expected), Slot{0, 0, -1});
}

bool VertexWelder::matches(const PolyMeshVertex& a, const PolyMeshVertex& b) const
{
    if (a.sharedVertex != b.sharedVertex || a.color != b.color)
        return false;
    if (!within(a.normal.x, b.normal.x) || !within(a.normal.y, b.normal.y) || !within(a.normal.z, b.normal.z))
        return false;
    for (int32_t i = 0; i < m_sets; ++i)
        if (!within(a.uvw[i].x, b.uvw[i].x) || !within(a.uvw[i].y, b.uvw[i].y) || !within(a.uvw[i].z, b.uvw[i].z))
            return false;
    return true;
}

bool VertexWelder::matchesMade(size_t made, const PolyMeshVertex& v) const
{
    const Made& a = m_made[made];
    if (a.sharedVertex != v.sharedVertex || a.color != v.color)
        return false;
    if (!within(a.normal.x, v.normal.x) || !within(a.normal.y, v.normal.y) || !within(a.normal.z, v.normal.z))
        return false;
    const float* uvw = m_coordinates.data() + made * 3 * size_t(m_sets);
    for (int32_t i = 0; i < m_sets; ++i, uvw += 3)
        if (!within(uvw[0], v.uvw[i].x) || !within(uvw[1], v.uvw[i].y) || !within(uvw[2], v.uvw[i].z))
            return false;
    return true;
}

int VertexWelder::dimensions(const PolyMeshVertex& v, Cell cells[MAX_DIMENSIONS]) const
{
    const float values[MAX_DIMENSIONS] = {v.normal.x, v.normal.y, v.normal.z, v.uvw[0].x, v.uvw[0].y};
    const int count = m_sets > 0 ? 5 : 3;
    for (int d = 0; d < count; ++d)
    {
        const double q = double(values[d]) * CELLS_PER_UNIT + 0.5;
        Cell& c = cells[d];
        c.hasNeighbour = false;
        c.neighbour = 0;
        // A value that is not a number matches nothing; a huge one matches
        // only itself.
        if (std::isnan(q))
            c.cell = INT64_MIN;
        else if (std::fabs(q) > CELL_LIMIT)
            c.cell = q > 0 ? INT64_MAX : INT64_MIN + 1;
        else
        {
            const double f = std::floor(q);
            c.cell = int64_t(f);
            if (q - f < NEAR_EDGE)
                c.neighbour = c.cell - 1, c.hasNeighbour = true;
            else if (f + 1.0 - q <= NEAR_EDGE)
                c.neighbour = c.cell + 1, c.hasNeighbour = true;
        }
    }
    return count;
}

uint64_t VertexWelder::hashOf(const PolyMeshVertex& v, const int64_t* cells, int count) const
{
    uint64_t h = mix(uint64_t(uint32_t(v.sharedVertex)), v.color);
    for (int d = 0; d < count; ++d)
        h = mix(h, uint64_t(cells[d]));
    return h;
}

VertexWelder::Slot* VertexWelder::find(uint64_t hash)
{
    // Different hashes with the same check word share a chain; the full
    // comparison of the candidates tells them apart.
    const uint32_t check = uint32_t(hash >> 32);
    const size_t mask = m_table.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask)
        if (m_table[i].head < 0 || m_table[i].check == check)
            return &m_table[i];
}

void VertexWelder::grow()
{
    std::vector<Slot> old(m_table.size() * 2, Slot{0, 0, -1});
    old.swap(m_table);
    for (const Slot& s : old)
        if (s.head >= 0)
            *find(uint64_t(s.check) << 32 | s.slot) = s;
}

uint32_t VertexWelder::weld(const PolyMeshVertex& v)
{
    Cell cells[MAX_DIMENSIONS];
    const int count = dimensions(v, cells);
    int64_t probe[MAX_DIMENSIONS] = {};
    int edge[MAX_DIMENSIONS] = {};
    int edges = 0;
    for (int d = 0; d < count; ++d)
    {
        probe[d] = cells[d].cell;
        if (cells[d].hasNeighbour)
            edge[edges++] = d;
    }
    const uint64_t ownHash = hashOf(v, probe, count);
    int32_t best = -1;
    // The own cells, then every combination with the neighbours of the
    // values that lie near an edge (usually none).
    for (uint32_t combination = 0; combination < (1u << edges); ++combination)
    {
        for (int k = 0; k < edges; ++k)
        {
            const Cell& c = cells[edge[k]];
            probe[edge[k]] = combination >> k & 1 ? c.neighbour : c.cell;
        }
        const uint64_t hash = combination == 0 ? ownHash : hashOf(v, probe, count);
        for (int32_t b = find(hash)->head; b >= 0; b = m_next[size_t(b)])
            if ((best < 0 || b < best) && matchesMade(size_t(b), v))
                best = b;
    }
    if (best >= 0)
        return uint32_t(best);

    const int32_t made = int32_t(m_made.size());
    m_made.push_back({v.sharedVertex, v.color, v.normal});
    for (int32_t i = 0; i < m_sets; ++i)
        m_coordinates.insert(m_coordinates.end(), {v.uvw[i].x, v.uvw[i].y, v.uvw[i].z});
    Slot* slot = find(ownHash);
    if (slot->head < 0)
    {
        if ((m_used + 1) * 2 > m_table.size())
        {
            grow();
            slot = find(ownHash);
        }
        ++m_used;
        slot->check = uint32_t(ownHash >> 32);
        slot->slot = uint32_t(ownHash);
    }
    m_next.push_back(slot->head);
    slot->head = made;
    return uint32_t(made);
}
