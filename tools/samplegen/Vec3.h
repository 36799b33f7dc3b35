/*
 * A small value type with the vector arithmetic the geometry needs; its operations return new
 * results and leave their operands unchanged.
 */
#pragma once

#include <cmath>

// A point or direction of the generated geometry.
struct Vec3
{
    float x = 0, y = 0, z = 0;

    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    float dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float length() const { return std::sqrt(dot(*this)); }
    Vec3 normalized() const
    {
        const float l = length();
        // A zero vector comes back as it is, avoiding a division by zero, so the result may have
        // length 0.
        return l > 0 ? *this * (1 / l) : *this;
    }
};
