#include "foundation/Color4f.h"
#include "foundation/Matrix.h"
#include "foundation/Report.h"
#include "foundation/Vector.h"

#include <cmath>
#include <utility>

float Vector3::lengthOf() const
{
    return std::sqrt(x * x + y * y + z * z);
}

float Vector3::normalize()
{
    const float len = lengthOf();
    if (len != 0.0f)
    {
        const float inv = 1.0f / len;
        x *= inv;
        y *= inv;
        z *= inv;
    }
    return len;
}

Vector3 Vector3::transformCoord(const Vector3& v, const Matrix& m)
{
    return {v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8] + m.m[12],
            v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9] + m.m[13],
            v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10] + m.m[14]};
}

Vector3 Vector3::transformNormal(const Vector3& v, const Matrix& m)
{
    return {v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8],
            v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9],
            v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10]};
}

Vector4 Vector3::transform(const Vector3& v, const Matrix& m)
{
    return Vector4::transform(Vector4{v.x, v.y, v.z, 1.0f}, m);
}

Vector4 Vector4::transform(const Vector4& v, const Matrix& m)
{
    Vector4 r;
    float* out = &r.x;
    for (int c = 0; c < 4; ++c)
        out[c] = v.x * m.m[c] + v.y * m.m[4 + c] + v.z * m.m[8 + c] + v.w * m.m[12 + c];
    return r;
}

namespace
{
uint32_t channelByte(float c)
{
    // A NaN fails both comparisons and would convert to garbage: make it 0.
    if (std::isnan(c) || c <= 0.0f)
        return 0;
    if (c >= 1.0f)
        return 255;
    return static_cast<uint32_t>(static_cast<int>(c * 255.0f + 0.5f));
}
}

uint32_t Color4f::toARGB() const
{
    return channelByte(a) << 24 | channelByte(r) << 16 | channelByte(g) << 8 | channelByte(b);
}

Color4f Color4f::fromARGB(uint32_t argb)
{
    const float k = 1.0f / 255.0f;
    return {((argb >> 16) & 0xFF) * k, ((argb >> 8) & 0xFF) * k, (argb & 0xFF) * k, ((argb >> 24) & 0xFF) * k};
}

Color4f Color4f::fromXRGB(uint32_t xrgb)
{
    Color4f c = fromARGB(xrgb);
    c.a = 1.0f;
    return c;
}

Matrix Matrix::identity()
{
    return Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

Matrix Matrix::translation(float x, float y, float z)
{
    Matrix r = identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Matrix Matrix::scaling(float x, float y, float z)
{
    Matrix r = identity();
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

Matrix Matrix::rotationX(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    Matrix r = identity();
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    return r;
}

Matrix Matrix::rotationY(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    Matrix r = identity();
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return r;
}

Matrix Matrix::rotationZ(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    Matrix r = identity();
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

Matrix Matrix::transposed() const
{
    Matrix r;
    matrixTranspose(&r, *this);
    return r;
}

Matrix Matrix::operator*(const Matrix& b) const
{
    Matrix r;
    matrixMultiply(&r, *this, b);
    return r;
}

bool Matrix::operator==(const Matrix& o) const
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != o.m[i])
            return false;
    return true;
}

void matrixTranspose(Matrix* out, const Matrix& m)
{
    const Matrix src = m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[4 * r + c] = src.m[4 * c + r];
}

void matrixPack4x3(float* out, const Matrix& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            *out++ = m.m[4 * r + c];
}

void matrixPack3x3(float* out, const Matrix& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            *out++ = m.m[4 * r + c];
}

void matrixScaleColumns(Matrix* m, const float s[4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m->m[4 * r + c] *= s[c];
}

void matrixMultiply(Matrix* out, const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[4 * i + j] = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] + a.m[4 * i + 2] * b.m[8 + j] +
                             a.m[4 * i + 3] * b.m[12 + j];
    *out = r;
}

void matrixMultiplyAffineByFull(Matrix* out, const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            float v = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] + a.m[4 * i + 2] * b.m[8 + j];
            if (i == 3)
                v += b.m[12 + j];
            r.m[4 * i + j] = v;
        }
    *out = r;
}

