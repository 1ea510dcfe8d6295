#pragma once
// The built-in solids' meshes, written at build time by tools/solidgen.cpp: unit-sized and centred (-0.5 .. 0.5),
// fronts clockwise, normals the unnormalised sums of the triangles around each vertex.
#include <cstdint>
#include <span>

#include "values/Math3D.h"

struct TdxSolidTable {
  std::span<const TdxTexVertexNormal> Vertices;
  std::span<const uint16_t> Indices;
};

// An 11 x 11 grid in z = -0.5 facing +Z.
extern const TdxSolidTable PlaneTable;
// The box's surface in 6 x 6 x 7 cells.
extern const TdxSolidTable CubeTable;
// A geodesic sphere: the icosahedron, its poles on Z, every edge cut in six.
extern const TdxSolidTable SphereTable;
// Along X: an 18-gon in six rings, a fan at each end.
extern const TdxSolidTable CylinderTable;
// The box with edges and corners rounded by 0.08 in steps of 30 degrees.
extern const TdxSolidTable RoundCubeTable;
// Along X: the base at x = -0.5, the apex at x = 0.5, twenty segments around.
extern const TdxSolidTable ConeTable;
