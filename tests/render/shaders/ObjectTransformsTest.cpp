/*
 * Checks the matrices that the engine derives from world, view and projection for an object's
 * draw. A test hands the three to the effect parameters, calls setObjectTransforms and compares
 * the packed float arrays with reference values. Vectors are rows here, so products read world,
 * view, projection from left to right and a translation sits in the fourth row. The last test
 * takes a signed square root by itself.
 */
#include "render/Engine.h"

#include <gtest/gtest.h>

#include <cmath>

// The derived matrix parameters against products and inverses computed here
// in double precision.
namespace
{
struct Double4x4
{
    double m[4][4] = {};

    explicit Double4x4(const Matrix& f)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = f(r, c);
    }
    Double4x4 operator*(const Double4x4& b) const
    {
        Double4x4 out(Matrix::identity());
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                out.m[r][c] = 0.0;
                for (int k = 0; k < 4; ++k)
                    out.m[r][c] += m[r][k] * b.m[k][c];
            }
        return out;
    }
    // Inverse of the upper-left 3 × 3 by cofactors.
    Double4x4 inverse3x3() const
    {
        // Row and column 3 stay those of the identity, so a translation is left out of the result.
        // The 3 × 3 part must not be singular, since each cofactor is divided by det.
        Double4x4 out(Matrix::identity());
        const double(&a)[4][4] = m;
        const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                // Rows are picked from c and columns from r, which transposes the cofactors.
                // Taking the indices cyclically also brings in the sign: r = 0, c = 1 gives r1 =
                // 2, r2 = 0, c1 = 1, c2 = 2, so (a21 · a02 − a22 · a01) / det, with no factor of
                // −1.
                const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                out.m[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
            }
        return out;
    }
};

Matrix perspective()
{
    Matrix p{};
    p(0, 0) = 2.4f;
    p(1, 1) = 3.2f;
    p(2, 2) = 1.0101f;
    p(2, 3) = 1.0f;
    p(3, 2) = -1.0101f;
    return p;
}

void expectNear(const float* actual, double expected, double scale, const char* what, int index)
{
    // The tolerance grows with scale but is at least 2e-6; a scale of 20 allows 4e-5.
    EXPECT_NEAR(actual[index], expected, 2e-6 * std::max(1.0, std::fabs(scale))) << what << "[" << index << "]";
}

struct TransformsTest : ::testing::Test
{
    Engine engine{nullptr};
    EffectParameters& p = *engine.effectParameters;

    void draw(const Matrix& world, const Matrix& view, const Matrix& projection)
    {
        p.setWorld(world);
        p.setView(view);
        p.setProjection(projection);
        engine.setObjectTransforms();
    }

    // N[i][j] = sign(WV[i][j]) · sqrt(|WV[i][j] · WV⁻¹[j][i]|).
    void expectNormalizedFromFormula(const Double4x4& wv)
    {
        const Double4x4 inv = wv.inverse3x3();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
            {
                // For a scaled rotation the scale cancels. A row scaled by 3 with rotation entry
                // 0.5 holds 1.5, the inverse holds 0.5 / 3 at the transposed place, and the root
                // of their product 0.25 is 0.5 again.
                const double n = std::sqrt(std::fabs(wv.m[i][j] * inv.m[j][i]));
                expectNear(p.matWorldViewNormalized, wv.m[i][j] < 0 ? -n : n, 1.0, "normalized", 3 * i + j);
            }
    }
};
}

TEST_F(TransformsTest, ProductsAndPackingsMatchTheDoubleReference)
{
    const Matrix world = Matrix::scaling(1.5f, 0.5f, 2.0f) * Matrix::rotationX(0.3f) * Matrix::rotationY(-1.1f) *
                         Matrix::translation(3, -2, 7);
    const Matrix view = Matrix::rotationY(0.4f) * Matrix::rotationX(-0.2f) * Matrix::translation(-1, 0.5f, 10);
    draw(world, view, perspective());
    EXPECT_TRUE(p.matricesCurrent);

    const Double4x4 w(world), wv = w * Double4x4(view), wvp = wv * Double4x4(perspective());
    for (int r = 0; r < 4; ++r)
    {
        // The 4 × 4 product is packed by columns, element 4c + r, while the two below are packed
        // by rows and leave out the fourth column.
        for (int c = 0; c < 4; ++c)
            expectNear(p.matWorldViewProj, wvp.m[r][c], 20.0, "worldViewProj", 4 * c + r);
        for (int c = 0; c < 3; ++c)
        {
            expectNear(p.matWorldView, wv.m[r][c], 20.0, "worldView", 3 * r + c);
            expectNear(p.matWorldWT, w.m[r][c], 20.0, "worldWT", 3 * r + c);
        }
    }
    expectNormalizedFromFormula(wv);
}

