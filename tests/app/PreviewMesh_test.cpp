// The curved mesh the card is drawn on: its grid, its arch, its flipped texture rows, the index layout that leaves
// the last row and column as degenerate zeros, and normals that follow the arch.
#include "PreviewMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "values/MeshData.h"

namespace {

constexpr int N = 40;

// Stale content must not survive the rebuild.
const TdxMeshData& Built() {
  static TdxMeshData m;
  m.Vertices().resize(7);
  m.Indices().assign(20000, 5);
  BuildPreviewMesh(m);
  return m;
}

TEST(PreviewMesh, GridOf1600VerticesSpansTheUnitCubeWithAnArchAndFlippedTextureRows) {
  const TdxMeshData& m = Built();
  ASSERT_EQ(m.Vertices().size(), 1600u);
  const auto& v = m.Vertices();
  EXPECT_FLOAT_EQ(v[0].X, -0.5f);
  EXPECT_FLOAT_EQ(v[0].Y, -0.5f);
  EXPECT_FLOAT_EQ(v[0].Z, -0.5f);
  EXPECT_FLOAT_EQ(v[0].TU, 0);
  EXPECT_FLOAT_EQ(v[0].TV, 1);
  EXPECT_NEAR(v[19].Y, std::sin(19 * std::numbers::pi / 39) - 0.5, 1e-6);
  // Row i, column j: x across, z along the rows, y the arch that is -0.5 at both sides.
  struct {
    int I, J;
    float X, Y, Z, TU, TV;
  } const cases[] = {
      {0, 39, 0.5f, -0.5f, -0.5f, 0.999f, 1},
      {39, 0, -0.5f, -0.5f, 0.5f, 0, 0.001f},
      {39, 39, 0.5f, -0.5f, 0.5f, 0.999f, 0.001f},
      {13, 26, 26.0f / 39 - 0.5f, float(std::sin(std::numbers::pi * 26 / 39)) - 0.5f, 13.0f / 39 - 0.5f,
       0.999f * 26 / 39, 1 - 0.999f * 13 / 39},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "vertex " << c.I << "," << c.J);
    const auto& p = v[c.I * N + c.J];
    EXPECT_NEAR(p.X, c.X, 1e-6);
    EXPECT_NEAR(p.Y, c.Y, 1e-6);
    EXPECT_NEAR(p.Z, c.Z, 1e-6);
    EXPECT_NEAR(p.TU, c.TU, 1e-6);
    EXPECT_NEAR(p.TV, c.TV, 1e-6);
  }
}

TEST(PreviewMesh, CellsWriteTwoTrianglesEachAndTheLastRowAndColumnStayZero) {
  const TdxMeshData& m = Built();
  ASSERT_EQ(m.Indices().size(), 9600u);
  const auto& ix = m.Indices();
  int written = 0;
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      const size_t at = size_t(i * N + j) * 6;
      if (i == N - 1 || j == N - 1) {
        for (int k = 0; k < 6; ++k) EXPECT_EQ(ix[at + k], 0) << "cell " << i << "," << j;
        continue;
      }
      const int a = i * N + j, b = a + 1, c = a + N, d = c + 1;
      const int expected[6] = {a, c, b, c, d, b};
      for (int k = 0; k < 6; ++k) EXPECT_EQ(ix[at + k], expected[k]) << "cell " << i << "," << j;
      written += 6;
    }
  EXPECT_EQ(written, 9126);
}

TEST(PreviewMesh, NormalsAreRecomputedFromTheArch) {
  const TdxMeshData& m = Built();
  const auto& v = m.Vertices();
  // The stored (0, -1, 0) is replaced: on the rising left flank the normal leans sideways, at the crest it does not,
  // and on the falling right flank it leans the other way.
  const auto& left = v[20 * N + 5];
  const auto& crest = v[20 * N + 19];
  const auto& right = v[20 * N + 34];
  EXPECT_GT(std::fabs(left.NX), 1e-4f);
  EXPECT_LT(left.NX * right.NX, 0);
  EXPECT_LT(std::fabs(crest.NX), std::fabs(left.NX));
  for (const auto& p : {left, crest, right}) EXPECT_NEAR(p.NZ, 0, 1e-5f);
  // Every normal is on the same side of the surface.
  for (const auto& p : v) EXPECT_EQ(std::signbit(p.NY), std::signbit(crest.NY));
}

}  // namespace
