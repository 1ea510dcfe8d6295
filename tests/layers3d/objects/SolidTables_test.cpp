#include "objects/SolidTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <tuple>

namespace {

struct TSolid {
  const char* Name;
  const TdxSolidTable& Table;
  size_t Vertices, Indices, Positions;
  // Where a front face must point, seen from a point of it: away from the centre, or +Z for the plane.
  bool Flat;
};

// Every vertex repeated only where a seam, a pole or a hard edge needs it; the cube, sphere, cylinder and cone
// need fewer repeats than the design's own tables held.
const TSolid Solids[] = {
    {"Plane", PlaneTable, 121, 600, 121, true},        {"Cube", CubeTable, 322, 1440, 242, false},
    {"Sphere", SphereTable, 387, 2160, 362, false},    {"Cylinder", CylinderTable, 154, 648, 110, false},
    {"RoundCube", RoundCubeTable, 202, 612, 104, false}, {"Cone", ConeTable, 127, 600, 82, false},
};

TdxVector At(const TdxTexVertexNormal& V) { return Vector3D(V.X, V.Y, V.Z); }
TdxVector NormalOf(const TdxTexVertexNormal& V) { return Vector3D(V.NX, V.NY, V.NZ, 0); }
// The face normal the renderer takes: fronts are clockwise seen from where it points.
TdxVector FaceNormal(const TdxSolidTable& T, size_t First) {
  const TdxVector a = At(T.Vertices[T.Indices[First]]), b = At(T.Vertices[T.Indices[First + 1]]),
                  c = At(T.Vertices[T.Indices[First + 2]]);
  return Vector3DCross(Vector3DSubtract(c, a), Vector3DSubtract(b, a));
}
TdxVector Outward(const TSolid& S, const TdxVector& P) { return S.Flat ? Vector3D(0, 0, 1, 0) : P; }
std::tuple<float, float, float> Key(const TdxTexVertexNormal& V) { return {V.X, V.Y, V.Z}; }

TEST(SolidTables, CountsBoundsAndIndicesHoldForEverySolid) {
  for (const TSolid& s : Solids) {
    SCOPED_TRACE(s.Name);
    EXPECT_EQ(s.Table.Vertices.size(), s.Vertices);
    EXPECT_EQ(s.Table.Indices.size(), s.Indices);
    std::set<std::tuple<float, float, float>> positions;
    for (const TdxTexVertexNormal& v : s.Table.Vertices) {
      positions.insert(Key(v));
      for (float c : {v.X, v.Y, v.Z}) {
        EXPECT_GE(c, -0.5f);
        EXPECT_LE(c, 0.5f);
      }
    }
    EXPECT_EQ(positions.size(), s.Positions);
    // Each solid spans the whole unit box on every axis (the plane lies flat in z = -0.5).
    for (int axis = 0; axis < 3; ++axis) {
      float lo = 1, hi = -1;
      for (const TdxTexVertexNormal& v : s.Table.Vertices) {
        const float c = axis == 0 ? v.X : axis == 1 ? v.Y : v.Z;
        lo = std::min(lo, c);
        hi = std::max(hi, c);
      }
      // The sphere's vertices meet its box only at the poles; elsewhere they lie a chord's depth inside.
      const float reach = std::string(s.Name) == "Sphere" && axis < 2 ? 0.005f : 0;
      EXPECT_NEAR(lo, -0.5f, reach) << "axis " << axis;
      EXPECT_NEAR(hi, s.Flat && axis == 2 ? -0.5f : 0.5f, reach) << "axis " << axis;
    }
    std::vector<bool> used(s.Table.Vertices.size());
    for (uint16_t i : s.Table.Indices) {
      ASSERT_LT(i, s.Table.Vertices.size());
      used[i] = true;
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "vertices in no triangle";
  }
}

TEST(SolidTables, FrontsAreClockwiseSeenFromOutsideAndNormalsPointAway) {
  for (const TSolid& s : Solids) {
    SCOPED_TRACE(s.Name);
    int degenerate = 0;
    for (size_t t = 0; t < s.Table.Indices.size(); t += 3) {
      const TdxVector n = FaceNormal(s.Table, t);
      if (Vector3DLength(n) < 1e-7f) {
        ++degenerate;
        continue;
      }
      const TdxVector centroid = Vector3DScale(Vector3DAdd(Vector3DAdd(At(s.Table.Vertices[s.Table.Indices[t]]),
                                                                       At(s.Table.Vertices[s.Table.Indices[t + 1]])),
                                                           At(s.Table.Vertices[s.Table.Indices[t + 2]])),
                                               1.f / 3);
      EXPECT_GT(Vector3DDot(n, Outward(s, centroid)), 0) << "triangle " << t / 3;
      // Each corner's normal leans the way of the face.
      for (size_t k = t; k < t + 3; ++k)
        EXPECT_GT(Vector3DDot(NormalOf(s.Table.Vertices[s.Table.Indices[k]]), n), 0) << "triangle " << t / 3;
    }
    // Only the cone's apex holds triangles that cover nothing: one per segment in its last band, and its fan.
    EXPECT_EQ(degenerate, std::string(s.Name) == "Cone" ? 40 : 0);
    for (const TdxTexVertexNormal& v : s.Table.Vertices)
      EXPECT_GT(Vector3DDot(NormalOf(v), Outward(s, At(v))), 0) << v.X << "," << v.Y << "," << v.Z;
  }
}

// A vertex normal is the unnormalised sum of the face normals around its position, on its side of a hard edge:
// along a smooth surface every copy of a position carries the same sum.
TEST(SolidTables, NormalsAreUnnormalisedSumsOfTheFacesAround) {
  for (const TSolid& s : Solids) {
    SCOPED_TRACE(s.Name);
    // Face normals summed per vertex entry, then per position over the entries pointing the same way.
    std::vector<TdxVector> own(s.Table.Vertices.size(), Vector3D(0, 0, 0, 0));
    for (size_t t = 0; t < s.Table.Indices.size(); t += 3)
      for (size_t k = t; k < t + 3; ++k)
        own[s.Table.Indices[k]] = Vector3DAdd(own[s.Table.Indices[k]], FaceNormal(s.Table, t));
    for (size_t i = 0; i < s.Table.Vertices.size(); ++i) {
      const TdxTexVertexNormal& v = s.Table.Vertices[i];
      TdxVector sum = Vector3D(0, 0, 0, 0);
      for (size_t j = 0; j < s.Table.Vertices.size(); ++j) {
        const TdxTexVertexNormal& w = s.Table.Vertices[j];
        if (Key(w) == Key(v) && NormalOf(w) == NormalOf(v)) sum = Vector3DAdd(sum, own[j]);
      }
      const float scale = std::max(Vector3DLength(sum), 1e-6f);
      EXPECT_NEAR(v.NX, sum.X, 1e-4f * scale) << i;
      EXPECT_NEAR(v.NY, sum.Y, 1e-4f * scale) << i;
      EXPECT_NEAR(v.NZ, sum.Z, 1e-4f * scale) << i;
    }
  }
}

TEST(SolidTables, ThePlaneIsAnElevenByElevenGridWithTheGivenFirstRows) {
  const auto& v = PlaneTable.Vertices;
  EXPECT_EQ(v[0], MeshVertex(-0.5f, -0.5f, -0.5f, 0, 0, 0.02f, 0, 1));
  EXPECT_FLOAT_EQ(v[10].X, 0.5f);
  EXPECT_FLOAT_EQ(v[10].Y, -0.5f);
  EXPECT_FLOAT_EQ(v[10].TU, 1);
  EXPECT_FLOAT_EQ(v[10].TV, 1);
  for (int r = 0; r <= 10; ++r)
    for (int c = 0; c <= 10; ++c) {
      const TdxTexVertexNormal& p = v[size_t(r * 11 + c)];
      EXPECT_NEAR(p.X, -0.5f + 0.1f * c, 1e-6f);
      EXPECT_NEAR(p.Y, -0.5f + 0.1f * r, 1e-6f);
      EXPECT_FLOAT_EQ(p.Z, -0.5f);
      EXPECT_NEAR(p.TU, p.X + 0.5f, 1e-6f);
      EXPECT_NEAR(p.TV, 0.5f - p.Y, 1e-6f);
    }
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) {
      const uint16_t a = uint16_t(r * 11 + c);
      const size_t t = size_t(r * 10 + c) * 6;
      const std::vector<uint16_t> cell(PlaneTable.Indices.begin() + long(t), PlaneTable.Indices.begin() + long(t + 6));
      EXPECT_EQ(cell, (std::vector<uint16_t>{uint16_t(a + 11), uint16_t(a + 12), a, uint16_t(a + 1), a,
                                             uint16_t(a + 12)}));
    }
}

// Which face a cube vertex belongs to, by its normal, and the texture coordinate that face gives it.
TEST(SolidTables, EveryCubeVertexFollowsTheTextureRuleOfItsFace) {
  int onFaces[6] = {};
  for (size_t i = 0; i < CubeTable.Vertices.size(); ++i) {
    const TdxTexVertexNormal& v = CubeTable.Vertices[i];
    float u, w;
    if (std::fabs(v.NZ) > std::fabs(v.NX) && std::fabs(v.NZ) > std::fabs(v.NY)) {
      u = v.NZ < 0 ? 0.5f - v.X : v.X + 0.5f;
      w = 0.5f - v.Y;
      ++onFaces[v.NZ < 0 ? 0 : 1];
    } else {
      // The sides in turn about Z from -Y, counter-clockwise seen from +Z, u along each.
      w = 0.5f - v.Z;
      if (v.NY < -std::fabs(v.NX))
        u = v.X + 0.5f, ++onFaces[2];
      else if (v.NX > std::fabs(v.NY))
        u = v.Y + 0.5f, ++onFaces[3];
      else if (v.NY > std::fabs(v.NX))
        u = 0.5f - v.X, ++onFaces[4];
      else
        u = 0.5f - v.Y, ++onFaces[5];
    }
    EXPECT_NEAR(v.TU, u, 1e-6f) << i;
    EXPECT_NEAR(v.TV, w, 1e-6f) << i;
  }
  // 7 x 7 on each end face, 7 x 8 on each side.
  for (int f = 0; f < 6; ++f) EXPECT_EQ(onFaces[f], f < 2 ? 49 : 56) << f;
  // The -Z face first, then the +Z face, then the side rings inside the edges.
  EXPECT_FLOAT_EQ(CubeTable.Vertices[0].Z, -0.5f);
  EXPECT_FLOAT_EQ(CubeTable.Vertices[49].Z, 0.5f);
  EXPECT_FLOAT_EQ(CubeTable.Vertices[98].Z, -0.5f + 1.f / 7);
  EXPECT_FLOAT_EQ(CubeTable.Vertices[98 + 143].Z, 0.5f - 1.f / 7);
}

TEST(SolidTables, TheSphereIsGeodesicWithLongitudeAndPolarAngleAsTexture) {
  const auto& v = SphereTable.Vertices;
  // The icosahedron first: its poles on Z, two rings of five at +-0.2236.
  EXPECT_FLOAT_EQ(v[0].Z, 0.5f);
  EXPECT_FLOAT_EQ(v[11].Z, -0.5f);
  for (size_t i = 1; i <= 10; ++i) EXPECT_NEAR(std::fabs(v[i].Z), 0.2236f, 1e-4f) << i;
  float lo = 1, hi = 0;
  for (const TdxTexVertexNormal& p : v) {
    const float r = std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z);
    EXPECT_NEAR(r, 0.5f, 0.0015f);
    EXPECT_NEAR(p.TV, std::acos(std::clamp(p.Z / r, -1.f, 1.f)) / std::numbers::pi_v<float>, 1e-5f);
    lo = std::min(lo, p.TU);
    hi = std::max(hi, p.TU);
    if (std::fabs(p.Z) > 0.4999f) continue;  // a pole has no longitude
    // Longitude over a turn from 0.5 at +X, or one less on the seam's copies.
    float u = 0.5f + std::atan2(p.Y, p.X) / (2 * std::numbers::pi_v<float>);
    u -= std::floor(u);
    EXPECT_TRUE(std::fabs(p.TU - u) < 1e-5f || std::fabs(p.TU - (u - 1)) < 1e-5f || std::fabs(u - 1) < 1e-5f)
        << p.TU << " " << u;
  }
  EXPECT_NEAR(lo, -0.2f, 1e-5f);
  EXPECT_NEAR(hi, 0.984f, 1e-3f);
  // No triangle runs back across the texture.
  for (size_t t = 0; t < SphereTable.Indices.size(); t += 3) {
    const float a = v[SphereTable.Indices[t]].TU, b = v[SphereTable.Indices[t + 1]].TU,
                c = v[SphereTable.Indices[t + 2]].TU;
    EXPECT_LT(std::max({a, b, c}) - std::min({a, b, c}), 0.5f) << t / 3;
  }
}

