#include "render/meshes/SubdivisionTriangle.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace
{
constexpr uint8_t DEEPEST_LEVEL = 255;

bool validEdge(int i)
{
    return i >= 0 && i < 3;
}

int next(int i)
{
    return (i + 1) % 3;
}

int afterNext(int i)
{
    return (i + 2) % 3;
}
}

namespace
{
// Blocks of one size for the children of splits, carved from large
// chunks and reused: a tree of a million nodes is made and freed in a
// fraction of the time that separate allocations take (the general
// allocator slows down badly on so many small blocks). The chunks go back
// when the last block is freed. Trees are built on one thread, as all
// drawing is.
class BlockPool
{
public:
    explicit BlockPool(size_t blockSize) : m_blockSize(std::max(blockSize, sizeof(FreeBlock))) {}

    void* allocate()
    {
        ++m_live;
        if (FreeBlock* block = m_free)
        {
            m_free = block->next;
            return block;
        }
        // Fresh blocks are taken in address order, so a new tree's nodes lie
        // one after the other.
        if (m_next == m_end)
        {
            m_chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(m_blockSize * BLOCKS_PER_CHUNK));
            m_next = m_chunks.back().get();
            m_end = m_next + m_blockSize * BLOCKS_PER_CHUNK;
        }
        void* block = m_next;
        m_next += m_blockSize;
        return block;
    }
    void release(void* p)
    {
        FreeBlock* block = static_cast<FreeBlock*>(p);
        block->next = m_free;
        m_free = block;
        if (--m_live == 0)
        {
            m_chunks.clear();
            m_free = nullptr;
            m_next = m_end = nullptr;
        }
    }

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };
    static constexpr size_t BLOCKS_PER_CHUNK = 4096;

    size_t m_blockSize;
    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
    FreeBlock* m_free = nullptr;
    std::byte* m_next = nullptr;
    std::byte* m_end = nullptr;
    size_t m_live = 0;
};
}

struct SubdivisionTriangle::Children
{
    SubdivisionTriangle middle;
    SubdivisionTriangle corners[3];

    static void* operator new(size_t size)
    {
        if (size != sizeof(Children))
            return ::operator new(size);
        return pool().allocate();
    }
    static void operator delete(void* p, size_t size)
    {
        if (size != sizeof(Children))
            ::operator delete(p);
        else if (p)
            pool().release(p);
    }

private:
    // Never destroyed: a tree held by a static object may be freed during
    // program exit.
    static BlockPool& pool()
    {
        static auto* blocks = new BlockPool(sizeof(Children));
        return *blocks;
    }
};

SubdivisionTriangle::SubdivisionTriangle(int32_t p, int32_t q, int32_t r, uint8_t levelP, uint8_t levelQ,
                                         uint8_t levelR, uint8_t level)
    : vertices{p, q, r}, vertexLevels{levelP, levelQ, levelR}, level(level)
{
}

SubdivisionTriangle::~SubdivisionTriangle()
{
    deleteChildren();
    for (int i = 0; i < 3; ++i)
        unlinkEdge(i);
}

SubdivisionTriangle* SubdivisionTriangle::cornerChild(int i) const
{
    return middle && validEdge(i) ? middle->neighbours[i] : nullptr;
}

SubdivisionTriangle* SubdivisionTriangle::neighbourCornerChild(int i, int j) const
{
    return validEdge(i) && neighbours[i] ? neighbours[i]->cornerChild(j) : nullptr;
}

int32_t SubdivisionTriangle::edgeMidpoint(int i) const
{
    if (!validEdge(i))
        return -1;
    const SubdivisionTriangle* n = neighbours[i];
    const int e = neighbourEdges[i];
    if (!n || !n->middle || !validEdge(e))
        return -1;
    return n->middle->vertices[e];
}

void SubdivisionTriangle::linkEdge(int edge, SubdivisionTriangle* other, int otherEdge)
{
    neighbours[edge] = other;
    neighbourEdges[edge] = int8_t(otherEdge);
    if (validEdge(otherEdge))
    {
        other->neighbours[otherEdge] = this;
        other->neighbourEdges[otherEdge] = int8_t(edge);
    }
}

