/*
 * Splits triangles into a middle and three corner children and checks the vertex numbers, levels
 * and edge links that result. Tests that involve neighbours link the roots first, because a split
 * looks across its edges for a midpoint already made and for children to link with. New vertices
 * are numbered by a VertexCounter shared by the triangles of a test, so its final count shows
 * whether a midpoint was made twice. Later tests cover refused splits and the clearing of links
 * when children are deleted or a node is destroyed.
 */
#include "render/meshes/SubdivisionTriangle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace
{
using Node = SubdivisionTriangle;

// Hands out vertex indices from `next` on and remembers the level and the
// edge each was made for.
struct VertexCounter
{
    // `first` has to be the number of vertices the roots already use. Two triangles over vertices
    // 0 to 3 start at 4, so new indices cannot collide with old ones.
    explicit VertexCounter(int32_t first) : next(first) {}

    // The returned callable points at this counter, so the counter must stay alive and in place
    // while it is used. A further call to maker() carries on with the same numbering.
    Node::VertexMaker maker()
    {
        return [this](int32_t a, int32_t b, uint8_t level) {
            made.push_back({a, b, level});
            return next++;
        };
    }

    struct Made
    {
        int32_t a, b;
        uint8_t level;
    };
    // Next index to give out; less the starting value, it is the number of vertices made so far.
    int32_t next;
    std::vector<Made> made;
};

// The two ends of edge i, in the triangle's direction.
std::pair<int32_t, int32_t> edgeEnds(const Node& n, int i)
{
    // Edge i lies opposite vertex i. In triangle (0, 1, 2), edge 0 runs from 1 to 2, edge 1 from 2
    // to 0 and edge 2 from 0 to 1.
    return {n.vertices[(i + 1) % 3], n.vertices[(i + 2) % 3]};
}

// Edge i of `n` and its neighbour's edge are linked both ways and run
// between the same two vertices.
void expectLinkedBothWays(const Node& n, int i)
{
    // A fatal check, because the pointer is dereferenced below. It ends this helper but not the
    // test that called it.
    ASSERT_NE(n.neighbours[i], nullptr) << "edge " << i;
    const int e = n.neighbourEdges[i];
    // The range is checked first because e indexes the other node's arrays.
    ASSERT_GE(e, 0);
    ASSERT_LT(e, 3);
    const Node& other = *n.neighbours[i];
    EXPECT_EQ(other.neighbours[e], &n);
    EXPECT_EQ(other.neighbourEdges[e], i);
    auto mine = edgeEnds(n, i), theirs = edgeEnds(other, e);
    // Sorting the ends drops the direction, since linked triangles may run along their shared edge
    // the same way or opposite ways. std::minmax returns references here, so both pairs are kept
    // in named variables.
    EXPECT_EQ(std::minmax(mine.first, mine.second), std::minmax(theirs.first, theirs.second))
        << "edge " << i << " and the neighbour's edge " << e << " differ";
}

void expectFree(const Node& n, int i)
{
    // A free edge has both a null neighbour and the edge number -1; one without the other would be
    // a half-cleared link.
    EXPECT_EQ(n.neighbours[i], nullptr) << "edge " << i;
    EXPECT_EQ(n.neighbourEdges[i], -1) << "edge " << i;
}

std::unique_ptr<Node> root(int32_t p, int32_t q, int32_t r)
{
    return std::make_unique<Node>(p, q, r, 0, 0, 0, 0);
}

// Appends the middle child's leaves before those of corners 0 to 2 and does not clear `out`, so
// several roots can be gathered into one list. A node that is not a leaf must have all four
// children.
void collectLeaves(Node& n, std::vector<Node*>& out)
{
    if (n.isLeaf())
    {
        out.push_back(&n);
        return;
    }
    collectLeaves(*n.middleChild(), out);
    for (int i = 0; i < 3; ++i)
        collectLeaves(*n.cornerChild(i), out);
}

// The corner child of `parent` whose edge `edge` runs between a and b.
const Node* childOnHalf(const Node& parent, int edge, int32_t a, int32_t b)
{
    // Corner children keep the parent's edge numbering, so two of them have a half of the parent's
    // edge as their own edge of that number. With (0, 1, 2) split at midpoints 4, 5 and 6, corner
    // 1 is (6, 1, 4) and corner 2 is (5, 4, 2), whose edges 0 are the halves 1–4 and 4–2. Corner 0
    // has the inner edge 6–5 there. The parent must already be split.
    for (int k = 0; k < 3; ++k)
    {
        const Node* c = parent.cornerChild(k);
        auto ends = edgeEnds(*c, edge);
        if (std::minmax(ends.first, ends.second) == std::minmax(a, b))
            return c;
    }
    return nullptr;
}
}

