/*
 * Implements the shapes that draw a unit-sized triangle mesh stretched to their Width, Height and
 * Depth. The solids copy a constant table into their mesh when constructed and share one drawing
 * method. They differ in how a ray is tested: plane and cube use their box, the sphere solves its
 * ellipsoid, and the others go through the triangles. Rays arrive in local space and hits are
 * handed back in absolute space. Sphere, cylinder and cone also choose their own physics body.
 */
#include "objects/Mesh.h"

#include "canvas/Canvas.h"
#include "objects/Layer.h"
#include "objects/Physics.h"
#include "objects/SolidTables.h"

const TClassInfo& TdxCustomMesh::StaticClassInfo() { return ClassInfoOf<TdxCustomMesh>("TdxCustomMesh"); }
const TClassInfo& TdxMesh::StaticClassInfo() { return ClassInfoOf<TdxMesh>("TdxMesh"); }
const TClassInfo& TdxPlane::StaticClassInfo() { return ClassInfoOf<TdxPlane>("TdxPlane"); }
const TClassInfo& TdxCube::StaticClassInfo() { return ClassInfoOf<TdxCube>("TdxCube"); }
const TClassInfo& TdxSphere::StaticClassInfo() { return ClassInfoOf<TdxSphere>("TdxSphere"); }
const TClassInfo& TdxCylinder::StaticClassInfo() { return ClassInfoOf<TdxCylinder>("TdxCylinder"); }
const TClassInfo& TdxRoundCube::StaticClassInfo() { return ClassInfoOf<TdxRoundCube>("TdxRoundCube"); }
const TClassInfo& TdxCone::StaticClassInfo() { return ClassInfoOf<TdxCone>("TdxCone"); }

namespace {

constexpr float PlaneDepth = 0.01f;
// How far past its edges a captured plane goes on being hit, in sizes.
constexpr float CapturedReach = 10;

// A copy of the table, firing nothing and computing no normals.
void Fill(TdxMeshData& AData, const TdxSolidTable& ATable) {
  AData.Vertices().assign(ATable.Vertices.begin(), ATable.Vertices.end());
  AData.Indices().assign(ATable.Indices.begin(), ATable.Indices.end());
}

}  // namespace

// Custom mesh

TdxCustomMesh::TdxCustomMesh(TComponent* AOwner) : TdxShape(AOwner), FData(std::make_unique<TdxMeshData>()) {
  FData->OnChange = [this](TPersistent*) { Repaint(); };
}

void TdxCustomMesh::Render() {
  if (TdxCanvas* canvas = GetCanvas())
    canvas->FillMesh(Vector3D(0, 0, 0), Vector3D(Width(), Height(), Depth()), *FData, GetAbsoluteOpacity());
}

bool TdxCustomMesh::RayCastMesh(const TdxMeshData& AMesh, const TdxVector& RayPos, const TdxVector& RayDir,
                                TdxVector& Intersection) {
  TdxVector entry;
  // A cheap rejection before the triangles are walked; the entry point itself is not used.
  if (!RayBoxIntersect3D(RayPos, RayDir, Vector3D(Width(), Height(), Depth()), BoxBounds, entry)) return false;
  const auto& vertices = AMesh.Vertices();
  const auto& indices = AMesh.Indices();
  const float sx = Width(), sy = Height(), sz = Depth();
  // The mesh is stored unscaled, so each corner is brought to the object's size before it meets
  // the ray.
  auto corner = [&](uint16_t Index) {
    const TdxTexVertexNormal& v = vertices[Index];
    return Vector3D(v.X * sx, v.Y * sy, v.Z * sz);
  };
  // Indices left over after the last full triple are ignored: with 7 of them, t takes only 0 and
  // 3.
  for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
    const uint16_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
    TdxVector hit;
    if (RayTriangleIntersect3D(RayPos, RayDir, corner(a), corner(b), corner(c), &hit)) {
      // W = 1 marks a point, so that the transform to absolute space also applies the translation.
      hit.W = 1;
      Intersection = LocalToAbsolute(hit);
      return true;
    }
  }
  return false;
}

