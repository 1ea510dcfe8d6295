/*
 * These tests cover a mesh's three faces: the text properties, the vertex and index arrays, and
 * the binary block stored under "Mesh". Text setters rebuild records in the arrays and raise
 * OnChange, while the Vertices and Indices references give direct access to the same data.
 * MeshBytes turns a whole mesh into bytes, so that two states can be compared in one step.
 * TRecordingFiler drives the reading and writing of the binary property without a real form file.
 */
#include "values/MeshData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/TestFiler.h"

namespace {

using testsupport::TRecordingFiler;

std::vector<uint8_t> MeshBytes(const TdxMeshData& Mesh) {
  TMemoryStream s;
  Mesh.WriteMesh(s);
  return s.Bytes();
}

// Bytes are copied in the host's memory order, so the expected block is little-endian only on a
// little-endian machine.
void AppendLE(std::vector<uint8_t>& Bytes, const void* Data, size_t Count) {
  const auto* p = static_cast<const uint8_t*>(Data);
  Bytes.insert(Bytes.end(), p, p + Count);
}

TEST(MeshData, TextViewsDecideTheVertexCountAndFillTheOtherFields) {
  TdxMeshData mesh;
  int changes = 0;
  mesh.OnChange = [&changes](TPersistent*) { ++changes; };
  EXPECT_EQ(mesh.GetPoints(), "");
  EXPECT_EQ(mesh.GetTriangleIndices(), "");

  mesh.SetPoints("0 0 0  1 0 0  0 1 0  ");
  mesh.SetTexCoordinates("0 0  1 0  0 1  ");
  ASSERT_EQ(mesh.Vertices().size(), 3u);
  EXPECT_EQ(mesh.Vertices()[1], MeshVertex(1, 0, 0, 0, 0, 0, 1, 0));
  EXPECT_EQ(mesh.Vertices()[2], MeshVertex(0, 1, 0, 0, 0, 0, 0, 1));
  // The list just set decides the count, so going from three points to one drops the other two
  // vertices.
  mesh.SetPoints("5 5 5  ");
  ASSERT_EQ(mesh.Vertices().size(), 1u);
  EXPECT_EQ(mesh.Vertices()[0], MeshVertex(5, 5, 5, 0, 0, 0, 0, 0));
  // Each of the three setter calls raised OnChange once.
  EXPECT_EQ(changes, 3);

  mesh.Vertices() = {MeshVertex(0, 0, 0, 0, 0, 1, 0, 0), MeshVertex(1, 0.5f, -1, 0.25f, 0, -1, 1, 0.33333f)};
  // Numbers are separated by one blank and every record, including the last, is closed by two.
  EXPECT_EQ(mesh.GetPoints(), "0 0 0  1 0.5 -1  ");
  EXPECT_EQ(mesh.GetNormals(), "0 0 1  0.25 0 -1  ");
  EXPECT_EQ(mesh.GetTexCoordinates(), "0 0  1 0.33333  ");
}

TEST(MeshData, ABadNumberEndsItsRecordQuietly) {
  struct TCase {
    const char* Points;
    std::vector<TdxPoint> Expected;
  };
  // Components missing from a cut-short record stay 0. In the first case x ends the record after
  // 1, and reading resumes with 3 as the start of the next one.
  const TCase cases[] = {
      {"1 x 3 4 5  ", {{1, 0, 0}, {3, 4, 5}}},
      {"1,2,3", {{1, 2, 3}}},
      {"1 2", {{1, 2, 0}}},
      // A leading blank is an empty token: a zero record of its own.
      {" 1 2 3", {{0, 0, 0}, {1, 2, 3}}},
      {"", {}},
  };
  for (const TCase& c : cases) {
    TdxMeshData mesh;
    mesh.SetPoints(c.Points);
    std::vector<TdxPoint> points;
    for (auto& v : mesh.Vertices()) points.push_back({v.X, v.Y, v.Z});
    EXPECT_EQ(points, c.Expected) << '"' << c.Points << '"';
  }
}

TEST(MeshData, TriangleIndicesReadIntegersKeptToSixteenBits) {
  TdxMeshData mesh;
  mesh.SetTriangleIndices("0 1 2  ");
  EXPECT_EQ(mesh.Indices(), (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(mesh.GetTriangleIndices(), "0 1 2  ");
  mesh.SetTriangleIndices("0 1 2");
  EXPECT_EQ(mesh.Indices(), (std::vector<uint16_t>{0, 1, 2}));
  // A bad index keeps the entry it would have replaced.
  mesh.SetTriangleIndices("65537 x 4 5 6 7");
  // 65537 keeps its low sixteen bits and becomes 1. The second 1 is not parsed at all: it is the
  // old entry at that position, left by the previous call, so this case depends on the indices set
  // just before.
  EXPECT_EQ(mesh.Indices(), (std::vector<uint16_t>{1, 1, 4, 5, 6, 7}));
  EXPECT_EQ(mesh.GetTriangleIndices(), "1 1 4  5 6 7  ");
}

TEST(MeshData, CalcNormalsSumsFaceNormalsAndSkipsIndicesThatNameNoVertex) {
  TdxMeshData mesh;
  // A flat quad in z = 0, its triangles clockwise as seen from +z, sharing the edge 0-2.
  mesh.SetPoints("0 0 0  0 1 0  1 1 0  1 0 0  ");
  mesh.SetNormals("9 9 9  9 9 9  9 9 9  9 9 9  ");
  mesh.SetTriangleIndices("0 1 2  0 2 3  ");
  mesh.CalcNormals();
  // Vertices 0 and 2 belong to both triangles and the others to one. The sums are not normalized,
  // so the shared corners end at length 2.
  const float lengths[] = {2, 1, 2, 1};
  for (size_t i = 0; i < 4; ++i) {
    const auto& v = mesh.Vertices()[i];
    EXPECT_EQ(v.NX, 0) << i;
    EXPECT_EQ(v.NY, 0) << i;
    EXPECT_FLOAT_EQ(v.NZ, lengths[i]) << i;
  }

  // Out-of-range entries and the triangles naming them are skipped; a short tail only clears normals.
  mesh.SetNormals("9 9 9  9 9 9  9 9 9  9 9 9  ");
  // Only the first triangle counts: the second names vertex 60000 and the lone 3 completes no
  // triangle. Vertex 3 still goes from 9 to 0, because its index was seen.
  mesh.Indices() = {0, 1, 2, 0, 2, 60000, 3};
  mesh.CalcNormals();
  EXPECT_FLOAT_EQ(mesh.Vertices()[0].NZ, 1);
  EXPECT_FLOAT_EQ(mesh.Vertices()[2].NZ, 1);
  EXPECT_EQ(mesh.Vertices()[3].NX, 0);
  EXPECT_EQ(mesh.Vertices()[3].NZ, 0);
}

TEST(MeshData, MeshBlockIsLittleEndianAndReadsBackByteForByte) {
  TdxMeshData mesh;
  // Index 65535 names no vertex, yet it must survive the round trip: the block stores indices as
  // they are.
  mesh.Vertices() = {MeshVertex(1, 2, 3, 0, 0, 1, 0.5f, 0.25f), MeshVertex(-1, 1e-7f, 3e38f, 0, 1, 0, 1, 1)};
  mesh.Indices() = {1, 0, 65535};
  const std::vector<uint8_t> bytes = MeshBytes(mesh);

  std::vector<uint8_t> expected = {2, 0, 0, 0};
  // Two vertices of eight floats take 64 bytes. After them come a 32-bit index count and two bytes
  // per index, 78 bytes in all.
  AppendLE(expected, mesh.Vertices().data(), 64);
  expected.insert(expected.end(), {3, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF});
  ASSERT_EQ(bytes, expected);
  // 1.0f is 0x3F800000, stored low byte first.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8), (std::vector<uint8_t>{0, 0, 0x80, 0x3F}));

  TdxMeshData copy;
  int changes = 0;
  copy.OnChange = [&changes](TPersistent*) { ++changes; };
  TRecordingFiler(copy).ReadBinary("Mesh", *TRecordingFiler(mesh).WrittenBinary("Mesh"));
  EXPECT_EQ(MeshBytes(copy), bytes);
  // Loading from a stream does not raise OnChange, unlike the text setters.
  EXPECT_EQ(changes, 0);

  TdxMeshData empty;
  empty.Indices() = {0, 1, 2};
  // Without vertices nothing is written, even though the mesh holds indices.
  EXPECT_EQ(TRecordingFiler(empty).WrittenBinary("Mesh"), std::nullopt);
}

TEST(MeshData, MalformedMeshBlocksLeaveTheMeshUnchanged) {
  TdxMeshData source;
  source.Vertices() = {MeshVertex(1, 2, 3, 4, 5, 6, 7, 8)};
  source.Indices() = {0, 0, 0};
  // One vertex and three indices make 46 bytes: the vertex count at 0, the vertex at 4, the index
  // count at 36 and the indices from 40. withCount patches one of the two counts.
  const std::vector<uint8_t> good = MeshBytes(source);
  auto withCount = [&good](size_t At, int32_t Count) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + At, &Count, 4);
    return b;
  };
  // A count of 0x7FFFFFFF times 32 bytes overflows 32-bit arithmetic, so the size check has to
  // allow for that. In the last four blocks the vertex part is whole and only the index part is
  // bad, so the new vertices may not replace the old ones before the indices are checked too.
  const std::vector<std::vector<uint8_t>> bad = {
      {},
      {1, 0, 0},
      withCount(0, -1),
      withCount(0, 2),
      withCount(0, 0x7FFFFFFF),
      withCount(36, 4),
      withCount(36, -3),
      std::vector<uint8_t>(good.begin(), good.end() - 1),
      std::vector<uint8_t>(good.begin(), good.begin() + 36),
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    TdxMeshData mesh;
    mesh.Vertices() = {MeshVertex(9, 9, 9, 9, 9, 9, 9, 9)};
    mesh.Indices() = {0};
    const std::vector<uint8_t> before = MeshBytes(mesh);
    TRecordingFiler(mesh).ReadBinary("Mesh", bad[i]);
    EXPECT_EQ(MeshBytes(mesh), before) << "case " << i;
  }
  // An index count of 0 with nothing after it is a whole block.
  TdxMeshData mesh;
  // The first 36 bytes are the vertex count and the single vertex.
  std::vector<uint8_t> noIndices(good.begin(), good.begin() + 36);
  noIndices.insert(noIndices.end(), {0, 0, 0, 0});
  TRecordingFiler(mesh).ReadBinary("Mesh", noIndices);
  EXPECT_EQ(mesh.Vertices(), source.Vertices());
  EXPECT_TRUE(mesh.Indices().empty());
}

TEST(MeshData, AssignCopiesBothArraysAndRefusesOtherClasses) {
  TdxMeshData source, dest;
  source.SetPoints("1 2 3  ");
  source.SetTriangleIndices("0 0 0");
  int changes = 0;
  dest.OnChange = [&changes](TPersistent*) { ++changes; };
  dest.SetPoints("4 4 4  5 5 5  ");
  dest.Assign(&source);
  EXPECT_EQ(dest.Vertices(), source.Vertices());
  EXPECT_EQ(dest.Indices(), source.Indices());
  // One change comes from SetPoints and one from Assign, which copies both arrays but notifies
  // once.
  EXPECT_EQ(changes, 2);
  TdxMeshData* nil = nullptr;
  // A null source is refused with the same exception type instead of clearing the mesh.
  EXPECT_THROW(dest.Assign(nil), EConvertError);
}

}  // namespace
