// Mesh data from arbitrary bytes: the first byte chooses the "Mesh" block or one of the text views. Reading never
// raises, reads nothing outside the data, and what is read writes back to a block that reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "values/MeshData.h"
#include "values/Text3D.h"

namespace {

std::vector<uint8_t> Block(const TdxMeshData& Mesh) {
  TMemoryStream s;
  Mesh.WriteMesh(s);
  return s.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  TdxMeshData mesh;
  switch (Data[0] % 5) {
    case 0: {
      TMemoryStream in(std::vector<uint8_t>(Data + 1, Data + Size));
      mesh.ReadMesh(in);
      break;
    }
    case 1:
      mesh.SetPoints(text);
      mesh.SetTriangleIndices(text);
      break;
    case 2:
      mesh.SetNormals(text);
      mesh.SetTexCoordinates(text);
      break;
    case 3:
      (void)StringToPoint3D(text);
      (void)StringToColor3D(text);
      return 0;
    default:
      mesh.SetTriangleIndices(text);
      mesh.SetPoints(mesh.GetTriangleIndices());
      break;
  }
  mesh.CalcNormals();
  const std::vector<uint8_t> block = Block(mesh);
  TdxMeshData again;
  TMemoryStream in(block);
  again.ReadMesh(in);
  if (Block(again) != block) __builtin_trap();
  return 0;
}