TEST(SubdivisionTriangle, ConstructionAndLeafQueries)
{
    // The arguments all differ, so two members filled in the wrong order would show.
    Node n(4, 5, 6, 1, 2, 3, 7);
    EXPECT_EQ(n.vertices[0], 4);
    EXPECT_EQ(n.vertices[2], 6);
    EXPECT_EQ(n.vertexLevels[1], 2);
    EXPECT_EQ(n.level, 7);
    EXPECT_EQ(n.flag, 0);
    EXPECT_TRUE(n.isLeaf());
    EXPECT_EQ(n.middleChild(), nullptr);
    for (int i = 0; i < 3; ++i)
    {
        expectFree(n, i);
        EXPECT_EQ(n.cornerChild(i), nullptr);
        EXPECT_EQ(n.neighbourCornerChild(i, 0), nullptr);
        EXPECT_EQ(n.edgeMidpoint(i), -1);
    }
    // Indices outside 0 to 2 give the same answers as a missing child or midpoint.
    EXPECT_EQ(n.cornerChild(3), nullptr);
    EXPECT_EQ(n.edgeMidpoint(-1), -1);
}

TEST(SubdivisionTriangle, OneTriangleWithoutVertexMaker)
{
    // Different vertex levels make it visible which level a corner child inherits.
    Node n(10, 11, 12, 0, 1, 2, 0);
    ASSERT_TRUE(n.subdivide());
    ASSERT_FALSE(n.isLeaf());
    const Node& m = *n.middleChild();
    // With no vertex maker the split still succeeds, and the midpoints are left at -1.
    EXPECT_EQ(std::vector<int32_t>(m.vertices, m.vertices + 3), (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(m.level, 1);
    EXPECT_EQ(std::vector<int>(m.vertexLevels, m.vertexLevels + 3), (std::vector<int>{1, 1, 1}));

    // Corner i keeps vertex i and its level; the midpoints stay −1.
    const std::array<std::array<int32_t, 3>, 3> expected = {{{10, -1, -1}, {-1, 11, -1}, {-1, -1, 12}}};
    // Slot i of corner i keeps the level the parent had for that vertex, here 0, 1 and 2. The
    // midpoints take the parent's level plus one, which is 1.
    const std::array<std::array<int, 3>, 3> levels = {{{0, 1, 1}, {1, 1, 1}, {1, 1, 2}}};
    for (int i = 0; i < 3; ++i)
    {
        const Node& c = *n.cornerChild(i);
        EXPECT_EQ(c.level, 1);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(c.vertices[k], expected[size_t(i)][size_t(k)]) << "corner " << i << " vertex " << k;
            EXPECT_EQ(c.vertexLevels[k], levels[size_t(i)][size_t(k)]) << "corner " << i << " vertex " << k;
        }
        // Corner i and the middle meet on edge i, both ways.
        EXPECT_EQ(c.neighbours[i], &m);
        EXPECT_EQ(c.neighbourEdges[i], i);
        EXPECT_EQ(m.neighbours[i], &c);
        EXPECT_EQ(m.neighbourEdges[i], i);
        // The outer edges have no neighbour.
        expectFree(c, (i + 1) % 3);
        expectFree(c, (i + 2) % 3);
        EXPECT_TRUE(c.isLeaf());
    }
    EXPECT_EQ(n.cornerChild(0)->flag, 0);
}

TEST(SubdivisionTriangle, VertexMakerFillsMiddleAndCorners)
{
    Node n(0, 1, 2, 0, 0, 0, 0);
    // Vertices 0 to 2 exist already, so the midpoints of edges 0, 1 and 2 become 3, 4 and 5.
    VertexCounter counter(3);
    ASSERT_TRUE(n.subdivide(counter.maker()));
    ASSERT_EQ(counter.made.size(), 3u);
    // Edge i runs from vertex i + 1 to vertex i + 2; level 1.
    EXPECT_EQ(counter.made[0].a, 1);
    EXPECT_EQ(counter.made[0].b, 2);
    EXPECT_EQ(counter.made[1].a, 2);
    EXPECT_EQ(counter.made[1].b, 0);
    EXPECT_EQ(counter.made[2].a, 0);
    EXPECT_EQ(counter.made[2].b, 1);
    EXPECT_EQ(counter.made[2].level, 1);
    const Node& m = *n.middleChild();
    // Vertex i of the middle child is the midpoint of edge i.
    EXPECT_EQ(std::vector<int32_t>(m.vertices, m.vertices + 3), (std::vector<int32_t>{3, 4, 5}));
    // Corner 0 keeps vertex 0 in its own slot, then takes the midpoint of edge 2 (5) and of edge 1
    // (4). This order keeps the parent's winding and edge numbering.
    EXPECT_EQ(std::vector<int32_t>(n.cornerChild(0)->vertices, n.cornerChild(0)->vertices + 3),
              (std::vector<int32_t>{0, 5, 4}));
    EXPECT_EQ(std::vector<int32_t>(n.cornerChild(1)->vertices, n.cornerChild(1)->vertices + 3),
              (std::vector<int32_t>{5, 1, 3}));
    EXPECT_EQ(std::vector<int32_t>(n.cornerChild(2)->vertices, n.cornerChild(2)->vertices + 3),
              (std::vector<int32_t>{4, 3, 2}));
}

TEST(SubdivisionTriangle, LinkAndSetNeighbours)
{
    Node a(0, 1, 2, 0, 0, 0, 0), b(2, 1, 3, 0, 0, 0, 0), c(0, 2, 4, 0, 0, 0, 0);
    // Each neighbour is followed by the number of its own edge that is shared. Edge 0 of a is 1–2,
    // which is edge 2 of b.
    a.linkNeighbours(&b, 2, nullptr, 0, nullptr, 0);
    EXPECT_EQ(a.neighbours[0], &b);
    EXPECT_EQ(a.neighbourEdges[0], 2);
    EXPECT_EQ(b.neighbours[2], &a);
    EXPECT_EQ(b.neighbourEdges[2], 0);
    expectFree(a, 1);
    expectFree(a, 2);

    a.setNeighbours(nullptr, 0, &c, 1, nullptr, 0);
    EXPECT_EQ(a.neighbours[1], &c);
    EXPECT_EQ(a.neighbourEdges[1], 1);
    // No link back, and the edges given no neighbour keep theirs.
    expectFree(c, 1);
    EXPECT_EQ(a.neighbours[0], &b);
    // c is declared last and so destroyed first. As it has no link back to a, its destruction
    // gives no way to clear this pointer, which would then dangle while a is destroyed.
    a.neighbours[1] = nullptr;
    a.neighbourEdges[1] = -1;
}

// Two triangles on the edge 1–2, split one after the other with a vertex
// maker: the second takes the first one's midpoint, and the halves at each
// end of the shared edge are linked both ways. The second triangle is
// wound against the first (the usual case) or along it (flipped): the same
// halves are linked.
struct SharedEdgeCase
{
    // Becomes the end of the test's name, so it may hold just letters, digits and underscores.
    const char* name;
    // Has to contain vertices 1 and 2, the ends of edge 0 of the first triangle, next to each
    // other on sharedEdge.
    std::array<int32_t, 3> second;
    int sharedEdge;  // in the second triangle's numbering
};

class SharedEdge : public ::testing::TestWithParam<SharedEdgeCase>
{
};

TEST_P(SharedEdge, SecondSplitReusesTheMidpointAndLinksTheHalves)
{
    const SharedEdgeCase& param = GetParam();
    auto a = root(0, 1, 2);
    auto b = root(param.second[0], param.second[1], param.second[2]);
    a->linkNeighbours(b.get(), param.sharedEdge, nullptr, 0, nullptr, 0);
    ASSERT_EQ(b->neighbours[param.sharedEdge], a.get());

    VertexCounter counter(4);
    ASSERT_TRUE(a->subdivide(counter.maker()));
    // b is still a leaf, so the midpoint it reports comes from across the edge, out of a's middle
    // child.
    EXPECT_EQ(b->edgeMidpoint(param.sharedEdge), 4);
    ASSERT_TRUE(b->subdivide(counter.maker()));
    // The first split makes 4, 5 and 6. The second finds 4 and makes just 7 and 8, so five are new
    // and not six.
    EXPECT_EQ(counter.next - 4, 5) << "new vertices";
    EXPECT_EQ(b->middleChild()->vertices[param.sharedEdge], 4);
    EXPECT_EQ(a->neighbourCornerChild(0, 0), b->cornerChild(0));

    // Half 1–4 and half 4–2.
    for (auto [end, mid] : {std::pair{1, 4}, std::pair{2, 4}})
    {
        // The halves are looked up by their vertices because the winding decides which corners
        // meet. Corner 1 of a, on half 1–4, faces corner 1 of b when b is (2, 1, 3), but corner 0
        // when b is (1, 2, 3).
        const Node* mine = childOnHalf(*a, 0, end, mid);
        const Node* theirs = childOnHalf(*b, param.sharedEdge, end, mid);
        ASSERT_NE(mine, nullptr);
        ASSERT_NE(theirs, nullptr);
        EXPECT_EQ(mine->neighbours[0], theirs) << "half at vertex " << end;
        EXPECT_EQ(mine->neighbourEdges[0], param.sharedEdge);
        EXPECT_EQ(theirs->neighbours[param.sharedEdge], mine) << "half at vertex " << end;
        EXPECT_EQ(theirs->neighbourEdges[param.sharedEdge], 0);
    }
}

// The edge 1–2 is placed at different numbers in both directions. Edge 0 of {3, 2, 1} runs from 2
// to 1, against the first triangle, and edge 1 of {2, 3, 1} runs from 1 to 2, along it.
INSTANTIATE_TEST_SUITE_P(Windings, SharedEdge,
                         ::testing::Values(SharedEdgeCase{"against", {2, 1, 3}, 2},
                                           SharedEdgeCase{"along", {1, 2, 3}, 2},
                                           SharedEdgeCase{"againstOnEdge0", {3, 2, 1}, 0},
                                           SharedEdgeCase{"alongOnEdge1", {2, 3, 1}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
// The twenty faces of an icosahedron, wound consistently, over 12 vertices.
const int32_t ICOSAHEDRON[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                    {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                    {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                    {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};

std::vector<std::unique_ptr<Node>> linkedIcosahedron()
{
    // The nodes are held by pointer so that their addresses, which the links store, survive the
    // move of the vector to the caller.
    std::vector<std::unique_ptr<Node>> roots;
    for (const auto& f : ICOSAHEDRON)
        roots.push_back(root(f[0], f[1], f[2]));
    for (auto& f : roots)
        for (int i = 0; i < 3; ++i)
        {
            // With consistent winding, the face across edge a–b has that edge as b–a, so one
            // ordered comparison finds it. The call passes null for the other two edges to leave
            // them as they are. Each of the 30 edges is linked from both its faces, which repeats
            // the same link.
            auto [a, b] = edgeEnds(*f, i);
            for (auto& g : roots)
                for (int k = 0; k < 3; ++k)
                    if (g != f && edgeEnds(*g, k) == std::pair{b, a})
                        f->linkNeighbours(i == 0 ? g.get() : nullptr, k, i == 1 ? g.get() : nullptr, k,
                                          i == 2 ? g.get() : nullptr, k);
        }
    return roots;
}

// Splits every leaf, level by level (breadth first) or each root's subtree
// in turn (depth first).
void splitTo(std::vector<std::unique_ptr<Node>>& roots, int levels, bool breadthFirst, VertexCounter& counter)
{
    if (breadthFirst)
    {
        for (int l = 0; l < levels; ++l)
        {
            // The leaves are listed before the first split of a level; splitting during the walk
            // would lead it into the new children.
            std::vector<Node*> leaves;
            for (auto& r : roots)
                collectLeaves(*r, leaves);
            for (Node* n : leaves)
                ASSERT_TRUE(n->subdivide(counter.maker()));
        }
        return;
    }
    // A std::function lets the lambda call itself. In this order the first root reaches its full
    // depth while its neighbours are still unsplit, so links have to be completed when the coarser
    // side catches up.
    std::function<void(Node&)> split = [&](Node& n) {
        if (n.level >= levels)
            return;
        ASSERT_TRUE(n.subdivide(counter.maker()));
        split(*n.middleChild());
        for (int i = 0; i < 3; ++i)
            split(*n.cornerChild(i));
    };
    for (auto& r : roots)
        split(*r);
}
}

class Icosahedron : public ::testing::TestWithParam<bool>
{
};

// Each split turns one triangle into four, giving 20 × 4 × 4 × 4 = 1280 leaves. The three levels
// add one vertex per edge, 30, 120 and 480, to the first 12, which makes 642.
TEST_P(Icosahedron, ThreeLevelsMake1280LinkedLeavesOver642Vertices)
{
    auto roots = linkedIcosahedron();
    for (auto& r : roots)
        for (int i = 0; i < 3; ++i)
            expectLinkedBothWays(*r, i);

    VertexCounter counter(12);
    splitTo(roots, 3, GetParam(), counter);
    // A midpoint made separately by the two triangles at an edge would push this count above 642.
    EXPECT_EQ(counter.next, 642);

    std::vector<Node*> leaves;
    for (auto& r : roots)
        collectLeaves(*r, leaves);
    ASSERT_EQ(leaves.size(), 1280u);
    std::set<int32_t> used;
    for (Node* leaf : leaves)
    {
        EXPECT_EQ(leaf->level, 3);
        for (int i = 0; i < 3; ++i)
        {
            expectLinkedBothWays(*leaf, i);
            EXPECT_NE(leaf->neighbours[i], leaf);
            const int32_t v = leaf->vertices[i];
            used.insert(v);
            // The first twelve vertices were there from the start.
            EXPECT_EQ(leaf->vertexLevels[i] == 0, v < 12) << "vertex " << v;
        }
    }
    // Together with the smallest and largest values below, this shows that the leaves use the
    // indices 0 to 641 without a gap.
    EXPECT_EQ(used.size(), 642u);
    EXPECT_EQ(*used.begin(), 0);
    EXPECT_EQ(*used.rbegin(), 641);
    // Every vertex was made for the level it appeared at.
    for (const auto& m : counter.made)
    {
        EXPECT_GE(m.level, 1);
        EXPECT_LE(m.level, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, Icosahedron, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "BreadthFirst" : "DepthFirst"); });

TEST(SubdivisionTriangle, RefusedSplitsChangeNothing)
{
    // A node that already has children refuses to split again, does not call the vertex maker and
    // keeps the same child objects.
    Node n(0, 1, 2, 0, 0, 0, 0);
    ASSERT_TRUE(n.subdivide());
    Node* middle = n.middleChild();
    Node* corners[3] = {n.cornerChild(0), n.cornerChild(1), n.cornerChild(2)};
    int calls = 0;
    EXPECT_FALSE(n.subdivide([&](int32_t, int32_t, uint8_t) { return ++calls; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(n.middleChild(), middle);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(n.cornerChild(i), corners[i]);
    EXPECT_TRUE(middle->isLeaf());

    // The vertex maker takes the level as a uint8_t, whose largest value is 255; a child level of
    // 256 would not fit.
    Node deepest(0, 1, 2, 0, 0, 0, 255);
    EXPECT_FALSE(deepest.subdivide([&](int32_t, int32_t, uint8_t) { return ++calls; }));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(deepest.isLeaf());
    Node deepButOne(0, 1, 2, 0, 0, 0, 254);
    ASSERT_TRUE(deepButOne.subdivide());
    EXPECT_EQ(deepButOne.middleChild()->level, 255);
    EXPECT_FALSE(deepButOne.middleChild()->subdivide());
}

TEST(SubdivisionTriangle, DeletingChildrenOfALeafDoesNothing)
{
    Node n(0, 1, 2, 0, 0, 0, 0);
    n.deleteChildren();
    EXPECT_TRUE(n.isLeaf());
    EXPECT_TRUE(n.subdivide());
}

TEST(SubdivisionTriangle, DeletingChildrenClearsTheNeighboursLinksToThem)
{
    auto a = root(0, 1, 2);
    auto b = root(2, 1, 3);
    a->linkNeighbours(b.get(), 2, nullptr, 0, nullptr, 0);
    VertexCounter counter(4);
    ASSERT_TRUE(a->subdivide(counter.maker()));
    ASSERT_TRUE(b->subdivide(counter.maker()));
    // Two levels under a, so that grandchildren are linked across the edge too.
    for (int i = 0; i < 3; ++i)
    {
        // Corners 1 and 2 of a touch the shared edge, and so do corners 0 and 1 of b, so these
        // splits make links one level further down.
        ASSERT_TRUE(a->cornerChild(i)->subdivide(counter.maker()));
        ASSERT_TRUE(b->cornerChild(i)->subdivide(counter.maker()));
    }

    a->deleteChildren();
    EXPECT_TRUE(a->isLeaf());
    // Nothing under b points into the freed nodes (the sanitizer build
    // catches any read through a stale link).
    std::vector<Node*> all;
    // Inner nodes are gathered as well as leaves, because they keep their own links across the
    // edge after being split.
    std::function<void(Node&)> gather = [&](Node& n) {
        all.push_back(&n);
        if (!n.isLeaf())
        {
            gather(*n.middleChild());
            for (int i = 0; i < 3; ++i)
                gather(*n.cornerChild(i));
        }
    };
    gather(*b);
    for (Node* n : all)
        for (int i = 0; i < 3; ++i)
            if (n->neighbours[i])
            {
                // The addresses are compared without being followed, so even a link to a freed
                // node could be tested here. Apart from b's own tree, just the root a is a valid
                // target.
                EXPECT_TRUE(std::find(all.begin(), all.end(), n->neighbours[i]) != all.end() ||
                            n->neighbours[i] == a.get());
                EXPECT_GE(n->neighbourEdges[i], 0);
            }
            else
                EXPECT_EQ(n->neighbourEdges[i], -1);
    // The roots stay linked.
    EXPECT_EQ(b->neighbours[2], a.get());

    // A new split takes the neighbour's midpoint again and links anew.
    const int32_t before = counter.next;
    ASSERT_TRUE(a->subdivide(counter.maker()));
    // Edge 0 takes its midpoint from b, which is still split, so new vertices are made for edges 1
    // and 2 alone.
    EXPECT_EQ(counter.next - before, 2);
    EXPECT_EQ(a->middleChild()->vertices[0], b->middleChild()->vertices[2]);
    // Corners 1 and 2 of a hold the halves of edge 0; edge 0 of corner 0 borders the middle child
    // instead.
    for (int k : {1, 2})
        expectLinkedBothWays(*a->cornerChild(k), 0);
}

TEST(SubdivisionTriangle, DestructorUnlinksTheNode)
{
    auto a = root(0, 1, 2);
    {
        auto b = root(2, 1, 3);
        a->linkNeighbours(b.get(), 2, nullptr, 0, nullptr, 0);
        ASSERT_TRUE(a->subdivide());
        ASSERT_TRUE(b->subdivide());
        // Confirms that the halves were linked, though no vertex maker gave the midpoints numbers.
        // Without this, the checks after the block could pass on links that were never made.
        ASSERT_NE(a->cornerChild(1)->neighbours[0], nullptr);
    }
    // b and its children are gone at the end of the block, so a and its corners must have dropped
    // their links to them. Edge i of corner i is left out below because it borders a's own middle
    // child.
    expectFree(*a, 0);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            if (k != i)
                expectFree(*a->cornerChild(i), k);
    EXPECT_EQ(a->edgeMidpoint(0), -1);
}
