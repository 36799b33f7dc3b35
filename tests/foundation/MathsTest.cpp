#include "ReportCapture.h"
#include "foundation/Color4f.h"
#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "foundation/Vector.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
void expectNear(const Matrix& a, const Matrix& b, float eps = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

Matrix sampleAffine()
{
    Matrix m = Matrix::rotationY(0.7f) * Matrix::rotationX(-0.3f) * Matrix::scaling(2, 3, 0.5f);
    m.m[12] = 4;
    m.m[13] = -1;
    m.m[14] = 7;
    return m;
}
}

TEST(Color4f, ToARGBClampsAndRounds)
{
    EXPECT_EQ((Color4f{0.5f, 1.2f, -0.1f, 0.999f}.toARGB()), 0xFF80FF00u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ((Color4f{nan, nan, nan, nan}.toARGB()), 0u);
    const Color4f c = Color4f::fromARGB(0x80FF0000u);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_NEAR(c.a, 128.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(Color4f::fromXRGB(0x00102030u).a, 1.0f);
}

TEST(Vector3, NormalizeAndTransforms)
{
    Vector3 zero{0, 0, 0};
    EXPECT_EQ(zero.normalize(), 0.0f);
    EXPECT_EQ(zero, (Vector3{0, 0, 0}));
    Vector3 v{3, 0, 4};
    EXPECT_FLOAT_EQ(v.normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);

    const Matrix t = Matrix::translation(1, 2, 3);
    const Vector3 p = Vector3::transformCoord({1, 1, 1}, t);
    EXPECT_EQ(p, (Vector3{2, 3, 4}));
    EXPECT_EQ(Vector3::transformNormal({1, 1, 1}, t), (Vector3{1, 1, 1}));
    Matrix proj = Matrix::identity();
    proj.m[11] = 1;
    proj.m[15] = 0;
    const Vector4 h = Vector3::transform({1, 2, 5}, proj);
    EXPECT_FLOAT_EQ(h.w, 5.0f);
}

TEST(Matrix, AffineProductWritesFourthColumnAndAllowsAliasing)
{
    const Matrix a = sampleAffine();
    Matrix b = Matrix::rotationZ(1.1f) * Matrix::translation(-2, 5, 1);
    Matrix expected;
    matrixMultiply(&expected, a, b);

    Matrix out;
    for (float& f : out.m)
        f = 99.0f;
    matrixMultiplyAffine(&out, a, b);
    expectNear(out, expected);

    Matrix aliased = a;
    matrixMultiplyAffine(&aliased, aliased, b);
    expectNear(aliased, expected);
    matrixMultiplyAffine(&b, a, b);
    expectNear(b, expected);
}

TEST(Matrix, AffineByFullMatchesFullProduct)
{
    const Matrix a = sampleAffine();
    Matrix proj = Matrix::identity();
    proj.m[10] = 2;
    proj.m[11] = 1;
    proj.m[14] = -3;
    proj.m[15] = 0;
    Matrix expected, out;
    matrixMultiply(&expected, a, proj);
    matrixMultiplyAffineByFull(&out, a, proj);
    expectNear(out, expected);
}

TEST(Matrix, InversesUndoTheMatrix)
{
    const Matrix a = sampleAffine();
    Matrix inv, product;
    matrixInverseAffine(&inv, a);
    matrixMultiply(&product, a, inv);
    expectNear(product, Matrix::identity());

    Matrix full = a;
    full.m[3] = 0.2f;
    full.m[7] = -0.1f;
    full.m[0] = 0;  // forces a pivot row swap
    matrixInverse(&inv, full);
    matrixMultiply(&product, full, inv);
    expectNear(product, Matrix::identity(), 1e-4f);
}

TEST(Matrix, InverseAffineOfRotationIsTransposeWithNegatedTranslation)
{
    Matrix m = Matrix::rotationY(0.5f);
    m.m[12] = 1;
    m.m[13] = 2;
    m.m[14] = 3;
    Matrix inv;
    matrixInverseAffine(&inv, m);
    const Matrix rt = Matrix::rotationY(0.5f).transposed();
    const Vector3 t = Vector3::transformNormal({-1, -2, -3}, rt);
    Matrix expected = rt;
    expected.m[12] = t.x;
    expected.m[13] = t.y;
    expected.m[14] = t.z;
    expectNear(inv, expected);
}

TEST(Matrix, InverseAffineOfATinyScaleStaysFinite)
{
    // The determinant (2e-39) is below the smallest normal float and its
    // reciprocal beyond the largest, but the inverse is an ordinary float.
    ReportCapture capture(3, false);
    Matrix m = Matrix::scaling(1e-13f, 2e-13f, 1e-13f);
    m.m[12] = 1e-13f;
    Matrix inv;
    matrixInverseAffine(&inv, m);
    EXPECT_TRUE(ReportCapture::shown().empty());
    const Vector3 back = Vector3::transformCoord({1e-13f, 2e-13f, 1e-13f}, inv);
    EXPECT_NEAR(inv.m[0], 1e13f, 1e8f);
    EXPECT_NEAR(inv.m[5], 5e12f, 5e7f);
    EXPECT_NEAR(inv.m[10], 1e13f, 1e8f);
    EXPECT_NEAR(back.x, 0.0f, 1e-5f);
    EXPECT_NEAR(back.y, 1.0f, 1e-5f);
    EXPECT_NEAR(back.z, 1.0f, 1e-5f);
}

TEST(Matrix, SingularInversesReportAndGiveIdentity)
{
    ReportCapture capture(3, false);
    Matrix zeroRow = sampleAffine();
    zeroRow.m[4] = zeroRow.m[5] = zeroRow.m[6] = zeroRow.m[7] = 0;
    Matrix out;
    matrixInverse(&out, zeroRow);
    EXPECT_EQ(out, Matrix::identity());
    matrixInverseAffine(&out, zeroRow);
    EXPECT_EQ(out, Matrix::identity());
    ASSERT_EQ(ReportCapture::shown().size(), 2u);
    EXPECT_EQ(ReportCapture::shown()[0].caption, "Assertion failed");
}

TEST(Matrix, EulerPackingAndRowOperations)
{
    float e[3];
    matrixToEuler(e, Matrix::identity());
    EXPECT_EQ(e[0], 0.0f);
    EXPECT_EQ(e[1], 0.0f);
    EXPECT_EQ(e[2], 0.0f);

    Matrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = static_cast<float>(i);
    float p43[12], p33[9];
    matrixPack4x3(p43, m);
    matrixPack3x3(p33, m);
    const float e43[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    const float e33[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(p43[i], e43[i]);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(p33[i], e33[i]);

    Matrix s;
    matrixScaleRow(&s, m, 1, 2);
    EXPECT_EQ(s.m[5], 10.0f);
    matrixSwapRows(&s, m, 0, 3);
    EXPECT_EQ(s.m[0], 12.0f);
    EXPECT_EQ(s.m[12], 0.0f);
    const float cols[4] = {1, 2, 3, 4};
    matrixScaleColumns(&m, cols);
    EXPECT_EQ(m.m[7], 28.0f);
}

TEST(Random, MatchesTheRuntimeSequence)
{
    runtimeSrand(1);
    EXPECT_EQ(runtimeRand(), 41);
    EXPECT_EQ(runtimeRand(), 18467);
    EXPECT_EQ(runtimeRand(), 6334);
    EXPECT_EQ(runtimeRand(), 26500);
    runtimeSrand(1);
    EXPECT_EQ(runtimeRand(), 41);
}
