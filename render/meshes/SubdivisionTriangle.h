#pragma once

#include <cstdint>
#include <functional>

// One node of a tree that splits the triangles of a mesh into four, level by
// level, so that neighbouring triangles share the vertices on their common
// edges. A node is a triangle of three vertex indices P, Q, R (vertex 0, 1,
// 2); edge i is the edge opposite vertex i, running from vertex i + 1 to
// vertex i + 2. Nodes link to the triangle across each edge, so a split can
// take the midpoint of an edge from a neighbour that was split before, and
// the new children are linked to each other and to the children of split
// neighbours.
//
// A split node owns its middle child, whose neighbours are the three corner
// children (corner i across the middle's edge i); it reaches the corners
// through it. The four children are made and freed together: only a root
// is deleted by its caller, a child goes with its parent's
// `deleteChildren`. Deleting a node deletes its subtree and clears the
// links that other nodes hold to it.
class SubdivisionTriangle
{
public:
    // Makes the vertex of an edge's midpoint: the indices of the edge's two
    // ends and the level the vertex appears at; returns its index.
    using VertexMaker = std::function<int32_t(int32_t a, int32_t b, uint8_t level)>;

    // The triangle (p, q, r) at `level`, its vertices appeared at the given
    // levels; unlinked, a leaf.
    SubdivisionTriangle(int32_t p, int32_t q, int32_t r, uint8_t levelP, uint8_t levelQ, uint8_t levelR,
                        uint8_t level);
    ~SubdivisionTriangle();
    SubdivisionTriangle(const SubdivisionTriangle&) = delete;
    SubdivisionTriangle& operator=(const SubdivisionTriangle&) = delete;

    bool isLeaf() const { return middle == nullptr; }
    SubdivisionTriangle* middleChild() const { return middle; }
    // Corner child i (the one at vertex i), or null for a leaf.
    SubdivisionTriangle* cornerChild(int i) const;
    // Corner child j of the neighbour across edge i, or null when there is
    // no neighbour or it is a leaf.
    SubdivisionTriangle* neighbourCornerChild(int i, int j) const;
    // The midpoint vertex of edge i when the neighbour across it has been
    // split, else −1.
    int32_t edgeMidpoint(int i) const;

    // For each non-null neighbour n_i: links edge i to edge e_i of n_i, and
    // n_i's edge e_i back to edge i of this node.
    void linkNeighbours(SubdivisionTriangle* n0, int e0, SubdivisionTriangle* n1, int e1, SubdivisionTriangle* n2,
                        int e2);
    // The same without the links back.
    void setNeighbours(SubdivisionTriangle* n0, int e0, SubdivisionTriangle* n1, int e1, SubdivisionTriangle* n2,
                       int e2);

    // Deletes the four children with their subtrees; the node is a leaf
    // again and nothing links to the deleted nodes any more.
    void deleteChildren();
    // Splits a leaf into a middle child (the three edge midpoints) and three
    // corner children, one level deeper. A midpoint comes from a split
    // neighbour, else from `makeVertex` when given (called once per such
    // edge, edges in order 0, 1, 2), else it stays −1. The children are
    // linked to each other and, along each outer edge, to the children of a
    // split neighbour. False, with nothing changed, for a node that is
    // split already or at the deepest level (255).
    bool subdivide(const VertexMaker& makeVertex = nullptr);

    int32_t vertices[3];
    // The level each vertex appeared at.
    uint8_t vertexLevels[3];
    // 0 for a root.
    uint8_t level;
    // The triangle across edge i, null on a border.
    SubdivisionTriangle* neighbours[3] = {nullptr, nullptr, nullptr};
    // The shared edge's index in the neighbour's numbering, −1 where none.
    int8_t neighbourEdges[3] = {-1, -1, -1};
    // The caller's byte; 0 at creation.
    uint8_t flag = 0;
    // Null while a leaf.
    SubdivisionTriangle* middle = nullptr;

private:
    // The four children of a split, in one allocation; `middle` points at
    // its first member.
    struct Children;

    // Links edge `edge` of this node and edge `otherEdge` of `other` both ways.
    void linkEdge(int edge, SubdivisionTriangle* other, int otherEdge);
    // Clears the link across edge i on both sides.
    void unlinkEdge(int i);
};
