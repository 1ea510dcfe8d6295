/*
 * Holds a mesh as one vertex array and one index array and converts it to and from editable text
 * and a binary block. The text properties for points, normals and texture coordinates pass lists
 * of member pointers to GetVertexText and SetVertexText, so they all work on the same vertices.
 * Setting a text or assigning another mesh fires OnChange; CalcNormals and ReadMesh change the
 * arrays silently. CalcNormals needs the points and indices in place first.
 */
#include "values/MeshData.h"

#include <bit>
#include <cstring>

#include "values/Text3D.h"

static_assert(std::endian::native == std::endian::little, "the Mesh block is little-endian, copied as it lies");

const TClassInfo& TdxMeshData::StaticClassInfo() { return ClassInfoOf<TdxMeshData>("TdxMeshData"); }

// The binary "Mesh" carries the data; the texts are views for layouts and animations.
void TdxMeshData::DescribeClass(TClassBuilder<TdxMeshData>& c) {
  c.Property("Normals", &TdxMeshData::GetNormals, &TdxMeshData::SetNormals).Stored(false);
  c.Property("Points", &TdxMeshData::GetPoints, &TdxMeshData::SetPoints).Stored(false);
  c.Property("TexCoordinates", &TdxMeshData::GetTexCoordinates, &TdxMeshData::SetTexCoordinates).Stored(false);
  c.Property("TriangleIndices", &TdxMeshData::GetTriangleIndices, &TdxMeshData::SetTriangleIndices).Stored(false);
}

void TdxMeshData::CalcNormals() {
  const size_t count = FVertices.size();
  // Clearing is a pass of its own because a shared vertex collects sums from several triangles
  // below. Vertices that no index names keep the normal they had.
  for (uint16_t i : FIndices)
    if (i < count) {
      FVertices[i].NX = FVertices[i].NY = FVertices[i].NZ = 0;
    }
  auto position = [this](uint16_t i) { return Vector3D(FVertices[i].X, FVertices[i].Y, FVertices[i].Z); };
  // Adding 2 on the left keeps an empty array from wrapping below zero and leaves out an
  // incomplete last triangle: 7 indices give the triangles at 0 and 3.
  for (size_t k = 0; k + 2 < FIndices.size(); k += 3) {
    const uint16_t a = FIndices[k], b = FIndices[k + 1], c = FIndices[k + 2];
    if (a >= count || b >= count || c >= count) continue;
    // The corners go in reverse index order to suit clockwise front faces; exchanging two of them
    // would turn the normal to the other side.
    const TdxVector n = TriangleNormal3D(position(c), position(b), position(a));
    for (uint16_t i : {a, b, c}) {
      FVertices[i].NX += n.X;
      FVertices[i].NY += n.Y;
      FVertices[i].NZ += n.Z;
    }
  }
}

std::string TdxMeshData::GetVertexText(std::initializer_list<float TdxTexVertexNormal::*> Fields) const {
  std::string text;
  for (const TdxTexVertexNormal& v : FVertices) {
    bool first = true;
    for (auto field : Fields) {
      if (!first) text += ' ';
      text += FloatToText3D(v.*field);
      first = false;
    }
    text += "  ";
  }
  return text;
}

// GetTokenAt3D moves position past a token and its separators, so the loop ends with the text.
// Existing vertices are overwritten in place, which keeps the fields not listed. With three
// fields, "1 2 x 4 5 6" puts 1 and 2 in the first record, drops x and starts the second record at
// 4.
void TdxMeshData::SetVertexText(const std::string& Value,
                                std::initializer_list<float TdxTexVertexNormal::*> Fields) {
  int position = 1;
  size_t records = 0;
  while (position <= static_cast<int>(Value.size())) {
    ++records;
    if (FVertices.size() < records) FVertices.resize(records);
    TdxTexVertexNormal& v = FVertices[records - 1];
    for (auto field : Fields) {
      try {
        v.*field = TextToFloat3D(GetTokenAt3D(position, Value, " ,", ""));
      } catch (const EConvertError&) {
        break;  // the bad token is consumed; the next one starts the next record
      }
    }
  }
  // The texts share the vertices, so a shorter one cuts them for the others too: setting two
  // normals on a mesh of four points leaves two points.
  if (FVertices.size() > records) FVertices.resize(records);
  OnChange(this);
}

std::string TdxMeshData::GetNormals() const {
  return GetVertexText({&TdxTexVertexNormal::NX, &TdxTexVertexNormal::NY, &TdxTexVertexNormal::NZ});
}