bool TdxCustomMesh::RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  return RayCastMesh(*FData, RayPos, RayDir, Intersection);
}

// Mesh

void TdxMesh::DescribeClass(TClassBuilder<TdxMesh>& c) {
  // Only this class publishes Data; the built-in solids refill theirs from a table in the
  // constructor.
  c.Property("Data", &TdxMesh::Data, &TdxMesh::SetData);
}

// Plane

TdxPlane::TdxPlane(TComponent* AOwner) : TdxCustomMesh(AOwner) {
  SetDepth(PlaneDepth);
  Fill(Data(), PlaneTable);
}

void TdxPlane::SetDepth(float /*Value*/) { inherited::SetDepth(PlaneDepth); }

bool TdxPlane::RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  if (RayCastBox(*this, RayPos, RayDir, Vector3D(Width(), Height(), Depth()), Intersection)) return true;
  // The wider test is only for the plane that holds the capture, so other planes don't catch rays
  // beyond their edges. A captured plane of Width 2 is tested as if it were 20 wide.
  if (!Scene() || Scene()->GetCaptured() != this) return false;
  return RayCastBox(*this, RayPos, RayDir, Vector3D(CapturedReach * Width(), CapturedReach * Height(), Depth()),
                    Intersection);
}

// Cube

TdxCube::TdxCube(TComponent* AOwner) : TdxCustomMesh(AOwner) { Fill(Data(), CubeTable); }

bool TdxCube::RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  return RayCastBox(*this, RayPos, RayDir, Vector3D(Width(), Height(), Depth()), Intersection);
}

// Sphere

TdxSphere::TdxSphere(TComponent* AOwner) : TdxCustomMesh(AOwner) { Fill(Data(), SphereTable); }

bool TdxSphere::RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  const float w = Width(), h = Height(), d = Depth();
  // The sizes are divisors below, so a flattened sphere is never hit.
  if (w == 0 || h == 0 || d == 0) return false;
  // In the frame where the ellipsoid is the unit sphere.
  const TdxVector origin = Vector3D(RayPos.X / (w / 2), RayPos.Y / (h / 2), RayPos.Z / (d / 2));
  // Dividing by whole sizes instead of halves leaves out a common factor of 2, which normalising
  // removes anyway. The position has no such freedom: with Width 4, X = 2 must become exactly 1.
  const TdxVector direction = Vector3DNormalize(Vector3D(RayDir.X / w, RayDir.Y / h, RayDir.Z / d, 0));
  TdxVector hit1, hit2;
  if (RaySphereIntersect3D(origin, direction, Vector3D(0, 0, 0), 1, hit1, hit2) == 0) return false;
  // Undoes the scaling: with Width 4, a hit at X = 1 on the unit sphere is X = 2 in local space.
  Intersection = LocalToAbsolute(Vector3D(hit1.X * w / 2, hit1.Y * h / 2, hit1.Z * d / 2));
  return true;
}

int32_t TdxSphere::CreatePhysicsBody(TdxPhysics& APhysics, const TdxVector& ASize) {
  return APhysics.CreateSphereBody(this, ASize);
}

// Cylinder, rounded cube, cone

TdxCylinder::TdxCylinder(TComponent* AOwner) : TdxCustomMesh(AOwner) { Fill(Data(), CylinderTable); }

int32_t TdxCylinder::CreatePhysicsBody(TdxPhysics& APhysics, const TdxVector& ASize) {
  return APhysics.CreateCylinderBody(this, ASize);
}

// Neither the ray test nor the physics body is overridden here: rays are tested against the
// triangles, and the body is the inherited one.
TdxRoundCube::TdxRoundCube(TComponent* AOwner) : TdxCustomMesh(AOwner) { Fill(Data(), RoundCubeTable); }

TdxCone::TdxCone(TComponent* AOwner) : TdxCustomMesh(AOwner) { Fill(Data(), ConeTable); }

int32_t TdxCone::CreatePhysicsBody(TdxPhysics& APhysics, const TdxVector& ASize) {
  return APhysics.CreateConeBody(this, ASize);
}
