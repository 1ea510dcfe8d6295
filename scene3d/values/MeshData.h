#pragma once
// The triangle mesh: vertices with position, normal and texture coordinate, and 16-bit vertex indices taken
// three at a time. Producers fill the arrays directly and call CalcNormals; that fires nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "values/Math3D.h"

class TdxMeshData : public TPersistent {
  DECLARE_CLASS(TdxMeshData, TPersistent)
  static void DescribeClass(TClassBuilder<TdxMeshData>& c);

 public:
  TdxMeshData() = default;

  std::vector<TdxTexVertexNormal>& Vertices() { return FVertices; }
  const std::vector<TdxTexVertexNormal>& Vertices() const { return FVertices; }
  std::vector<uint16_t>& Indices() { return FIndices; }
  const std::vector<uint16_t>& Indices() const { return FIndices; }

  // Sums the unnormalised face normals into the vertices the triangles name, so shared vertices get longer
  // normals. Front faces are clockwise. Entries and triangles that name no vertex are skipped.
  void CalcNormals();

  // Text views of the arrays, "x y z  " per record. Setting one reads record by record: a bad number ends its
  // record quietly, and the array takes the number of records read.
  std::string GetNormals() const;
  void SetNormals(const std::string& Value);
  std::string GetPoints() const;
  void SetPoints(const std::string& Value);
  std::string GetTexCoordinates() const;
  void SetTexCoordinates(const std::string& Value);
  std::string GetTriangleIndices() const;
  void SetTriangleIndices(const std::string& Value);

  void Assign(const TPersistent* Source) override;
  // "Mesh": vertex count, vertices, index count, indices, little-endian; written when there are vertices.
  void DefineProperties(TFiler& Filer) override;
  void ReadMesh(TStream& AStream);
  void WriteMesh(TStream& AStream) const;

  TNotifyEvent OnChange;

 private:
  // One record per vertex, the numbers going into Fields in order.
  void SetVertexText(const std::string& Value, std::initializer_list<float TdxTexVertexNormal::*> Fields);
  std::string GetVertexText(std::initializer_list<float TdxTexVertexNormal::*> Fields) const;

  std::vector<TdxTexVertexNormal> FVertices;
  std::vector<uint16_t> FIndices;
};