TEST_F(TransformsTest, NormalizedIsTheRotationOfAScaledWorld)
{
    const Matrix rotation = Matrix::rotationZ(0.7f) * Matrix::rotationX(-0.4f) * Matrix::rotationY(2.0f);
    const Matrix world = Matrix::scaling(3.0f, 0.25f, 1.5f) * rotation * Matrix::translation(4, 5, 6);

    draw(world, Matrix::identity(), Matrix::identity());
    const Double4x4 r(rotation);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            expectNear(p.matWorldViewNormalized, r.m[i][j], 1.0, "normalized", 3 * i + j);

    // A rotating view: the rotation of R · Q.
    const Matrix q = Matrix::rotationY(-0.6f) * Matrix::rotationZ(0.2f);
    draw(world, q * Matrix::translation(1, 2, 3), Matrix::identity());
    const Double4x4 rq = r * Double4x4(q);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            expectNear(p.matWorldViewNormalized, rq.m[i][j], 1.0, "normalized", 3 * i + j);
}

TEST_F(TransformsTest, AMirroredWorldKeepsTheSignsOfWorldView)
{
    // Scaling by −1 negates a row of the matrix and the matching column of its inverse. Their
    // products stay positive, so the sign has to come from the matrix itself.
    const Matrix world = Matrix::scaling(-1.0f, 2.0f, 0.5f) * Matrix::rotationY(0.9f) * Matrix::rotationX(0.35f);
    const Matrix view = Matrix::rotationZ(0.15f) * Matrix::translation(0, 0, 4);
    draw(world, view, perspective());
    const Double4x4 wv = Double4x4(world) * Double4x4(view);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            // Entries within 1e-6 of zero are skipped, since float rounding could give them either
            // sign.
            const bool negative = wv.m[i][j] < -1e-6;
            const bool positive = wv.m[i][j] > 1e-6;
            EXPECT_TRUE(!negative || std::signbit(p.matWorldViewNormalized[3 * i + j])) << i << "," << j;
            EXPECT_TRUE(!positive || !std::signbit(p.matWorldViewNormalized[3 * i + j])) << i << "," << j;
        }
    expectNormalizedFromFormula(wv);
}

TEST_F(TransformsTest, TheDerivedMatricesAreComputedOncePerChange)
{
    const Matrix first = Matrix::translation(1, 1, 1);
    const Matrix second = Matrix::translation(2, 3, 4);
    p.setWorld(first);
    p.setWorld(second);
    engine.setObjectTransforms();
    EXPECT_EQ(p.matWorldWT[9], 2.0f);
    EXPECT_EQ(p.matWorldWT[11], 4.0f);

    // While nothing changes, a draw leaves the derived values alone.
    p.matWorldView[0] = 12345.0f;
    engine.setObjectTransforms();
    EXPECT_EQ(p.matWorldView[0], 12345.0f);
    // Setting the view makes the next call compute again, which replaces the planted value with 1,
    // the first element of a pure translation.
    p.setView(Matrix::identity());
    engine.setObjectTransforms();
    EXPECT_EQ(p.matWorldView[0], 1.0f);
}

TEST(SignedSqrtProduct, TakesTheSignOfTheFirstFactor)
{
    struct Case
    {
        float a, b, result;
    } cases[] = {{4, 9, 6}, {-4, 9, -6}, {4, -9, 6}, {-4, -9, -6}, {0, 5, 0}, {-0.0f, 5, 0}, {2, 0, 0}};
    for (const Case& c : cases)
    {
        const float r = signedSqrtProduct(c.a, c.b);
        EXPECT_EQ(r, c.result) << c.a << " " << c.b;
        // 0 and −0 compare equal, so the sign bit is checked by itself: −0 as the first factor has
        // to give +0.
        EXPECT_EQ(std::signbit(r), std::signbit(c.result)) << c.a << " " << c.b;
    }
}
