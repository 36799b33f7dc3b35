#include "SceneTestSupport.h"
#include "scene/MirrorNode.h"

#include <cmath>

namespace
{
// Clip-space corners of a box given by its (x, y, w) ranges.
struct ClipBox
{
    Vector4 corners[8];
    ClipBox(float x0, float x1, float y0, float y1, float w0, float w1)
    {
        for (int i = 0; i < 8; ++i)
            corners[i] = {i & 1 ? x1 : x0, i & 2 ? y1 : y0, 0.0f, i & 4 ? w1 : w0};
    }
};

// The mirror view of a square mirror [−1, 1]² at depth 5, seen from the
// eye at the origin of (x, y, w): four edge planes through the eye, the
// mirror plane w = 5 with the reflection behind it (w > 5 in front).
MirrorNode squareMirror(Node* source)
{
    const float k = 1.0f / std::sqrt(26.0f);
    std::vector<Vector3> edges = {{5 * k, 0, k}, {-5 * k, 0, k}, {0, 5 * k, k}, {0, -5 * k, k}};
    return MirrorNode(nullptr, Matrix::translation(1, 2, 3), {0, 0, 0}, {-1, -1, 5}, {0, 0, 1}, source,
                      std::move(edges));
}
}

TEST(MirrorNode, CullsWithTheMirrorVolume)
{
    PerspectiveNode source(nullptr, Node::TYPE_VIEW, 0);
    const MirrorNode mirror = squareMirror(&source);
    struct Case
    {
        const char* what;
        ClipBox box;
        bool clipped;
    };
    const Case cases[] = {
        {"behind the mirror, inside the edges", {-0.5f, 0.5f, -0.5f, 0.5f, 8, 9}, false},
        {"straddling the mirror plane", {-0.5f, 0.5f, -0.5f, 0.5f, 4, 6}, false},
        {"wholly on the eye's side", {-0.5f, 0.5f, -0.5f, 0.5f, 2, 4}, true},
        {"beyond the right edge plane", {3, 4, -0.5f, 0.5f, 8, 9}, true},
        {"beyond the top edge plane", {-0.5f, 0.5f, 3, 4, 8, 9}, true},
        {"across all edges", {-10, 10, -10, 10, 8, 9}, false},
        {"touching an edge plane", {2, 3, -0.5f, 0.5f, 10, 10}, false},
        {"just beyond it", {2.001f, 3, -0.5f, 0.5f, 10, 10}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mirror.isBoxClipped(c.box.corners), c.clipped) << c.what;

    // Without edge planes only the mirror plane decides.
    MirrorNode open(nullptr, Matrix::identity(), {0, 0, 0}, {0, 0, 5}, {0, 0, 1}, &source, {});
    EXPECT_FALSE(open.isBoxClipped(ClipBox(30, 40, 30, 40, 6, 7).corners));
    EXPECT_TRUE(open.isBoxClipped(ClipBox(0, 1, 0, 1, 1, 2).corners));
}

TEST(MirrorNode, BorrowsTheSourceView)
{
    PerspectiveNode source(nullptr, Node::TYPE_VIEW, 0);
    source.viewport = {4, 5, 60, 40, 0.0f, 1.0f};
    source.sceneNear = 2.0f;
    source.sceneFar = 20.0f;
    MirrorNode mirror = squareMirror(&source);
    EXPECT_EQ(mirror.getViewport(), &source.viewport);
    EXPECT_EQ(mirror.type, Node::TYPE_VIEW);
    EXPECT_EQ(mirror.minNear, 0.01f);

    // The world is the inverse of the mirrored view, whatever the time.
    mirror.updateMatrix(3.0);
    expectMatrixNear(mirror.world, Matrix::translation(-1, -2, -3));
    EXPECT_EQ(mirror.getMatrix(7.0), mirror.getMatrix(3.0));

    // The depth range passed in is ignored: the source's last range holds.
    const Matrix* p = mirror.getProjection(0.0, 100.0f, 200.0f);
    EXPECT_EQ(p, &source.projection);
    PerspectiveNode reference(nullptr, Node::TYPE_VIEW, 0);
    expectMatrixNear(*p, *reference.getProjection(0.0, 2.0f, 20.0f));

    // A source whose depth mapping is applied gets its base rebuilt; the
    // mirror copies the base.
    source.projection(0, 0) = 9.0f;
    EXPECT_TRUE(source.projectionValid);
    mirror.updateProjection(0.0);
    EXPECT_FALSE(source.projectionValid);
    EXPECT_TRUE(source.projectionBaseValid);
    EXPECT_EQ(mirror.projection, source.projection);
    EXPECT_EQ(mirror.projection(0, 0), 1.0f);
    EXPECT_EQ(mirror.projection(3, 2), 0.0f);
}

TEST(MirrorNode, FromAMirrorPass)
{
    // A mirror seen in a mirror: the outer view's edge planes stay.
    PerspectiveNode outer(nullptr, Node::TYPE_VIEW, 0);
    outer.clipNormals = {{1, 0, 0}};
    MirrorView pass{};
    pass.view = Matrix::translation(0, 0, 4);
    pass.mirrorPoint = {-1, -1, 5};
    pass.mirrorNormal = {0, 0, 1};
    pass.edgeNormals[0] = {0, 1, 0};
    pass.edgeNormals[1] = {0, -1, 1};
    pass.edgeNormals[2] = {-1, 0, 1};
    pass.edgeNormals[3] = {0, 0, 1};
    pass.sourceView = &outer;
    MirrorNode mirror(nullptr, pass);
    ASSERT_EQ(mirror.clipNormals.size(), 5u);
    expectVectorNear(mirror.clipNormals[0], {1, 0, 0});
    expectVectorNear(mirror.clipNormals[4], {0, 0, 1});
    EXPECT_EQ(mirror.mirroredView, pass.view);
    EXPECT_EQ(mirror.sourceView, &outer);
    // Left of the outer view's plane: culled there, though inside this mirror.
    EXPECT_TRUE(mirror.isBoxClipped(ClipBox(-0.5f, -0.1f, 0.1f, 0.5f, 8, 9).corners));
    EXPECT_FALSE(mirror.isBoxClipped(ClipBox(0.1f, 0.5f, 0.1f, 0.5f, 8, 9).corners));
}