// The round solids about X: their rings, the texture along the axis and around it.
TEST(SolidTables, TheCylinderAndConeFollowTheirRingsAndTextureRules) {
  for (const TdxTexVertexNormal& p : CylinderTable.Vertices) {
    EXPECT_NEAR(p.TV, p.X + 0.5f, 1e-6f);
    if (p.Y == 0 && p.Z == 0) continue;  // an end's centre
    // The 18-gon stretched in Y so that it spans the box: z = 0.5 cos a, y = 0.5 sin a / sin 80.
    const float a = std::atan2(p.Y * std::sin(80 * std::numbers::pi_v<float> / 180), p.Z);
    const float step = a / (20 * std::numbers::pi_v<float> / 180);
    EXPECT_NEAR(step, std::round(step), 1e-4f);
    float u = 0.75f + std::round(step) / 18;
    u -= std::floor(u);
    EXPECT_TRUE(std::fabs(p.TU - u) < 1e-5f || std::fabs(p.TU - (u - 1)) < 1e-5f) << p.TU << " " << u;
  }
  std::set<float> rings;
  for (const TdxTexVertexNormal& p : ConeTable.Vertices) {
    EXPECT_NEAR(p.TV, 0.5f - p.X, 1e-6f);
    // The radius narrows linearly to the apex.
    EXPECT_NEAR(std::hypot(p.Y, p.Z), p.X == -0.5f && p.NX < 0 && p.Y == 0 && p.Z == 0 ? 0 : 0.25f - p.X / 2,
                1e-6f);
    rings.insert(p.X);
  }
  EXPECT_EQ(rings, (std::set<float>{-0.5f, -0.25f, 0, 0.25f, 0.5f}));
}