void SubdivisionTriangle::unlinkEdge(int i)
{
    SubdivisionTriangle* n = neighbours[i];
    neighbours[i] = nullptr;
    neighbourEdges[i] = -1;
    if (!n)
        return;
    // Every edge of the neighbour is looked at, not only the recorded one:
    // links set one way round may name another edge.
    for (int k = 0; k < 3; ++k)
        if (n->neighbours[k] == this)
        {
            n->neighbours[k] = nullptr;
            n->neighbourEdges[k] = -1;
        }
}

void SubdivisionTriangle::linkNeighbours(SubdivisionTriangle* n0, int e0, SubdivisionTriangle* n1, int e1,
                                         SubdivisionTriangle* n2, int e2)
{
    SubdivisionTriangle* const n[3] = {n0, n1, n2};
    const int e[3] = {e0, e1, e2};
    for (int i = 0; i < 3; ++i)
        if (n[i])
            linkEdge(i, n[i], e[i]);
}

void SubdivisionTriangle::setNeighbours(SubdivisionTriangle* n0, int e0, SubdivisionTriangle* n1, int e1,
                                        SubdivisionTriangle* n2, int e2)
{
    SubdivisionTriangle* const n[3] = {n0, n1, n2};
    const int e[3] = {e0, e1, e2};
    for (int i = 0; i < 3; ++i)
        if (n[i])
        {
            neighbours[i] = n[i];
            neighbourEdges[i] = int8_t(e[i]);
        }
}

void SubdivisionTriangle::deleteChildren()
{
    if (!middle)
        return;
    static_assert(std::is_standard_layout_v<Children> && offsetof(Children, middle) == 0,
                  "the middle child's address is its block's");
    // The corners first (members go in reverse order), each with its subtree
    // and its links.
    Children* children = reinterpret_cast<Children*>(middle);
    middle = nullptr;
    delete children;
}

bool SubdivisionTriangle::subdivide(const VertexMaker& makeVertex)
{
    if (middle || level == DEEPEST_LEVEL)
        return false;
    const uint8_t childLevel = uint8_t(level + 1);
    int32_t m[3];
    for (int i = 0; i < 3; ++i)
    {
        m[i] = edgeMidpoint(i);
        if (m[i] < 0 && makeVertex)
            m[i] = makeVertex(vertices[next(i)], vertices[afterNext(i)], childLevel);
    }
    const int32_t p = vertices[0], q = vertices[1], r = vertices[2];
    const uint8_t l = childLevel;
    // Made before anything is linked, so that a failed allocation leaves the
    // node as it was.
    auto children = std::unique_ptr<Children>(new Children{
        {m[0], m[1], m[2], l, l, l, l},
        {{p, m[2], m[1], vertexLevels[0], l, l, l},
         {m[2], q, m[0], l, vertexLevels[1], l, l},
         {m[1], m[0], r, l, l, vertexLevels[2], l}},
    });
    SubdivisionTriangle* const newMiddle = &children->middle;
    SubdivisionTriangle* const corner = children->corners;
    for (int i = 0; i < 3; ++i)
        corner[i].linkEdge(i, newMiddle, i);

    // Each half of an outer edge goes to the neighbour's child that shares
    // its end vertex: across a neighbour wound the other way (the usual
    // case) the edge's first end is the neighbour's edge's second end, and
    // across one wound the same way it is its first end.
    for (int j = 0; j < 3; ++j)
    {
        SubdivisionTriangle* n = neighbours[j];
        const int e = neighbourEdges[j];
        if (!n || !n->middle || !validEdge(e))
            continue;
        const int32_t a1 = vertices[next(j)], a2 = vertices[afterNext(j)];
        const int32_t b1 = n->vertices[next(e)], b2 = n->vertices[afterNext(e)];
        const bool sameWay = a1 != a2 && (a1 == b1 || a2 == b2);
        SubdivisionTriangle* first = n->cornerChild(sameWay ? next(e) : afterNext(e));
        SubdivisionTriangle* second = n->cornerChild(sameWay ? afterNext(e) : next(e));
        if (first)
            corner[next(j)].linkEdge(j, first, e);
        if (second)
            corner[afterNext(j)].linkEdge(j, second, e);
    }

    children.release();
    middle = newMiddle;
    return true;
}
