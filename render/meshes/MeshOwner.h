#pragma once

#include "foundation/Matrix.h"

#include <cstdint>

class Mesh;

// What a mesh reads of the object it is drawn for. scene/ implements it on
// its objects; the names differ from the node's own so that they cannot
// clash with them.
class MeshOwner
{
public:
    // Bit of the shadow options: the object casts shadows.
    static constexpr uint32_t CASTS_SHADOWS = 2;

    // The object's world matrix at t.
    virtual Matrix ownerMatrix(double t) = 0;
    // The LightWave shadow option bits.
    virtual uint32_t ownerShadowOptions() const = 0;
    // The mesh of the nearest level of detail, or null: a mirror's plane
    // comes from its points.
    virtual Mesh* ownerFirstMesh() = 0;

protected:
    ~MeshOwner() = default;
};