TEST(SolidTables, TheRoundCubeStartsWithTheGivenVerticesAndTexturesItsBandAroundThePerimeter) {
  const auto& v = RoundCubeTable.Vertices;
  EXPECT_EQ(std::make_tuple(v[0].X, v[0].Y, v[0].Z, v[0].TU, v[0].TV), std::make_tuple(-0.42f, 0.42f, 0.5f, 0.08f, 0.08f));
  EXPECT_EQ(std::make_tuple(v[1].X, v[1].Y, v[1].Z, v[1].TU, v[1].TV), std::make_tuple(0.42f, 0.42f, 0.5f, 0.92f, 0.08f));
  std::set<float> across;
  int band = 0;
  for (const TdxTexVertexNormal& p : v) {
    // Across an edge: one coordinate still within the flat span (corner patches have their own steps).
    const bool onEdge = std::fabs(p.X) <= 0.4201f || std::fabs(p.Y) <= 0.4201f || std::fabs(p.Z) <= 0.4201f;
    for (float c : {p.X, p.Y, p.Z})
      if (onEdge && std::fabs(c) > 0.41f) across.insert(std::fabs(c));
    const bool projected = std::fabs(p.TU - (p.X + 0.5f)) < 1e-5f &&
                           std::fabs(p.TV - (p.Z >= 0 ? 0.5f - p.Y : 0.5f + p.Y)) < 1e-5f;
    if (std::fabs(p.Z) > 0.4201f) {
      EXPECT_TRUE(projected) << p.X << "," << p.Y << "," << p.Z;
    } else if (!projected) {
      // The band: v from 1 at z = -0.42 to 0 at 0.42.
      ++band;
      EXPECT_NEAR(p.TV, (0.42f - p.Z) / 0.84f, 1e-5f);
      EXPECT_GE(p.TU, 0);
      EXPECT_LE(p.TU, 1);
    }
  }
  // Four steps across every rounded edge; the band has the four vertical edges' strips and its seam.
  EXPECT_EQ(across.size(), 4u);
  EXPECT_NEAR(*across.begin(), 0.42f, 1e-6f);
  EXPECT_NEAR(*std::next(across.begin()), 0.46f, 1e-6f);
  EXPECT_NEAR(*std::next(across.begin(), 2), 0.4893f, 1e-4f);
  EXPECT_EQ(band, 4 * 8 + 2);
}

}  // namespace