void TdxMeshData::SetNormals(const std::string& Value) {
  SetVertexText(Value, {&TdxTexVertexNormal::NX, &TdxTexVertexNormal::NY, &TdxTexVertexNormal::NZ});
}

std::string TdxMeshData::GetPoints() const {
  return GetVertexText({&TdxTexVertexNormal::X, &TdxTexVertexNormal::Y, &TdxTexVertexNormal::Z});
}

void TdxMeshData::SetPoints(const std::string& Value) {
  SetVertexText(Value, {&TdxTexVertexNormal::X, &TdxTexVertexNormal::Y, &TdxTexVertexNormal::Z});
}

std::string TdxMeshData::GetTexCoordinates() const {
  return GetVertexText({&TdxTexVertexNormal::TU, &TdxTexVertexNormal::TV});
}

void TdxMeshData::SetTexCoordinates(const std::string& Value) {
  SetVertexText(Value, {&TdxTexVertexNormal::TU, &TdxTexVertexNormal::TV});
}

std::string TdxMeshData::GetTriangleIndices() const {
  std::string text;
  for (size_t i = 0; i < FIndices.size(); ++i) {
    text += FloatToText3D(FIndices[i]) + ' ';
    // A second blank closes a triangle: 0, 1, 2, 3 gives "0 1 2  3 ".
    if (i % 3 == 2) text += ' ';
  }
  return text;
}

void TdxMeshData::SetTriangleIndices(const std::string& Value) {
  int position = 1;
  size_t records = 0;
  while (position <= static_cast<int>(Value.size())) {
    ++records;
    if (FIndices.size() < records) FIndices.resize(records);
    // A token that is no integer leaves the slot as it was, or 0 if it was just added. Other
    // values keep their low 16 bits, so 65537 becomes 1.
    int64_t index = 0;
    if (TryStrToInt64(GetTokenAt3D(position, Value, " ", ""), index))
      FIndices[records - 1] = static_cast<uint16_t>(static_cast<uint64_t>(index));
  }
  if (FIndices.size() > records) FIndices.resize(records);
  OnChange(this);
}

void TdxMeshData::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TdxMeshData*>(Source)) {
    FVertices = s->FVertices;
    FIndices = s->FIndices;
    OnChange(this);
    return;
  }
  inherited::Assign(Source);
}

void TdxMeshData::WriteMesh(TStream& AStream) const {
  const int32_t vertexCount = static_cast<int32_t>(FVertices.size());
  const int32_t indexCount = static_cast<int32_t>(FIndices.size());
  AStream.WriteBuffer(&vertexCount, 4);
  AStream.WriteBuffer(FVertices.data(), FVertices.size() * sizeof(TdxTexVertexNormal));
  AStream.WriteBuffer(&indexCount, 4);
  AStream.WriteBuffer(FIndices.data(), FIndices.size() * sizeof(uint16_t));
}

void TdxMeshData::ReadMesh(TStream& AStream) {
  // Counts come from outside: a block whose counts are negative or overrun its bytes is skipped whole.
  const std::vector<uint8_t> bytes = AStream.ReadRest();
  const uint64_t size = bytes.size();
  int32_t vertexCount = 0, indexCount = 0;
  if (size < 4) return;
  std::memcpy(&vertexCount, bytes.data(), 4);
  if (vertexCount < 0) return;
  // 32 is the byte size of a vertex record and must stay equal to sizeof(TdxTexVertexNormal),
  // which the copies use. Three vertices put the index count at 4 + 96 = 100. In 64 bits even the
  // largest count cannot overflow.
  const uint64_t indexAt = 4 + uint64_t(32) * static_cast<uint64_t>(vertexCount);
  if (indexAt + 4 > size) return;
  std::memcpy(&indexCount, bytes.data() + indexAt, 4);
  if (indexCount < 0 || indexAt + 4 + uint64_t(2) * static_cast<uint64_t>(indexCount) > size) return;
  // The arrays are untouched up to here, so a refused block leaves the old mesh in place.
  FVertices.resize(static_cast<size_t>(vertexCount));
  // An empty vector may return a null data(), which memcpy must not be given even for zero bytes.
  if (vertexCount > 0) std::memcpy(FVertices.data(), bytes.data() + 4, FVertices.size() * sizeof(TdxTexVertexNormal));
  FIndices.resize(static_cast<size_t>(indexCount));
  if (indexCount > 0) std::memcpy(FIndices.data(), bytes.data() + indexAt + 4, FIndices.size() * sizeof(uint16_t));
}

void TdxMeshData::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  Filer.DefineBinaryProperty(
      "Mesh", [this](TStream& S) { ReadMesh(S); }, [this](TStream& S) { WriteMesh(S); }, !FVertices.empty());
}
