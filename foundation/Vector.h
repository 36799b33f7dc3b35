#pragma once

struct Matrix;

struct Vector4
{
    float x, y, z, w;

    // v × M with all four columns.
    static Vector4 transform(const Vector4& v, const Matrix& m);
};

struct Vector3
{
    float x, y, z;

    void set(float nx, float ny, float nz)
    {
        x = nx;
        y = ny;
        z = nz;
    }
    // Divides by the length and returns it; a zero vector is left alone.
    float normalize();
    float lengthOf() const;
    float dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3 cross(const Vector3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3& operator+=(const Vector3& o) { return *this = *this + o; }
    Vector3& operator-=(const Vector3& o) { return *this = *this - o; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }

    // (x, y, z, 1) × M with the translation row, no division by w.
    static Vector3 transformCoord(const Vector3& v, const Matrix& m);
    void transformCoordInPlace(const Matrix& m) { *this = transformCoord(*this, m); }
    // v × the upper-left 3 × 3 of M.
    static Vector3 transformNormal(const Vector3& v, const Matrix& m);
    void transformNormalInPlace(const Matrix& m) { *this = transformNormal(*this, m); }
    // (x, y, z, 1) × M with all four columns, w kept.
    static Vector4 transform(const Vector3& v, const Matrix& m);
};
