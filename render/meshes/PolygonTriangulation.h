#pragma once

#include "foundation/Vector.h"

#include <cstdint>
#include <vector>

struct MeshPolygon;

// Cutting one polygon of any shape into triangles. A polygon is given as its
// corner count, the point index of each corner and the mesh's point array;
// triangles come back as corner numbers local to the polygon (0 … n−1),
// three per triangle, in the polygon's own winding.

// Ear clipping over the ring of corners. A simple polygon gives n − 2
// triangles that cover it exactly, whatever corner it starts at; a
// self-intersecting one is still covered completely.
std::vector<int> triangulatePolygon(const Vector3* points, const uint32_t* indices, int count);

// The polygon's normal by Newell's method (not normalised): its length is
// twice the polygon's area, and it does not depend on the first corners
// being convex or apart.
Vector3 polygonNormal(const Vector3* points, const uint32_t* indices, int count);

// Alternating fan from both ends, for convex polygons: n = 4 gives
// (0, 1, 3), (1, 2, 3).
std::vector<int> zigzagTriangulate(int count);

// The same for a polygon of a mesh, whose point array gives the positions.
// A polygon without a mesh, or with a point index the mesh does not have,
// gives no triangles and a zero normal.
std::vector<int> triangulatePolygon(const MeshPolygon& polygon);
Vector3 polygonNormal(const MeshPolygon& polygon);
