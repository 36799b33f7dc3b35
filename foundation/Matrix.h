#pragma once

// 4 × 4 single-precision matrix, row-major, used with row vectors (v × M),
// translation in the fourth row. An affine matrix has its fourth column
// taken as (0, 0, 0, 1).
struct Matrix
{
    float m[16];

    float& operator()(int r, int c) { return m[4 * r + c]; }
    float operator()(int r, int c) const { return m[4 * r + c]; }

    static Matrix identity();
    static Matrix translation(float x, float y, float z);
    static Matrix scaling(float x, float y, float z);
    static Matrix rotationX(float a);
    static Matrix rotationY(float a);
    static Matrix rotationZ(float a);

    Matrix transposed() const;
    Matrix operator*(const Matrix& b) const;
    bool operator==(const Matrix& o) const;
};

void matrixTranspose(Matrix* out, const Matrix& m);
// Rows 0..3, first three elements each: 12 floats.
void matrixPack4x3(float* out, const Matrix& m);
// Upper-left 3 × 3, row by row: 9 floats.
void matrixPack3x3(float* out, const Matrix& m);
// M × diag(s), in place.
void matrixScaleColumns(Matrix* m, const float s[4]);
void matrixMultiply(Matrix* out, const Matrix& a, const Matrix& b);
// A affine, B full: all 16 floats written.
void matrixMultiplyAffineByFull(Matrix* out, const Matrix& a, const Matrix& b);
// A and B affine: columns 0-2 computed, column 3 set to (0, 0, 0, 1).
void matrixMultiplyAffine(Matrix* out, const Matrix& a, const Matrix& b);
// Inverse of an affine matrix; a singular one reports and gives the identity.
void matrixInverseAffine(Matrix* out, const Matrix& m);
// General inverse by Gauss-Jordan elimination; a singular one reports and
// gives the identity.
void matrixInverse(Matrix* out, const Matrix& m);
void matrixToEuler(float out[3], const Matrix& m);
void matrixScaleRow(Matrix* out, const Matrix& m, int row, float s);
void matrixSwapRows(Matrix* out, const Matrix& m, int a, int b);
