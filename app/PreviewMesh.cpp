/*
 * Fills a mesh's vertex grid row by row, then joins neighbouring vertices into two triangles per
 * cell and leaves the normals to the mesh itself.
 */
#include "PreviewMesh.h"

#include <cmath>
#include <numbers>

#include "values/MeshData.h"

namespace {
constexpr int GridSize = 40;
constexpr float Last = GridSize - 1;
// Keeps the texture coordinates just inside the texture.
constexpr float TexScale = 0.999f;
}  // namespace

void BuildPreviewMesh(TdxMeshData& AMesh) {
  auto& vertices = AMesh.Vertices();
  vertices.assign(GridSize * GridSize, {});
  for (int i = 0; i < GridSize; ++i)
    for (int j = 0; j < GridSize; ++j) {
      const float u = float(j) / Last, w = float(i) / Last;
      // Zero at both side edges and nearly 1 in the middle, so the height runs from -0.5 to about
      // 0.5.
      const float arch = float(std::sin(std::numbers::pi * j / Last));
      vertices[i * GridSize + j] =
          MeshVertex(u - 0.5f, arch - 0.5f, w - 0.5f, 0, -1, 0, TexScale * u, 1 - TexScale * w);
    }
  auto& indices = AMesh.Indices();
  indices.assign(GridSize * GridSize * 6, 0);
  for (int i = 0; i < GridSize - 1; ++i)
    for (int j = 0; j < GridSize - 1; ++j) {
      const int a = i * GridSize + j, b = a + 1, c = a + GridSize, d = c + 1;
      // The slot follows the vertex number, so the last column's six indices in each row are
      // skipped and stay 0.
      uint16_t* cell = &indices[size_t(a) * 6];
      cell[0] = uint16_t(a);
      cell[1] = uint16_t(c);
      cell[2] = uint16_t(b);
      cell[3] = uint16_t(c);
      cell[4] = uint16_t(d);
      cell[5] = uint16_t(b);
    }
  AMesh.CalcNormals();
}