void matrixMultiplyAffine(Matrix* out, const Matrix& a, const Matrix& b)
{
    // Computed into a local so the output may alias either input.
    Matrix r;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            float v = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] + a.m[4 * i + 2] * b.m[8 + j];
            if (i == 3)
                v += b.m[12 + j];
            r.m[4 * i + j] = v;
        }
        r.m[4 * i + 3] = i == 3 ? 1.0f : 0.0f;
    }
    *out = r;
}

void matrixInverseAffine(Matrix* out, const Matrix& m)
{
    // In double: the determinant of a small scale underflows a float (or its
    // reciprocal overflows) long before the inverse itself leaves the range.
    const double a = m.m[0], b = m.m[1], c = m.m[2];
    const double d = m.m[4], e = m.m[5], f = m.m[6];
    const double g = m.m[8], h = m.m[9], i = m.m[10];
    const double c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    const double det = a * c00 + b * c01 + c * c02;
    if (det == 0.0 || !std::isfinite(det))
    {
        reportAssert(!"Singular trans mat encountered.\n");
        *out = Matrix::identity();
        return;
    }
    const double k = 1.0 / det;
    const double inv[9] = {
        c00 * k, (c * h - b * i) * k, (b * f - c * e) * k,  //
        c01 * k, (a * i - c * g) * k, (c * d - a * f) * k,  //
        c02 * k, (b * g - a * h) * k, (a * e - b * d) * k,
    };
    Matrix r;
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
            r.m[4 * row + col] = static_cast<float>(inv[3 * row + col]);
        r.m[4 * row + 3] = 0.0f;
    }
    const double tx = m.m[12], ty = m.m[13], tz = m.m[14];
    for (int j = 0; j < 3; ++j)
        r.m[12 + j] = static_cast<float>(-(tx * inv[j] + ty * inv[3 + j] + tz * inv[6 + j]));
    r.m[15] = 1.0f;
    *out = r;
}

void matrixInverse(Matrix* out, const Matrix& src)
{
    Matrix m = src;
    Matrix inv = Matrix::identity();
    for (int col = 0; col < 4; ++col)
    {
        if (m(col, col) == 0.0f)
        {
            int row = col + 1;
            while (row < 4 && m(row, col) == 0.0f)
                ++row;
            if (row == 4)
            {
                reportAssert(!"Singular trans mat encountered.\n");
                *out = Matrix::identity();
                return;
            }
            for (int c = 0; c < 4; ++c)
            {
                std::swap(m(col, c), m(row, c));
                std::swap(inv(col, c), inv(row, c));
            }
        }
        const float pivot = m(col, col);
        if (pivot != 1.0f)
        {
            for (int c = 0; c < 4; ++c)
            {
                m(col, c) /= pivot;
                inv(col, c) /= pivot;
            }
        }
        for (int row = 0; row < 4; ++row)
        {
            if (row == col)
                continue;
            const float factor = m(row, col);
            if (factor == 0.0f)
                continue;
            for (int c = 0; c < 4; ++c)
            {
                m(row, c) -= factor * m(col, c);
                inv(row, c) -= factor * inv(col, c);
            }
        }
    }
    *out = inv;
}

void matrixToEuler(float out[3], const Matrix& m)
{
    out[0] = std::atan2(m.m[9], std::sqrt(m.m[8] * m.m[8] + m.m[10] * m.m[10]));
    out[1] = std::atan2(m.m[8], m.m[10]);
    out[2] = 0.0f;
}

void matrixScaleRow(Matrix* out, const Matrix& m, int row, float s)
{
    Matrix r = m;
    for (int c = 0; c < 4; ++c)
        r.m[4 * row + c] *= s;
    *out = r;
}

void matrixSwapRows(Matrix* out, const Matrix& m, int a, int b)
{
    Matrix r = m;
    for (int c = 0; c < 4; ++c)
        std::swap(r.m[4 * a + c], r.m[4 * b + c]);
    *out = r;
}
